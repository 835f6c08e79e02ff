// A request from the page to print a PDF document: the document's bytes
// (Base64 in the call) and an optional job title.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace kelvane::bridge {

// The Base64 text must fit in one host call with room for the envelope.
inline constexpr std::size_t kMaxPrintBase64 = 8 * 1024 * 1024 - 4096;
inline constexpr std::size_t kMaxPrintTitle = 200;

struct PrintRequest {
  std::string pdf;    // the decoded document, starts with "%PDF-"
  std::string title;  // printable characters only; "Kelvane" when none was given
};

// Validates {"data": Base64 text, "title"?: string}; the reason on refusal.
std::variant<PrintRequest, std::string> parse_print_request(const nlohmann::json& args);

}  // namespace kelvane::bridge
