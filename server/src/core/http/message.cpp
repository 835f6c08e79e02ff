/*
 * Implements request accessors, JSON responses, API error bodies and URL query decoding. Missing
 * headers and parameters read as one shared empty string, bodies are depth-checked before parsing,
 * and FieldErrors collects codes per field until throw_if_any raises them as one ApiError.
 */
#include "core/http/message.hpp"

#include "core/http/json_depth.hpp"

namespace kelvane::http {

namespace {
const std::string kEmpty;
}

// Returns a reference to a static empty string when absent, so missing and empty look alike here.
const std::string& Request::header(std::string_view name) const {
  auto it = headers.find(std::string(name));
  return it == headers.end() ? kEmpty : it->second;
}

const std::string& Request::query_param(std::string_view name) const {
  auto it = query.find(std::string(name));
  return it == query.end() ? kEmpty : it->second;
}

json Request::json_body() const {
  // An empty or whitespace-only body reads as an empty object.
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return json::object();
  // Checked before parsing, so deep nesting never reaches the recursive parser.
  if (!json_depth_within(body)) throw ApiError(422, "invalid-body");
  // Parses without exceptions; a failure yields a discarded value.
  json value = json::parse(body, nullptr, false);
  if (value.is_discarded()) throw ApiError(400, "malformed-json");
  if (!value.is_object()) throw ApiError(400, "json-object-expected");
  return value;
}

Response Response::json(const kelvane::json& value, int status) {
  Response r;
  r.status = status;
  // Invalid UTF-8 in strings is replaced instead of making dump throw.
  r.body = value.dump(-1, ' ', false, kelvane::json::error_handler_t::replace);
  return r;
}

Response Response::empty(int status) {
  Response r;
  r.status = status;
  r.content_type.clear();
  return r;
}

kelvane::json ApiError::body() const {
  return {{"message", message_},
          {"errors", errors_.is_object() ? errors_ : kelvane::json::object()}};
}

ApiError ApiError::field(std::string field, std::string code, int status) {
  kelvane::json errors = kelvane::json::object();
  // The code serves as both the message and the field's only error.
  errors[field] = kelvane::json::array({code});
  return ApiError(status, code, std::move(errors));
}

void FieldErrors::add(const std::string& field, const std::string& code) {
  auto& list = errors_[field];
  // Once a field has invalid-type, later codes for it are dropped.
  for (const auto& c : list)
    if (c == "invalid-type") return;
  list.push_back(code);
}

void FieldErrors::throw_if_any(int status) const {
  if (errors_.empty()) return;
  // The first code doubles as the message so that a page without field mapping still shows it.
  std::string first = errors_.begin().value().at(0).get<std::string>();
  throw ApiError(status, first, errors_);
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string url_decode(std::string_view in, bool plus_is_space) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    // A percent sign without two hex digits after it is kept literally, as in %zz.
    if (c == '%' && i + 2 < in.size()) {
      int hi = hex_value(in[i + 1]);
      int lo = hex_value(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

std::map<std::string, std::string> parse_query_string(std::string_view qs) {
  std::map<std::string, std::string> out;
  while (!qs.empty()) {
    auto amp = qs.find('&');
    std::string_view part = qs.substr(0, amp);
    qs = amp == std::string_view::npos ? std::string_view{} : qs.substr(amp + 1);
    // Empty parts from && are skipped; a name without = gets an empty value; a repeated name keeps
    // its last value.
    if (part.empty()) continue;
    auto eq = part.find('=');
    std::string key = url_decode(part.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? "" : url_decode(part.substr(eq + 1), true);
    // "filter[]=a" style names are kept as sent.
    out[std::move(key)] = std::move(value);
  }
  return out;
}

}  // namespace kelvane::http
