/*
 * Tests parse_print_request, which turns call arguments into a PrintRequest holding the decoded
 * PDF bytes and a job title, or else returns an error string. It also checks how authorize applies
 * that parsing to the printer command. Documents are encoded with libsodium's standard Base64
 * through b64.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "bridge/capability.hpp"
#include "bridge/print_request.hpp"

using namespace kelvane::bridge;
using nlohmann::json;

namespace {
std::string b64(const std::string& bytes) {
  // The encoded length includes the terminating zero that sodium_bin2base64 writes. The 15-byte
  // kPdf needs 20 characters plus 1, and the resize below trims it back to 20.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}
// Decoded content that starts with this header is accepted. "<html><script>" decodes fine but is
// refused as not a PDF.
const std::string kPdf = "%PDF-1.5\n%test\n";
}  // namespace

TEST(PrintRequest, DecodesThePdfAndNamesTheJob) {
  auto r = parse_print_request(json{{"data", b64(kPdf)}, {"title", "LBL-2026-09-NV6VD"}});
  ASSERT_TRUE(std::holds_alternative<PrintRequest>(r)) << std::get<std::string>(r);
  EXPECT_EQ(std::get<PrintRequest>(r).pdf, kPdf);
  EXPECT_EQ(std::get<PrintRequest>(r).title, "LBL-2026-09-NV6VD");

  // A null title falls back to the default name.
  auto untitled = parse_print_request(json{{"data", b64(kPdf)}, {"title", nullptr}});
  ASSERT_TRUE(std::holds_alternative<PrintRequest>(untitled));
  EXPECT_EQ(std::get<PrintRequest>(untitled).title, "Kelvane");
}

// Null, absent, non-text and empty data all give the same missing error, and one stray character
// after valid Base64 is refused. The oversized string expects the size error, not a Base64 or PDF
// one, so the cap is checked first.
TEST(PrintRequest, RefusesWhatIsNotAPrintablePdf) {
  const struct {
    const char* name;
    json args;
    const char* error;
  } cases[] = {
      {"no arguments", json(nullptr), "the document is missing"},
      {"no data", json::object(), "the document is missing"},
      {"data not text", json{{"data", 12}}, "the document is missing"},
      {"empty data", json{{"data", ""}}, "the document is missing"},
      {"not base64", json{{"data", "%PDF-1.5 raw"}}, "not valid Base64"},
      {"trailing garbage", json{{"data", b64(kPdf) + "!"}}, "not valid Base64"},
      {"not a pdf", json{{"data", b64("<html><script>")}}, "not a PDF"},
      {"unknown argument", json{{"data", b64(kPdf)}, {"printer", "lp0"}}, "unexpected argument"},
      {"title not text", json{{"data", b64(kPdf)}, {"title", 5}}, "title must be text"},
      {"title too long", json{{"data", b64(kPdf)}, {"title", std::string(kMaxPrintTitle + 1, 'x')}},
       "too long"},
      {"control character in the title", json{{"data", b64(kPdf)}, {"title", "a\nb"}},
       "control characters"},
      {"over the size cap", json{{"data", std::string(kMaxPrintBase64 + 4, 'A')}}, "too large"},
  };
  for (const auto& c : cases) {
    auto r = parse_print_request(c.args);
    // ASSERT stops the test before std::get<std::string> would throw on a request that was
    // accepted.
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.name;
    EXPECT_NE(std::get<std::string>(r).find(c.error), std::string::npos)
        << c.name << ": " << std::get<std::string>(r);
  }
}

TEST(PrintRequest, CapabilityAllowsOnlyValidPrintCallsFromTheApp) {
  const std::string key = "00112233445566778899aabbccddeeff";
  auto ok = authorize(key, key, "kelvane://app/labels/3", "plugin:printer|print_pdf",
                      json{{"data", b64(kPdf)}, {"title", "x"}});
  ASSERT_TRUE(std::holds_alternative<Allowed>(ok));
  // Allowed names the matched command as a Command value.
  EXPECT_EQ(std::get<Allowed>(ok).command, Command::PrinterPrintPdf);

  // A valid origin and key do not rescue an invalid document.
  auto bad = authorize(key, key, "kelvane://app/labels/3", "plugin:printer|print_pdf",
                       json{{"data", b64("not a pdf")}});
  ASSERT_TRUE(std::holds_alternative<Refused>(bad));
  EXPECT_NE(std::get<Refused>(bad).error.find("cannot print"), std::string::npos);

  // A remote page is refused even with a valid document.
  auto remote = authorize(key, key, "https://example.com/", "plugin:printer|print_pdf",
                          json{{"data", b64(kPdf)}});
  EXPECT_TRUE(std::holds_alternative<Refused>(remote));
}
