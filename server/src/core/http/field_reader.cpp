/*
 * Reads typed values from a JSON body one field at a time while collecting error codes. Each
 * reader returns nullopt both when a field is absent and when it is invalid; only the invalid case
 * adds an error. Readers that produce a value record the key in got_. require_one_of relies on
 * got_ and the errors, so it must be called after the readers of its keys. throw_if_any then ends
 * the request with every error gathered.
 */
#include "core/http/field_reader.hpp"

#include "core/http/records.hpp"
#include "core/text/fold.hpp"
#include "core/text/email.hpp"
#include "core/text/rich_text.hpp"

namespace kelvane::http {

bool is_valid_email_address(std::string_view email) {
  return text::is_valid_email(email);
}

FieldReader::FieldReader(const json& body, std::string prefix)
    : body_(body), prefix_(std::move(prefix)) {}

// A JSON null counts as absent for every reader, though has() still reports the key.
const json* FieldReader::find(const std::string& key) const {
  if (!body_.is_object()) return nullptr;
  auto it = body_.find(key);
  if (it == body_.end() || it->is_null()) return nullptr;
  return &*it;
}

bool FieldReader::has(const std::string& key) const {
  return body_.is_object() && body_.contains(key);
}

// With prefix "client", key "first_name" and "must-be-a-string", this gives
// client-first-name-must-be-a-string. An empty prefix gives first-name-must-be-a-string.
std::string FieldReader::code(const std::string& key, std::string_view what) const {
  std::string out = prefix_.empty() ? "" : prefix_ + "-";
  for (char c : key) out.push_back(c == '_' ? '-' : c);
  out += "-";
  out += what;
  return out;
}

void FieldReader::add(const std::string& key, const std::string& c) {
  errors_.add(key, c);
}

std::optional<std::string> FieldReader::text(const std::string& key, std::size_t max_chars) {
  const json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    add(key, code(key, "must-be-a-string"));
    return std::nullopt;
  }
  std::string value = text::trim(v->get_ref<const std::string&>());
  // A blank string trims to "" and gives nullopt with no error and no got_ entry.
  if (value.empty()) return std::nullopt;
  // The length is counted in UTF-8 characters, not bytes.
  if (text::utf8_length(value) > max_chars) {
    add(key, code(key, "exceeds-maximum-length"));
    return std::nullopt;
  }
  got_.insert(key);
  return value;
}

std::optional<std::string> FieldReader::email(const std::string& key, std::size_t max_chars) {
  auto value = text(key, max_chars);
  // A value that text accepted is removed from got_ when it fails the address check, so
  // require_one_of treats it as an error.
  if (value && !is_valid_email_address(*value)) {
    add(key, code(key, "must-be-a-valid-email-address"));
    got_.erase(key);
    return std::nullopt;
  }
  return value;
}

std::optional<bool> FieldReader::flag(const std::string& key) {
  const json* v = find(key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  // Only 0 and 1 are accepted among integers, and "0" and "1" among strings. Floats and other
  // strings get must-be-boolean.
  if (v->is_number_integer() && (*v == 0 || *v == 1)) return *v == 1;
  if (v->is_string() && (*v == "0" || *v == "1")) return *v == "1";
  add(key, code(key, "must-be-boolean"));
  return std::nullopt;
}

std::optional<std::int64_t> FieldReader::id(const std::string& key) {
  const json* v = find(key);
  if (!v) return std::nullopt;
  std::optional<std::int64_t> id;
  // Zero, negative numbers, floats and other types all end as must-be-an-id. Positive numbers pass
  // through their decimal text to parse_id, the same path a digit string takes.
  if (v->is_number_unsigned() || v->is_number_integer()) {
    if (v->is_number_unsigned() || v->get<std::int64_t>() > 0)
      id = parse_id(std::to_string(v->get<std::uint64_t>()));
  } else if (v->is_string()) {
    id = parse_id(v->get_ref<const std::string&>());
  }
  if (!id) add(key, code(key, "must-be-an-id"));
  return id;
}

std::optional<std::int64_t> FieldReader::reference(const std::string& key, Context& ctx,
                                                   const db::Table& table) {
  auto ref = id(key);
  if (!ref) return std::nullopt;
  // Needs ctx.company to be set, as it is on company routes. An id of another company's row reads
  // as not-found.
  auto st = ctx.db().query("SELECT 1 FROM " + table.name() + " WHERE id = ? AND company_id = ?",
                           *ref, ctx.company_id());
  if (!st.step()) {
    add(key, code(key, "not-found"));
    return std::nullopt;
  }
  got_.insert(key);
  return ref;
}

std::optional<std::string> FieldReader::rich_text(const std::string& key, std::size_t max_chars,
                                                  std::size_t max_bytes) {
  const json* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) {
    add(key, code(key, "must-be-a-string"));
    return std::nullopt;
  }
  const auto& raw = v->get_ref<const std::string&>();
  // Bounded before the sanitiser runs.
  if (raw.size() > max_bytes || raw.size() > text::kRichTextMaxInputBytes) {
    add(key, code(key, "exceeds-maximum-length"));
    return std::nullopt;
  }
  std::string clean = text::sanitize_rich_text(raw);
  if (text::rich_text_length(clean) > max_chars) {
    add(key, code(key, "exceeds-maximum-length"));
    return std::nullopt;
  }
  // Empty paragraphs and line breaks alone ("<p></p><p><br></p>") are no text.
  if (text::rich_text_is_blank(clean)) return std::nullopt;
  // Markup-only input has already returned nullopt without an error, so only real text reaches
  // got_.
  got_.insert(key);
  return clean;
}

void FieldReader::require_one_of(std::initializer_list<std::string> keys, const std::string& c) {
  // Any key that produced a value or already has an error satisfies the rule. Otherwise the code
  // goes on the first key, so keys must not be empty.
  for (const auto& k : keys)
    if (got_.contains(k) || errors_.has(k)) return;
  add(*keys.begin(), c);
}

}  // namespace kelvane::http
