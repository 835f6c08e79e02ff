/*
 * Validates the arguments of a print call and decodes the document. Only data and title, or extra
 * keys set to null, are accepted. The Base64 text is bounded in size, decoded with the standard
 * alphabet, and must give bytes that start with the PDF header; the title is then checked, with a
 * default when none is given.
 */
#include "bridge/print_request.hpp"

#include <sodium.h>

namespace kelvane::bridge {

std::variant<PrintRequest, std::string> parse_print_request(const nlohmann::json& args) {
  if (!args.is_object()) return std::string("the document is missing");
  for (auto& [k, v] : args.items())
    if (k != "data" && k != "title" && !v.is_null()) return "unexpected argument " + k;
  auto data = args.find("data");
  if (data == args.end() || !data->is_string() || data->get_ref<const std::string&>().empty())
    return std::string("the document is missing");
  const auto& b64 = data->get_ref<const std::string&>();
  if (b64.size() > kMaxPrintBase64) return std::string("the document is too large to print");

  PrintRequest out;
  // Every 4 Base64 characters give at most 3 bytes, so this size plus 3 spare bytes bounds the
  // output; 8 characters need at most 6, and the buffer holds 9. The end check makes the decoder
  // consume every character, so trailing text is refused.
  out.pdf.resize(b64.size() / 4 * 3 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.pdf.data()), out.pdf.size(),
                        b64.data(), b64.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != b64.data() + b64.size())
    return std::string("the document is not valid Base64");
  out.pdf.resize(len);
  // compare works on just what exists, so a document shorter than five bytes fails too.
  if (out.pdf.compare(0, 5, "%PDF-") != 0) return std::string("the document is not a PDF");

  out.title = "Kelvane";
  if (auto t = args.find("title"); t != args.end() && !t->is_null()) {
    if (!t->is_string()) return std::string("the title must be text");
    const auto& s = t->get_ref<const std::string&>();
    if (s.size() > kMaxPrintTitle) return std::string("the title is too long");
    // The title names the job in the system's print queue: no control characters.
    for (unsigned char c : s)
      if (c < 0x20 || c == 0x7f) return std::string("the title has control characters");
    // An empty title keeps the default "Kelvane".
    if (!s.empty()) out.title = s;
  }
  return out;
}

}  // namespace kelvane::bridge
