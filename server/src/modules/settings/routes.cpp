// GET/PATCH user/settings and the company settings the settings page edits.
#include <map>

#include "core/app.hpp"
#include "core/auth/auth.hpp"
#include "modules/settings/settings.hpp"
#include "modules/settings/settings_rules.hpp"

namespace kelvane::settings {
namespace {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

// Users store a full locale; the settings page speaks two-letter codes.
const std::map<std::string, std::string> kLocaleOf = {{"en", "en-US"}, {"pl", "pl-PL"},
                                                      {"de", "de-DE"}, {"fr", "fr-FR"},
                                                      {"it", "it-IT"}, {"nl", "nl-NL"}};

// The company named by X-Company-Id when the caller is an active member of it.
std::optional<std::int64_t> header_company(Context& ctx) {
  // The header counts only when it is 1 to 18 digits, so std::stoll cannot overflow, because 18
  // nines is below the int64 maximum. The user must also be an active member of that company;
  // otherwise the result is nullopt, never an error.
  const std::string& raw = ctx.req.header("x-company-id");
  if (raw.empty() || raw.size() > 18 || raw.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  std::int64_t id = std::stoll(raw);
  if (!auth::is_active_member(ctx.db(), ctx.user_id(), id)) return std::nullopt;
  return id;
}

// Builds the answer from the users row and repairs stored values for output: an unreadable
// language becomes pl, an unknown theme becomes system, and an empty timezone becomes null. A
// missing users row answers 401.
json user_settings_json(Context& ctx) {
  auto& db = ctx.db();
  auto st = db.query("SELECT language, default_currency, theme, timezone FROM users WHERE id = ?",
                     ctx.user_id());
  if (!st.step()) throw ApiError(401, "unauthenticated");
  // The stored full locale is cut back to its code, e.g. 'de-DE' becomes 'de'.
  auto language = normalize_language(st.text(0)).value_or("pl");
  auto currency = st.opt_text(1);
  auto theme = st.text(2);
  auto zone = st.opt_text(3);
  if (!currency || currency->empty()) {
    // Not chosen yet: the selected company's currency is the user's too.
    currency = "PLN";
    // Example: the user's currency is empty and X-Company-Id names a company set to EUR where the
    // user is active, so the answer is EUR. Without a valid header it stays PLN.
    if (auto company = header_company(ctx)) currency = company_currency(db, *company);
  }
  return {{"language", language},
          {"default_currency", *currency},
          {"theme", is_valid_theme(theme) ? theme : "system"},
          {"timezone", zone && !zone->empty() ? json(*zone) : json(nullptr)}};
}

Response get_user_settings(Context& ctx) {
  return Response::json(user_settings_json(ctx));
}

// Non-string values become an empty string, which each validator below rejects, so a number or an
// object gets the field's normal error.
std::string text_of(const json& v) {
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Every present field is validated first and all errors are collected; nothing is written unless
// all pass. Absent fields keep their stored values, and each present field is its own UPDATE
// within a single transaction.
Response patch_user_settings(Context& ctx) {
  auto body = ctx.body();
  FieldErrors errors;
  std::optional<std::string> language, currency, theme;
  std::optional<json> zone;
  if (body.contains("language")) {
    language = normalize_language(text_of(body["language"]));
    if (!language) errors.add("language", "invalid-language-code");
  }
  if (body.contains("default_currency")) {
    currency = normalize_currency(text_of(body["default_currency"]));
    if (!currency) errors.add("default_currency", "invalid-currency-code");
  }
  if (body.contains("theme")) {
    theme = text_of(body["theme"]);
    if (!is_valid_theme(*theme)) errors.add("theme", "invalid-theme");
  }
  // null or an empty string clears the timezone; any other value must be a string naming a valid
  // zone.
  if (body.contains("timezone")) {
    const json& v = body["timezone"];
    if (v.is_null() || (v.is_string() && v.get<std::string>().empty()))
      zone = json(nullptr);
    else if (v.is_string() && is_valid_timezone(v.get<std::string>()))
      zone = v;
    else
      errors.add("timezone", "invalid-timezone");
  }
  errors.throw_if_any();

  auto& db = ctx.db();
  auto uid = ctx.user_id();
  db::Transaction tx(db);
  auto now = db::now();
  // kLocaleOf.at cannot throw here. normalize_language only returns one of the six supported
  // codes, and the map has a key for each.
  if (language)
    db.exec("UPDATE users SET language = ?, updated_at = ? WHERE id = ?", kLocaleOf.at(*language),
            now, uid);
  if (currency)
    db.exec("UPDATE users SET default_currency = ?, updated_at = ? WHERE id = ?", *currency, now,
            uid);
  if (theme) db.exec("UPDATE users SET theme = ?, updated_at = ? WHERE id = ?", *theme, now, uid);
  if (zone) {
    if (zone->is_null())
      db.exec("UPDATE users SET timezone = NULL, updated_at = ? WHERE id = ?", now, uid);
    else
      db.exec("UPDATE users SET timezone = ?, updated_at = ? WHERE id = ?",
              zone->get<std::string>(), now, uid);
  }
  tx.commit();
  // The answer is rebuilt from the database, so the client sees the same repaired values as on
  // GET.
  return Response::json(user_settings_json(ctx));
}

Response get_company_settings(Context& ctx) {
  return Response::json(company_settings_json(ctx.db(), ctx.company_id()));
}

// A missing or non-string default_currency becomes an empty string, which fails normalize_currency
// and gives invalid-currency-code.
Response patch_company_currency(Context& ctx) {
  auto body = ctx.body();
  auto currency = normalize_currency(
      body.contains("default_currency") ? text_of(body["default_currency"]) : "");
  if (!currency) throw ApiError::field("default_currency", "invalid-currency-code");
  auto& db = ctx.db();
  db.exec(
      "INSERT INTO company_settings (company_id, default_currency, updated_at) VALUES (?, ?, ?)"
      " ON CONFLICT(company_id) DO UPDATE SET default_currency = excluded.default_currency, "
      "updated_at = excluded.updated_at",
      ctx.company_id(), *currency, db::now());
  return Response::json({{"default_currency", *currency}});
}

// The field must be present. null stores no threshold; any other value must be an integer from 1
// to 100.
Response patch_company_sales(Context& ctx) {
  auto body = ctx.body();
  if (!body.contains("advance_required_percent"))
    throw ApiError::field("advance_required_percent", "invalid-advance-percent");
  auto parsed = parse_advance_percent(body["advance_required_percent"]);
  if (parsed.error) throw ApiError::field("advance_required_percent", *parsed.error);
  auto& db = ctx.db();
  db.exec(
      "INSERT INTO company_settings (company_id, advance_required_percent, updated_at) VALUES (?, "
      "?, ?)"
      " ON CONFLICT(company_id) DO UPDATE SET advance_required_percent = "
      "excluded.advance_required_percent,"
      " updated_at = excluded.updated_at",
      ctx.company_id(), parsed.value, db::now());
  return Response::json(
      {{"advance_required_percent", parsed.value ? json(*parsed.value) : json(nullptr)}});
}

}  // namespace

// Without a settings row the answer is PLN and no threshold. The logo fields come from a second
// query through company_logo, and each URL is null for a variant not uploaded.
json company_settings_json(db::Connection& db, std::int64_t company_id) {
  auto st = db.query(
      "SELECT default_currency, advance_required_percent FROM company_settings WHERE company_id = "
      "?",
      company_id);
  json out = {{"default_currency", "PLN"}, {"advance_required_percent", nullptr}};
  if (st.step()) {
    auto advance = st.opt_i64(1);
    out = {{"default_currency", st.text(0)},
           {"advance_required_percent", advance ? json(*advance) : json(nullptr)}};
  }
  const auto logo = company_logo(db, company_id);
  auto url = [&](const char* variant) {
    auto u = logo_url(logo, variant);
    return u.empty() ? json(nullptr) : json(u);
  };
  out["logo_light_url"] = url("light");
  out["logo_dark_url"] = url("dark");
  out["documents_show_logo"] = logo.show_by_default;
  return out;
}

std::string company_currency(db::Connection& db, std::int64_t company_id) {
  auto st =
      db.query("SELECT default_currency FROM company_settings WHERE company_id = ?", company_id);
  // PLN here covers only a missing settings row; the column itself is NOT NULL with PLN as its
  // default.
  return st.step() ? st.text(0) : std::string("PLN");
}

// nullopt both when there is no row and when the column is NULL.
std::optional<int> advance_required_percent(db::Connection& db, std::int64_t company_id) {
  auto st = db.query("SELECT advance_required_percent FROM company_settings WHERE company_id = ?",
                     company_id);
  if (!st.step() || st.is_null(0)) return std::nullopt;
  return st.i32(0);
}

// Personal settings need only a signed-in user. Company settings can be read by members and
// written by the owner.
void install_routes(App& app) {
  auto& r = app.router;
  r.get("user/settings", http::guard::signed_in(), get_user_settings);
  r.patch("user/settings", http::guard::signed_in(), patch_user_settings);
  r.get("companies/settings", http::guard::member(), get_company_settings);
  r.patch("companies/settings/currency", http::guard::owner(), patch_company_currency);
  r.patch("companies/settings/sales", http::guard::owner(), patch_company_sales);
}

}  // namespace kelvane::settings
