// The request and response types every handler sees. Nothing here depends on
// the HTTP library, so module code compiles without Boost.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane {

using json = nlohmann::json;

namespace http {

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as received, with the query string
  std::string path;    // decoded path without the query string, e.g. "/api/companies/roles/3"
  std::map<std::string, std::string> headers;  // names in lower case
  std::map<std::string, std::string> query;    // decoded; a repeated name keeps the last value
  std::string body;
  std::string remote_address;

  // Empty when absent.
  const std::string& header(std::string_view lower_case_name) const;
  // Empty when absent.
  const std::string& query_param(std::string_view name) const;
  bool has_query(std::string_view name) const { return query.count(std::string(name)) > 0; }
  // The body as a JSON object; an empty body counts as {}. Malformed JSON or a
  // body that is not an object throws ApiError 400; nesting deeper than
  // kMaxJsonDepth throws 422 "invalid-body" before anything is parsed.
  json json_body() const;
};

struct Response {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  static Response json(const kelvane::json& value, int status = 200);
  static Response empty(int status = 204);
  void set_header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
  }
};

// The one error type handlers throw. It becomes {"message": ..., "errors": {...}}.
// `message` is a kebab-case code wherever the client acts on it.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string message, kelvane::json errors = nullptr)
      : std::runtime_error(message),
        status_(status),
        message_(std::move(message)),
        errors_(std::move(errors)) {}

  int status() const { return status_; }
  const std::string& message() const { return message_; }
  const kelvane::json& errors() const { return errors_; }
  kelvane::json body() const;

  // 422 with one field error.
  static ApiError field(std::string field, std::string code, int status = 422);
  static ApiError not_found(std::string code = "not-found") { return {404, std::move(code)}; }
  static ApiError forbidden(std::string code) { return {403, std::move(code)}; }
  static ApiError bad_request(std::string code) { return {400, std::move(code)}; }

 private:
  int status_;
  std::string message_;
  kelvane::json errors_;
};

// Collects field errors and throws them together (422, message "validation-failed").
class FieldErrors {
 public:
  // A field whose value had the wrong type gets no further codes.
  void add(const std::string& field, const std::string& code);
  bool has(const std::string& field) const { return errors_.contains(field); }
  bool empty() const { return errors_.empty(); }
  // Field name → array of codes, as answered.
  const kelvane::json& fields() const { return errors_; }
  void throw_if_any(int status = 422) const;

 private:
  kelvane::json errors_ = kelvane::json::object();
};

// Percent-decoding for paths and query strings ('+' is a blank only in queries).
std::string url_decode(std::string_view in, bool plus_is_space);
std::map<std::string, std::string> parse_query_string(std::string_view qs);

}  // namespace http
}  // namespace kelvane
