/*
 * Checks the customer rules in four areas: checksum validation and classification of Polish tax
 * and registry numbers, the offline lookup provider for companies and addresses,
 * validate_customer, and the notes limit and sanitiser. For validate_customer the tests check both
 * its per-field error codes and the normalised input it returns. Field errors are read back by
 * throwing them as an ApiError, which is the shown way to reach the codes for one field.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "modules/customers/customer_rules.hpp"
#include "core/text/fold.hpp"
#include "core/text/rich_text.hpp"
#include "modules/registry/lookup.hpp"
#include "modules/registry/tax_numbers.hpp"

namespace kc = kelvane::customers;
namespace kr = kelvane::registry;
using nlohmann::json;

namespace {

// The codes the validation answered for `field` (empty when none).
json codes_of(const kc::Validated& v, const std::string& field) {
  // throw_if_any throws only when some field failed. With no errors nothing is thrown and the
  // empty array is returned. A field with no errors of its own also yields the empty array.
  try {
    v.errors.throw_if_any();
  } catch (const kelvane::http::ApiError& e) {
    if (e.errors().contains(field)) return e.errors()[field];
  }
  return json::array();
}

}  // namespace

// Each digit string is valid for at most one kind: NIP has ten digits, REGON has nine or fourteen.
// Changing the final digit of a valid number breaks its checksum. 0000000010 is refused as a NIP
// despite having ten digits.
TEST(CustomersRegistryNumbers, ChecksumsAndClassification) {
  struct Case {
    const char* digits;
    bool nip, regon9, regon14;
  };
  for (const auto& c :
       {Case{"5260250274", true, false, false}, Case{"1234563218", true, false, false},
        Case{"5260250275", false, false, false}, Case{"524713585", false, true, false},
        Case{"123456785", false, true, false}, Case{"12345678512347", false, false, true},
        Case{"12345678512348", false, false, false}, Case{"0000000010", false, false, false}}) {
    SCOPED_TRACE(c.digits);
    EXPECT_EQ(kr::is_valid_nip(c.digits), c.nip);
    EXPECT_EQ(kr::is_valid_regon9(c.digits), c.regon9);
    EXPECT_EQ(kr::is_valid_regon14(c.digits), c.regon14);
  }
  // classify_number ignores a PL prefix, spaces and dashes, and returns the kind and the bare
  // digits. Eight digits match no kind.
  auto n = kr::classify_number("PL 526-025-02-74");
  ASSERT_TRUE(n);
  EXPECT_EQ(n->kind, kr::NumberKind::nip);
  EXPECT_EQ(n->digits, "5260250274");
  EXPECT_FALSE(kr::classify_number("52602502"));
}

// The local dataset's entries must pass the checksums. A company found by NIP is found again by
// its REGON. A valid NIP that is absent from the dataset finds nothing.
TEST(CustomersRegistryLookup, LocalDatasetHasValidNumbersAndAnswersAddresses) {
  kr::LocalLookupProvider p;
  auto found = p.find_company({kr::NumberKind::nip, "5260700004"});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->city, "Warszawa");
  EXPECT_TRUE(kr::is_valid_regon(found->regon_id));
  EXPECT_TRUE(p.find_company({kr::NumberKind::regon, found->regon_id}));
  EXPECT_FALSE(p.find_company({kr::NumberKind::nip, "1234563218"}));

  // Accent-free and partial words find Polish streets; a house number is kept.
  auto rows = p.suggest_addresses({"ul. Marszalkowsk 12 warsz", "PL", "pl", 8});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].address, "Marszałkowska 12");
  EXPECT_EQ(rows[0].city, "Warszawa");
  EXPECT_EQ(rows[0].country_code, "PL");
  // With empty country arguments and a limit of 50, a common street name yields more than five
  // rows. With DE and de, the Polish city yields none.
  EXPECT_EQ(p.suggest_addresses({"3 maja", "", "", 50}).size() > 5, true);
  EXPECT_TRUE(p.suggest_addresses({"Łódź", "DE", "de", 8}).empty());
  EXPECT_EQ(kelvane::text::fold_text("ŻÓŁTA Łąka"), "zolta laka");
}

// Each row is a request body plus the field and first code expected, or nullptr when the body is
// valid. is_company accepts 1, 0 and true but not 2 or a string. A company needs a non-blank name.
// A person needs a first or last name, and that error is filed under first_name.
TEST(CustomersValidation, RulesAndCodes) {
  struct Case {
    json body;
    const char* field;  // nullptr: valid
    const char* code;
  };
  const std::string ok255(255, 'a');
  // 256 copies of a two-byte letter make 256 characters and 512 bytes; this is refused, while 255
  // ASCII letters pass.
  const std::string polish256 = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += "ż";
    return s;
  }();
  const Case cases[] = {
      {{{"is_company", 1}, {"first_name", "Jan"}}, "name", "customer-company-name-is-required"},
      {{{"is_company", 1}, {"name", "   "}}, "name", "customer-company-name-is-required"},
      {{{"is_company", 0}}, "first_name", "customer-first-or-last-name-is-required"},
      {{{"is_company", 0}, {"last_name", "Nowak"}}, nullptr, nullptr},
      {{{"is_company", true}, {"name", "Granit"}}, nullptr, nullptr},
      {{{"is_company", 2}, {"name", "Granit"}},
       "is_company",
       "customer-is-company-must-be-boolean"},
      {{{"is_company", "yes"}}, "is_company", "customer-is-company-must-be-boolean"},
      {{{"last_name", "X"}, {"email", "not-an-email"}},
       "email",
       "customer-email-must-be-a-valid-email-address"},
      {{{"last_name", "X"}, {"email", "a@b"}},
       "email",
       "customer-email-must-be-a-valid-email-address"},
      {{{"last_name", "X"}, {"email", "jan.kowalski@example.pl"}}, nullptr, nullptr},
      {{{"last_name", 12}}, "last_name", "customer-last-name-must-be-a-string"},
      {{{"last_name", ok255}}, nullptr, nullptr},
      {{{"last_name", polish256}}, "last_name", "customer-last-name-exceeds-maximum-length"},
      {{{"last_name", "X"}, {"phone_code", "+480"}},
       "phone_code",
       "customer-phone-code-exceeds-maximum-length"},
      {{{"last_name", "X"}, {"regon_id", std::string(51, '1')}},
       "regon_id",
       "customer-regon-id-exceeds-maximum-length"},
      {{{"last_name", "X"}, {"country", "POL"}},
       "country",
       "customer-country-exceeds-maximum-length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.dump());
    auto v = kc::validate_customer(c.body);
    if (!c.field) {
      EXPECT_TRUE(v.errors.empty());
      continue;
    }
    ASSERT_TRUE(v.errors.has(c.field));
    EXPECT_EQ(codes_of(v, c.field).at(0), c.code);
  }
  // Valid input comes back normalised: names are trimmed, an empty email becomes absent and the
  // country is uppercased. has_notes stays false when no notes key is sent.
  auto v = kc::validate_customer({{"last_name", "  Nowak "}, {"email", ""}, {"country", "pl"}});
  EXPECT_EQ(v.input.last_name, "Nowak");
  EXPECT_FALSE(v.input.email);
  EXPECT_EQ(v.input.country, "PL");
  EXPECT_FALSE(v.input.has_notes);
}

// The notes limit counts visible characters. 15,000 letters wrapped in formatting pass, one more
// visible character fails, and tags add nothing. For example, '<p>a &amp; b</p><br>' measures 5,
// for 'a & b', with the entity counted as one character.
TEST(CustomersNotes, LimitCountsVisibleCharacters) {
  std::optional<std::string> out;
  const std::string text15000 = [] {
    std::string s;
    for (int i = 0; i < 15000; ++i) s += "ł";
    return s;
  }();
  EXPECT_FALSE(kc::validate_notes("<p><strong>" + text15000 + "</strong></p>", out));
  EXPECT_EQ(kc::validate_notes("<p>" + text15000 + "x</p>", out),
            "customer-notes-exceeds-maximum-length");
  EXPECT_EQ(kelvane::text::rich_text_length("<p>a &amp; b</p><br>"), 5u);
  // A non-string value gets its own code.
  EXPECT_EQ(kc::validate_notes(42, out), "customer-notes-must-be-a-string");
}

// Attributes other than an allowed href are dropped, as are script, img, style and iframe
// elements. javascript: links lose their href even when a letter is entity-encoded. https links
// keep theirs and gain rel and target. An unclosed li nests into the next one, and comments are
// removed.
TEST(CustomersNotes, SanitiserKeepsFormattingAndDropsActiveContent) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const auto& c : {
           Case{"<p>Hello <b>world</b></p>", "<p>Hello <b>world</b></p>"},
           Case{"<p onclick=\"x()\" style=\"color:red\">a</p>", "<p>a</p>"},
           Case{"<script>alert(1)</script><p>ok</p>", "<p>ok</p>"},
           Case{"<SCRIPT>alert(1)</SCRIPT >x", "x"},
           Case{"<img src=x onerror=alert(1)>y", "y"},
           Case{"<a href=\"javascript:alert(1)\">l</a>", "<a>l</a>"},
           Case{"<a href=\"jav&#x61;script:alert(1)\">l</a>", "<a>l</a>"},
           Case{"<a href=\"https://example.pl/?a=1&amp;b=2\">l</a>",
                "<a href=\"https://example.pl/?a=1&amp;b=2\" rel=\"noopener noreferrer\" "
                "target=\"_blank\">l</a>"},
           Case{"<ul><li>one<li>two</ul>", "<ul><li>one<li>two</li></li></ul>"},
           Case{"<p>unclosed <em>em", "<p>unclosed <em>em</em></p>"},
           Case{"1 < 2 & 3 > 2 <!-- c --> &lt;ok&gt;", "1 &lt; 2 &amp; 3 &gt; 2  &lt;ok&gt;"},
           Case{"<style>p{}</style><iframe src=x></iframe>z", "z"},
       }) {
    EXPECT_EQ(kelvane::text::sanitize_rich_text(c.in), c.out) << c.in;
  }
}
