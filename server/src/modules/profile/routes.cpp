// PATCH user/profile, POST companies, GET companies/marketplace/access.
#include <sodium.h>

#include <cctype>

#include "core/auth/auth.hpp"
#include "core/http/validate.hpp"
#include "modules/companies/companies.hpp"
#include "modules/profile/profile.hpp"

namespace kelvane::profile {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;
namespace guard = http::guard;

namespace {

// Upper bound, counted with http::utf8_length, for the first and last name, the company name, the
// street and the city.
constexpr std::size_t kMaxName = 255;

// A trimmed optional text field: absent, null or blank is "not given".
std::optional<std::string> optional_text(const json& body, const std::string& field,
                                         std::size_t max_length, FieldErrors& e) {
  // When get_optional_string yields nothing, the field counts as not given and no further checks
  // run for it.
  auto value = http::get_optional_string(body, field, e);
  if (!value) return std::nullopt;
  auto text = http::trim(*value);
  // Trimming comes first, so a value of only spaces is treated as absent rather than as an empty
  // string.
  if (text.empty()) return std::nullopt;
  if (http::utf8_length(text) > max_length) {
    std::string code = field;
    for (auto& c : code)
      if (c == '_') c = '-';
    // The error code comes from the field name with underscores turned into dashes: "postal_code"
    // gives "postal-code-exceeds-maximum-length". The over-long text is still returned, so the
    // caller holds both the value and the error.
    e.add(field, code + "-exceeds-maximum-length");
  }
  return text;
}

// True when every byte passes std::isalnum or appears in allowed_punctuation. An empty string
// passes. Passing "" allows letters and digits only.
bool all_of(const std::string& s, const char* allowed_punctuation) {
  for (unsigned char c : s) {
    if (std::isalnum(c)) continue;
    // With an empty allowed_punctuation the view has length zero, so find returns npos for every
    // byte and any punctuation fails.
    if (std::string_view(allowed_punctuation).find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  }
  return true;
}

// ---- Personal profile

Response patch_profile(Context& ctx) {
  auto body = ctx.body();
  // A body that is not a JSON object is rejected as a whole, before any field is read.
  if (!body.is_object()) throw ApiError::bad_request("invalid-body");
  FieldErrors e;
  std::optional<std::string> first, last;
  // Only the fields sent change; a field sent empty is an error, not a reset.
  if (body.contains("first_name")) {
    first = http::trim(http::get_string(body, "first_name", e));
    // When get_string has already recorded an error for the field, the emptiness and length checks
    // are skipped, so each field carries at most one code.
    if (!e.has("first_name")) {
      if (first->empty())
        e.add("first_name", "first-name-is-required");
      else if (http::utf8_length(*first) > kMaxName)
        e.add("first_name", "first-name-exceeds-maximum-length");
    }
  }
  if (body.contains("last_name")) {
    last = http::trim(http::get_string(body, "last_name", e));
    if (!e.has("last_name")) {
      if (last->empty())
        e.add("last_name", "last-name-is-required");
      else if (http::utf8_length(*last) > kMaxName)
        e.add("last_name", "last-name-exceeds-maximum-length");
    }
  }
  // Both fields are checked before anything is written, so a bad last name also blocks a good
  // first name.
  e.throw_if_any();

  auto& db = ctx.db();
  {
    // The two updates share one transaction, so a request that sends both names changes both or
    // neither.
    db::Transaction tx(db);
    auto now = db::now();
    if (first)
      db.exec("UPDATE users SET first_name = ?, updated_at = ? WHERE id = ?", *first, now,
              ctx.user_id());
    if (last)
      db.exec("UPDATE users SET last_name = ?, updated_at = ? WHERE id = ?", *last, now,
              ctx.user_id());
    tx.commit();
  }
  // The user is reloaded after the commit, so the answer holds the stored values. If the row is
  // gone by then, the request ends as 401.
  auto user = auth::load_user(db, ctx.user_id());
  if (!user) throw ApiError(401, "unauthenticated");
  // The reloaded record is given the current request's session id, taken from ctx.user.
  user->session_id = ctx.user->session_id;
  return Response::json({{"user", auth::user_json(db, *user)}});
}

// ---- Company creation

// Unambiguous characters only: the code is read aloud and typed at sign-in.
std::string random_login_code() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code(6, ' ');
  for (auto& c : code) c = kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)];
  return code;
}

// True when the query yields at least one row. The value is bound as its single parameter.
bool exists(db::Connection& db, const char* sql, const std::string& value) {
  auto st = db.query(sql, value);
  return st.step();
}

json company_answer(db::Connection& db, std::int64_t company_id, std::int64_t user_id) {
  // The join on memberships with this user means a company the user is not a member of answers
  // company-not-found.
  auto st =
      db.query(std::string("SELECT ") + companies::kCompanyColumns +
                   " FROM companies c"
                   " JOIN memberships m ON m.company_id = c.id AND m.user_id = ? WHERE c.id = ?",
               user_id, company_id);
  if (!st.step()) throw ApiError::not_found("company-not-found");
  return companies::company_record(st);
}

Response create_company(Context& ctx) {
  auto body = ctx.body();
  if (!body.is_object()) throw ApiError::bad_request("invalid-body");
  FieldErrors e;
  auto in = read_company(body, e);
  e.throw_if_any();

  auto& db = ctx.db();
  // One transaction covers the uniqueness checks and the three writes, and it is committed only
  // after the answer has been read back.
  db::Transaction tx(db);
  auto now = db::now();

  std::string base = slug_base(in.name);
  std::string slug = base;
  // The base is kept and only the suffix changes: with "acme" and "acme-2" taken, the loop tries
  // "acme-2" and then settles on "acme-3".
  for (int n = 2; exists(db, "SELECT 1 FROM companies WHERE slug = ?", slug); ++n)
    slug = base + "-" + std::to_string(n);
  std::string code = random_login_code();
  for (int tries = 0; exists(db, "SELECT 1 FROM companies WHERE login_code = ?", code); ++tries) {
    // The check runs before each regeneration, so the request gives up with 503 when the 52nd code
    // in a row is also taken.
    if (tries > 50) throw ApiError(503, "login-code-unavailable");
    code = random_login_code();
  }

  // The state column is always written as NULL, because CompanyInput has no such field.
  db.exec(
      "INSERT INTO companies (slug, name, login_code, street, number, postal_code, city, state, "
      "country,"
      " vat_country_code, vat_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, NULL, ?, ?, "
      "?, ?, ?)",
      slug, in.name, code, in.street, in.number, in.postal_code, in.city, in.country,
      in.vat_country_code, in.vat_id, now, now);
  auto company_id = db.last_insert_id();
  // The creator becomes the owner, with no role row (role_id NULL).
  db.exec(
      "INSERT INTO memberships (company_id, user_id, role_id, is_owner, joined_at) VALUES (?, ?, "
      "NULL, 1, ?)",
      company_id, ctx.user_id(), now);
  // A person's first company is where the next sign-in lands.
  db.exec("UPDATE users SET last_company_id = ? WHERE id = ? AND last_company_id IS NULL",
          company_id, ctx.user_id());
  // The company is read back before the commit, so a failure here rolls back the company and the
  // membership as well.
  auto answer = company_answer(db, company_id, ctx.user_id());
  tx.commit();
  return Response::json(answer, 201);
}

// ---- Marketplace standing

// No accreditation has been granted to any company on this server: the record
// says so, and that the company may apply for either role.
Response marketplace_access(Context& ctx) {
  // Builds a fresh record for each role, so buyer and seller get separate but equal objects.
  auto none = [] {
    return json{{"status", nullptr},      {"is_active", false},
                {"applied_at", nullptr},  {"reviewed_at", nullptr},
                {"valid_until", nullptr}, {"reapply_available_at", nullptr},
                {"can_apply", true},      {"decision_note", nullptr}};
  };
  // ctx.company is set by guard::member (see install_routes). Every capability flag is false.
  return Response::json({{"is_owner", ctx.company->is_owner},
                         {"can_browse", false},
                         {"can_buy", false},
                         {"can_sell", false},
                         {"roles", {{"buyer", none()}, {"seller", none()}}}});
}

}  // namespace

CompanyInput read_company(const json& body, FieldErrors& e) {
  CompanyInput in;
  // The name is required. As in patch_profile, a type error from get_string stops the other checks
  // on it.
  in.name = http::trim(http::get_string(body, "name", e));
  if (!e.has("name")) {
    if (in.name.empty())
      e.add("name", "company-name-is-required");
    else if (http::utf8_length(in.name) > kMaxName)
      e.add("name", "company-name-exceeds-maximum-length");
  }
  in.street = optional_text(body, "street", kMaxName, e);
  // The limits for number, postal code, country and VAT id are measured before normalisation, so
  // the separators in a VAT id count toward its 32.
  in.number = optional_text(body, "number", 20, e);
  in.postal_code = optional_text(body, "postal_code", 20, e);
  in.city = optional_text(body, "city", kMaxName, e);
  in.country = optional_text(body, "country", 2, e);
  in.vat_id = optional_text(body, "vat_id", 32, e);

  // A postal code may hold only letters, digits, spaces and dashes. It is checked only when it has
  // no length error yet.
  if (in.postal_code && !e.has("postal_code") && !all_of(*in.postal_code, " -")) {
    e.add("postal_code", "invalid-postal-code");
  }
  if (in.country && !e.has("country")) {
    auto& c = *in.country;
    // The country must be exactly two bytes, both letters, so "pol" or "p1" give
    // invalid-country-code.
    if (c.size() != 2 || !std::isalpha(static_cast<unsigned char>(c[0])) ||
        !std::isalpha(static_cast<unsigned char>(c[1]))) {
      e.add("country", "invalid-country-code");
    } else {
      // The code is upper-cased in place, so "pl" is stored as "PL". This runs before the VAT
      // block, which may copy it.
      for (auto& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
  }
  if (in.vat_id && !e.has("vat_id")) {
    // Blanks, dashes and dots are how people write it, not part of it.
    std::string id;
    // Spaces, dashes and dots are dropped and the rest is upper-cased: "de 123.456.789" becomes
    // "DE123456789".
    for (char ch : *in.vat_id)
      if (ch != ' ' && ch != '-' && ch != '.')
        id += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Fewer than four characters after stripping, or any other punctuation, makes the VAT id
    // invalid.
    if (id.size() < 4 || !all_of(id, "")) {
      e.add("vat_id", "invalid-vat-id");
    } else if (std::isalpha(static_cast<unsigned char>(id[0])) &&
               std::isalpha(static_cast<unsigned char>(id[1]))) {
      in.vat_country_code = id.substr(0, 2);  // "PL5260250274"
      in.vat_id = id.substr(2);
    } else {
      // Without a prefix, the VAT country is the already upper-cased country, or none when no
      // country was given.
      in.vat_country_code = in.country;
      in.vat_id = id;
    }
  }
  return in;
}

std::string slug_base(const std::string& name) {
  std::string slug;
  for (unsigned char c : name) {
    // Only ASCII letters and digits are kept, lower-cased. Any run of other bytes, including each
    // byte of a multibyte character, becomes one dash, and never a leading one: "ABC  Ltd." gives
    // "abc-ltd".
    if (std::isalnum(c) && c < 0x80) {
      slug += static_cast<char>(std::tolower(c));
    } else if (!slug.empty() && slug.back() != '-') {
      slug += '-';
    }
    // Stops once 60 characters are reached. A dash at the cut is removed by the loop below.
    if (slug.size() >= 60) break;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  // A name with no ASCII letter or digit, such as "!!!", falls back to "company".
  return slug.empty() ? "company" : slug;
}

// Profile edits and company creation need only a signed-in user. The marketplace route needs a
// company membership, because its handler reads ctx.company.
void install_routes(App& app) {
  auto& r = app.router;
  r.patch("user/profile", guard::signed_in(), patch_profile);
  r.post("companies", guard::signed_in(), create_company);
  r.get("companies/marketplace/access", guard::member(), marketplace_access);
}

}  // namespace kelvane::profile
