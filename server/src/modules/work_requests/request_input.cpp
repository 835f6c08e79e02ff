// Fields of a work request: trimmed texts, sanitised description, exact amounts.
#include "request_input.hpp"

#include <algorithm>
#include <array>

#include "core/money/decimal.hpp"
#include "core/http/validate.hpp"
#include "core/text/fold.hpp"
#include "work_requests.hpp"

namespace kelvane::work_requests {
namespace {

// Allowed values, matched exactly and case-sensitively by one_of. Currency, budget type and
// urgency have defaults in read_request; the execution mode is required.
constexpr std::array kCurrencies = {"PLN", "EUR", "USD"};
constexpr std::array kBudgetTypes = {"fixed", "hourly", "negotiable"};
constexpr std::array kUrgencies = {"low", "medium", "high", "urgent"};
constexpr std::array kExecutionModes = {"asap", "flexible", "specific_date"};

template <std::size_t N>
bool one_of(const std::array<const char*, N>& allowed, const std::string& v) {
  return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return v == a; });
}

// A choice with a default: absent or empty gives `fallback`.
template <std::size_t N>
std::string choice(http::FieldReader& r, const std::string& key,
                   const std::array<const char*, N>& allowed, const std::string& fallback,
                   const std::string& invalid_code) {
  // A value the reader itself rejected, such as one over 50 characters, keeps its error and falls
  // back to the default.
  auto v = r.text(key, 50);
  if (r.has_error(key)) return fallback;
  if (!v) return fallback;
  // An unknown value is returned as is, together with its error. For example, urgency "extreme"
  // adds "urgency-invalid-value". Callers throw on any recorded error before anything is stored.
  if (!one_of(allowed, *v)) r.add(key, invalid_code);
  return *v;
}

// Absent gives nullopt without an error, while a present value must pass is_iso_date.
std::optional<std::string> date_field(http::FieldReader& r, const std::string& key) {
  auto v = r.text(key, 10);
  if (!r.has_error(key) && v && !is_iso_date(*v)) {
    // The error code comes from the key, e.g. "expiry_date" gives "expiry-date-invalid-date".
    std::string code = key;
    std::replace(code.begin(), code.end(), '_', '-');
    r.add(key, code + "-invalid-date");
    return std::nullopt;
  }
  return v;
}

constexpr std::array kImageTypes = {"png", "jpg", "jpeg", "gif", "webp"};
constexpr std::array kDocumentExtensions = {"pdf", "doc", "docx", "xls", "xlsx", "csv"};

// Files named by the shared uploader's uuid. A file already on the request stays as
// stored; a new one must be one of the caller's own temporary uploads, of an allowed
// type. Answered as {uuid, name, extension, size, url}.
template <std::size_t N>
std::string files(Context& ctx, http::FieldReader& r, const json& body, const std::string& key,
                  std::size_t max_count, const std::array<const char*, N>& types,
                  const json& stored) {
  // Answers the column's JSON text. An absent or null key gives "[]", so on an update any file not
  // listed in the body is no longer attached.
  const auto it = body.is_object() ? body.find(key) : body.end();
  if (it == body.end() || it->is_null()) return "[]";
  if (!it->is_array()) {
    r.add(key, key + "-must-be-an-array");
    return "[]";
  }
  // The count is checked before any entry is read, so eleven images fail as a whole against
  // kMaxImages of 10.
  if (it->size() > max_count) {
    r.add(key, key + "-exceeds-maximum-count");
    return "[]";
  }
  json out = json::array();
  // The first bad entry ends the loop with one error and "[]"; no part of the list is kept.
  for (const auto& f : *it) {
    // Uuids are lower-cased, so the client's casing does not matter for the stored-file and upload
    // lookups.
    const auto uuid = f.is_object() && f.contains("uuid") && f["uuid"].is_string()
                          ? http::to_lower(f["uuid"].get<std::string>())
                          : std::string();
    if (uuid.empty()) {
      r.add(key, key + "-invalid-value");
      return "[]";
    }
    // A uuid already among the stored files is copied back unchanged, without checking temporary
    // uploads again.
    const json* kept = nullptr;
    for (const auto& s : stored) {
      if (s.value("uuid", "") == uuid) kept = &s;
    }
    if (kept) {
      out.push_back(*kept);
      continue;
    }
    // The upload must belong to the calling user; another user's uuid reads as not found.
    auto st = ctx.db().query(
        "SELECT stored_name, original_name, extension, size FROM temporary_uploads"
        " WHERE uuid = ? AND user_id = ?",
        uuid, ctx.user_id());
    if (!st.step()) {
      r.add(key, key + "-upload-not-found");
      return "[]";
    }
    // The extension is lower-cased before the type check, so "PNG" counts as "png".
    const auto ext = http::to_lower(st.text(2));
    if (!one_of(types, ext)) {
      r.add(key, key + "-invalid-type");
      return "[]";
    }
    // Trailing slashes are trimmed from the public URL, so joining it with "/api/uploads/tmp/"
    // leaves a single slash.
    std::string base = ctx.app.settings.public_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    out.push_back({{"uuid", uuid},
                   {"name", st.text(1)},
                   {"extension", ext},
                   {"size", st.i64(3)},
                   {"url", base + "/api/uploads/tmp/" + st.text(0)}});
  }
  return out.dump();
}

// On a create, stored is null, so both stored lists are empty and every file must be a fresh
// upload.
json stored_files(const json& stored, const char* key) {
  return stored.is_object() && stored.contains(key) ? stored[key] : json::array();
}

}  // namespace

// Checks the shape first: ten characters, dashes at 4 and 7, digits elsewhere, so stoi only ever
// sees digits. The day must then fit the month, with 29 February only in Gregorian leap years:
// 2024-02-29 and 2000-02-29 pass, while 1900-02-29 and 2023-02-30 fail.
bool is_iso_date(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(5, 2)),
            d = std::stoi(s.substr(8, 2));
  if (m < 1 || m > 12 || d < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

std::optional<std::int64_t> read_amount(http::FieldReader& r, const json& body,
                                        const std::string& field, const std::string& code_prefix) {
  const auto it = body.is_object() ? body.find(field) : body.end();
  // Absent, null or an empty string means no amount and adds no error, because the field is
  // optional.
  if (it == body.end() || it->is_null() || (it->is_string() && it->get<std::string>().empty()))
    return std::nullopt;
  auto amount = money::Decimal::from_json(*it);
  if (!amount) {
    r.add(field, code_prefix + "-must-be-numeric");
    return std::nullopt;
  }
  // Zero passes; only negative amounts fail.
  if (amount->sign() < 0) {
    r.add(field, code_prefix + "-must-be-positive");
    return std::nullopt;
  }
  // The ceiling is compared in whole units, 9 000 000 000 / 100 = 90 000 000. So 90000000.00
  // passes and 90000000.01 fails.
  if (*amount > money::Decimal::from_int(kMaxAmountCents / 100)) {
    r.add(field, code_prefix + "-exceeds-maximum-value");
    return std::nullopt;
  }
  // Converted to cents, e.g. 12.5 becomes 1250.
  return amount->to_units(2);
}

db::Values read_request(Context& ctx, const json& body, http::FieldReader& r, const json& stored) {
  // On an update this is the stored expiry date, used below to let an already-past expiry be
  // resent unchanged. On a create it is nullopt, so any past date is refused.
  const std::optional<std::string> stored_expiry =
      stored.is_object() ? std::optional<std::string>(stored.value("expiry_date", ""))
                         : std::nullopt;
  using db::Value;
  const auto title = r.text("title", kTitleMax);
  // A required-field error is added only when the reader has not already flagged the field (e.g.
  // too long), so each field gets at most one error.
  if (!title && !r.has_error("title")) r.add("title", "title-is-required");

  const auto type_id = r.id("company_type_id");
  if (!type_id && !r.has_error("company_type_id"))
    r.add("company_type_id", "company-type-id-is-required");
  // An id that parsed must also name an existing company type.
  if (type_id) {
    auto st = ctx.db().query("SELECT 1 FROM company_types WHERE id = ?", *type_id);
    if (!st.step()) r.add("company_type_id", "company-type-id-not-found");
  }

  const auto short_description = r.text("short_description", kShortDescriptionMax);
  const auto description = r.rich_text("description", kDescriptionMax, kDescriptionMaxBytes);
  if (!description && !r.has_error("description")) r.add("description", "description-is-required");
  const auto additional = r.text("additional_information", kDescriptionMax);

  const auto budget = read_amount(r, body, "budget", "budget");
  const auto currency =
      choice(r, "budget_currency", kCurrencies, "PLN", "budget-currency-invalid-value");
  const auto budget_type =
      choice(r, "budget_type", kBudgetTypes, "fixed", "budget-type-invalid-value");
  const auto urgency = choice(r, "urgency", kUrgencies, "medium", "urgency-invalid-value");

  auto country = r.text("country", 10);
  if (!country && !r.has_error("country")) r.add("country", "country-is-required");
  // Upper-cased before the check, so "pl" is stored as "PL". Anything other than two letters, like
  // "P1" or "POL", is refused.
  if (country) {
    std::transform(country->begin(), country->end(), country->begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (country->size() != 2 || !std::isalpha(static_cast<unsigned char>((*country)[0])) ||
        !std::isalpha(static_cast<unsigned char>((*country)[1])))
      r.add("country", "country-invalid-value");
  }
  const auto city = r.text("city", kPlaceMax);
  if (!city && !r.has_error("city")) r.add("city", "city-is-required");
  const auto district = r.text("district", kPlaceMax);
  if (!district && !r.has_error("district")) r.add("district", "district-is-required");
  const auto address = r.text("address", kAddressMax);
  const auto phone = r.text("phone", 50);
  const auto phone_code = r.text("phone_code", 10);
  const auto email = r.text("email", 255);
  // The format is checked only when an email is given, so the field stays optional.
  if (email && !http::is_valid_email_address(*email)) r.add("email", "email-invalid-format");

  const auto mode = r.text("execution_mode", 50);
  if (!mode && !r.has_error("execution_mode"))
    r.add("execution_mode", "execution-mode-is-required");
  if (mode && !one_of(kExecutionModes, *mode))
    r.add("execution_mode", "execution-mode-invalid-value");
  std::optional<std::string> deadline;
  // The deadline belongs to a specific date only; with another mode it is dropped.
  if (mode == "specific_date") {
    // With mode "specific_date" the deadline is required and must be a valid date. Comparing the
    // optional mode to the string is false when no mode was sent, which leaves deadline empty.
    deadline = date_field(r, "execution_deadline");
    if (!deadline && !r.has_error("execution_deadline"))
      r.add("execution_deadline", "execution-deadline-is-required");
  }
  const auto expiry = date_field(r, "expiry_date");
  if (!expiry && !r.has_error("expiry_date")) r.add("expiry_date", "expiry-date-is-required");
  // Dates compare as strings. A past expiry is allowed only when it equals the stored one: a
  // stored "2024-01-05" resent unchanged passes after that day, but changing it to another past
  // date fails.
  if (expiry && *expiry < today() && expiry != stored_expiry)
    r.add("expiry_date", "expiry-date-must-not-be-in-the-past");

  const auto images =
      files(ctx, r, body, "images", kMaxImages, kImageTypes, stored_files(stored, "images"));
  const auto documents =
      files(ctx, r, body, "documents", 20, kDocumentExtensions, stored_files(stored, "documents"));

  // Builds the search text from the folded title, short description, city and district, each
  // followed by the 0x1F separator. Absent fields are skipped.
  std::string search;
  for (const auto* f : {&title, &short_description, &city, &district}) {
    if (*f) search += text::fold_text(**f) + "\x1f";
  }
  // Only columns taken from input are returned; the caller adds company_id, status and the
  // timestamps. Values are built even when errors were recorded, so callers must check the reader
  // before writing.
  return {{"company_type_id", Value::of(type_id)},
          {"title", Value::of(title)},
          {"short_description", Value::of(short_description)},
          {"description", Value::of(description)},
          {"additional_information", Value::of(additional)},
          {"budget_cents", Value::of(budget)},
          {"budget_currency", Value::of(currency)},
          {"budget_type", Value::of(budget_type)},
          {"urgency", Value::of(urgency)},
          {"country", Value::of(country)},
          {"city", Value::of(city)},
          {"district", Value::of(district)},
          {"address", Value::of(address)},
          {"phone", Value::of(phone)},
          {"phone_code", Value::of(phone_code)},
          {"email", Value::of(email)},
          {"execution_mode", Value::of(mode)},
          {"execution_deadline", Value::of(deadline)},
          {"expiry_date", Value::of(expiry)},
          {"images", Value::of(images)},
          {"documents", Value::of(documents)},
          {"search_text", Value::of(search)}};
}

}  // namespace kelvane::work_requests
