#pragma once
// Reads a request body field by field into typed values, collecting the module's
// kebab-case error codes: "<prefix>-<field>-must-be-a-string",
// "-exceeds-maximum-length", "-must-be-a-valid-email-address", "-must-be-boolean",
// "-must-be-an-id", "-not-found". Field "first_name" is spelled "first-name" in codes.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/db/table.hpp"
#include "core/http/context.hpp"
#include "core/http/message.hpp"

namespace kelvane::http {

// The one e-mail rule of request bodies.
bool is_valid_email_address(std::string_view email);

class FieldReader {
 public:
  // A body that is not an object reads as empty; is_object() tells.
  FieldReader(const json& body, std::string prefix);

  bool is_object() const { return body_.is_object(); }
  bool has(const std::string& key) const;  // present in the body (null included)

  // Text: absent, null, empty or blank → nullopt; otherwise trimmed, at most `max_chars`
  // characters.
  std::optional<std::string> text(const std::string& key, std::size_t max_chars);
  // Text that must be an e-mail address.
  std::optional<std::string> email(const std::string& key, std::size_t max_chars);
  // true/false, 0/1 or "0"/"1"; nullopt when absent or null.
  std::optional<bool> flag(const std::string& key);
  // A positive id (number or digit string); nullopt when absent or null.
  std::optional<std::int64_t> id(const std::string& key);
  // An id of a row of `table` in the caller's company.
  std::optional<std::int64_t> reference(const std::string& key, Context& ctx,
                                        const db::Table& table);
  // Rich text, sanitised: at most `max_bytes` as sent and `max_chars` visible characters;
  // nothing but markup or blanks → nullopt.
  std::optional<std::string> rich_text(const std::string& key, std::size_t max_chars,
                                       std::size_t max_bytes);

  // When none of `keys` produced a value (and none has an error), `code` on the first.
  void require_one_of(std::initializer_list<std::string> keys, const std::string& code);
  bool got(const std::string& key) const { return got_.contains(key); }

  void add(const std::string& key, const std::string& code);
  bool has_error(const std::string& key) const { return errors_.has(key); }
  bool ok() const { return errors_.empty(); }
  const FieldErrors& errors() const { return errors_; }
  void throw_if_any() const { errors_.throw_if_any(); }

 private:
  const json* find(const std::string& key) const;
  std::string code(const std::string& key, std::string_view what) const;

  const json& body_;
  std::string prefix_;
  FieldErrors errors_;
  std::set<std::string> got_;
};

}  // namespace kelvane::http
