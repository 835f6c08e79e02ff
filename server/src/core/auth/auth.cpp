/*
 * Implements the auth layer: a fixed permission catalogue and the checks over it, random tokens
 * and codes, Argon2id password hashing through libsodium, database-backed sessions, company
 * membership, the user JSON object, and the rules for new passwords. Every libsodium call is
 * preceded by ensure_sodium. Token lookup, company access and the user object go through db.memo,
 * so repeated checks on one connection reuse one read until the memo is emptied. Session rows
 * store only the SHA-256 of the token handed to the client.
 */
#include "core/auth/auth.hpp"

#include <sodium.h>

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <stdexcept>
#include <unordered_map>

namespace kelvane::auth {

namespace {

void ensure_sodium() {
  // sodium_init runs only on the first call and its result is kept. If it failed, every later call
  // throws instead of using an uninitialised library.
  static const bool ok = sodium_init() >= 0;
  if (!ok) throw std::runtime_error("libsodium failed to initialise");
}

const std::vector<std::string> kAllActions = {"view", "create", "edit", "delete"};

}  // namespace

// ---- Permissions

const std::vector<ModuleInfo>& modules() {
  // The lambda builds the list once, on first call. Later calls return the same vector, so
  // pointers from find_module stay valid.
  static const std::vector<ModuleInfo> list = [] {
    std::vector<ModuleInfo> m;
    const std::vector<std::string> view_only = {"view"};
    for (const char* key : {"dashboard",     "global_search",
                            "messaging",     "file_manager",
                            "quotes",        "contracts",
                            "customers",     "orders",
                            "pricing",       "inventory",
                            "wholesale",     "suppliers",
                            "supplier_hub",  "collections",
                            "labels",        "boards",
                            "work_requests", "renting",
                            "maintenance",   "cute_plan",
                            "employees",     "employee_maintenance",
                            "roles",         "activity_log",
                            "marketplace",   "marketplace_seller"}) {
      std::string k = key;
      // These three keys get only "view"; every other key gets all four actions.
      bool reads_only = k == "dashboard" || k == "global_search" || k == "activity_log";
      m.push_back({k, reads_only ? view_only : kAllActions});
    }
    return m;
  }();
  return list;
}

const ModuleInfo* find_module(std::string_view key) {
  for (const auto& m : modules())
    if (m.key == key) return &m;
  return nullptr;
}

bool has_permission(const CompanyAccess& access, std::string_view module, std::string_view action) {
  // Owners pass before any lookup. Anyone else needs the exact action string under the module key.
  if (access.is_owner) return true;
  auto it = access.permissions.find(std::string(module));
  if (it == access.permissions.end()) return false;
  for (const auto& a : it->second)
    if (a == action) return true;
  return false;
}

Decision decide(const CompanyAccess& access, const PermissionPair& need, bool owner_only) {
  if (access.is_owner) return Decision::allow;
  // owner_only is tested after is_owner, so it refuses every non-owner whatever permissions they
  // hold.
  if (owner_only) return Decision::owner_only;
  // An empty module means the route needs no module permission, so any caller that reaches this
  // point is allowed.
  if (need.module.empty()) return Decision::allow;
  return has_permission(access, need.module, need.action) ? Decision::allow
                                                          : Decision::no_module_permission;
}

Permissions parse_permissions(const json& value) {
  Permissions out;
  if (!value.is_object()) return out;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const ModuleInfo* m = find_module(it.key());
    if (!m || !it.value().is_array()) continue;
    std::vector<std::string> actions;
    // Walking the catalogue's actions, not the stored ones, sets both order and filtering. For
    // example, {"customers": ["edit","view","edit","fly"]} becomes ["view","edit"]: duplicates,
    // unknown names and non-strings drop out.
    for (const auto& known : m->actions) {
      for (const auto& a : it.value()) {
        if (a.is_string() && a.get<std::string>() == known) {
          actions.push_back(known);
          break;
        }
      }
    }
    // A module left with no known action is left out rather than stored empty.
    if (!actions.empty()) out[it.key()] = std::move(actions);
  }
  return out;
}

json permissions_json(const Permissions& p) {
  json out = json::object();
  for (const auto& [module, actions] : p) out[module] = actions;
  return out;
}

Permissions all_permissions() {
  Permissions p;
  // Grants every catalogue action for every module.
  for (const auto& m : modules()) p[m.key] = m.actions;
  return p;
}

// ---- Secrets

std::string random_token() {
  ensure_sodium();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[65];
  // The 32 bytes become 64 hex characters plus the terminating NUL, which is why hex has 65 slots.
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

std::string random_digits(int count) {
  ensure_sodium();
  std::string out;
  // randombytes_uniform(10) gives each digit 0 to 9 without modulo bias. A count of zero or less
  // gives an empty string.
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return out;
}

std::string sha256_hex(std::string_view data) {
  ensure_sodium();
  unsigned char out[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(out, reinterpret_cast<const unsigned char*>(data.data()), data.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, out, sizeof out);
  return hex;
}

std::string hash_password(std::string_view password) {
  ensure_sodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  return out;
}

bool verify_password(std::string_view stored_hash, std::string_view password) {
  ensure_sodium();
  // A string of STRBYTES or more could not fit libsodium's NUL-terminated buffer and is refused.
  // The copy into h supplies the NUL that a string_view need not carry.
  if (stored_hash.empty() || stored_hash.size() >= crypto_pwhash_STRBYTES) return false;
  std::string h(stored_hash);
  return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

bool verify_dummy_password(std::string_view password) {
  // The dummy hash is built once from a random token, so no real password is known to match it.
  // Only the first call also pays for hashing it.
  static const std::string dummy = hash_password(random_token());
  // The result is thrown away; only the time the check takes matters here.
  verify_password(dummy, password);
  return false;
}

// ---- Sessions

NewSession create_session(db::Connection& db, std::int64_t user_id, std::string_view ip,
                          std::string_view user_agent, std::int64_t now) {
  // The plain token is returned once to the caller, and only its hash reaches the table.
  // user_agent is cut to 255 bytes.
  std::string token = random_token();
  db.exec(
      "INSERT INTO sessions (user_id, token_hash, ip, user_agent, created_at, last_active_at, "
      "expires_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?)",
      user_id, sha256_hex(token), ip, user_agent.substr(0, 255), now, now,
      now + kSessionIdleSeconds);
  // last_insert_id reads the id of the session row just inserted.
  return {token, db.last_insert_id()};
}

namespace {

std::optional<CurrentUser> read_user(db::Stmt& st, std::int64_t session_id) {
  CurrentUser u;
  // Column positions follow kUserColumns. user_by_token appends s.id, last_active_at and
  // expires_at as columns 7 to 9.
  u.id = st.i64(0);
  u.email = st.text(1);
  u.login = st.text(2);
  u.first_name = st.text(3);
  u.last_name = st.text(4);
  u.must_change_password = st.boolean(5);
  u.is_platform_operator = st.boolean(6);
  u.session_id = session_id;
  return u;
}

constexpr const char* kUserColumns =
    "u.id, u.email, u.login, u.first_name, u.last_name, u.must_change_password, "
    "u.is_platform_operator";

}  // namespace

std::optional<CurrentUser> user_by_token(db::Connection& db, std::string_view token,
                                         std::int64_t now) {
  // Tokens from random_token are always 64 hex characters, so any other length is refused without
  // hashing or querying.
  if (token.size() != 64) return std::nullopt;
  const std::string hash = sha256_hex(token);
  // Every signed-in call starts here; the row is kept until anything is written
  // (sign-out, renewal, a changed user), and expiry is checked against `now` below.
  struct Found {
    std::optional<CurrentUser> user;
    std::int64_t last_active = 0, expires_at = 0;
  };
  auto found = db.memo<Found>("session:" + hash, [&] {
    Found f;
    auto st = db.query(std::string("SELECT ") + kUserColumns +
                           ", s.id, s.last_active_at, s.expires_at FROM sessions s JOIN users u ON "
                           "u.id = s.user_id"
                           " WHERE s.token_hash = ? AND s.revoked_at IS NULL AND u.is_active = 1",
                       hash);
    if (st.step()) {
      f.user = read_user(st, st.i64(7));
      f.last_active = st.i64(8);
      f.expires_at = st.i64(9);
    }
    return f;
  });
  // A session counts as expired from the exact second expires_at is reached.
  if (!found.user || found.expires_at <= now) return std::nullopt;
  // For example, with last_active 1000, a call at 1059 writes nothing. A call at 1060 moves
  // last_active_at to 1060 and expires_at to 1060 plus 30 days.
  if (now - found.last_active >= 60) {
    db.exec("UPDATE sessions SET last_active_at = ?, expires_at = ? WHERE id = ?", now,
            now + kSessionIdleSeconds, found.user->session_id);
  }
  return found.user;
}

void revoke_session(db::Connection& db, std::int64_t session_id) {
  // The revoked_at IS NULL filter keeps the time of the first revocation.
  db.exec("UPDATE sessions SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", db::now(),
          session_id);
}

std::vector<std::int64_t> revoke_other_sessions(db::Connection& db, std::int64_t user_id,
                                                std::int64_t keep) {
  std::vector<std::int64_t> ids;
  {
    // The block ends the SELECT before the UPDATE runs. The same filter in both makes the returned
    // ids match the rows revoked.
    auto st =
        db.query("SELECT id FROM sessions WHERE user_id = ? AND id <> ? AND revoked_at IS NULL",
                 user_id, keep);
    while (st.step()) ids.push_back(st.i64(0));
  }
  db.exec("UPDATE sessions SET revoked_at = ? WHERE user_id = ? AND id <> ? AND revoked_at IS NULL",
          db::now(), user_id, keep);
  return ids;
}

std::vector<std::int64_t> revoke_all_sessions(db::Connection& db, std::int64_t user_id) {
  // A keep of 0 spares no session, as long as no session row has id 0.
  return revoke_other_sessions(db, user_id, 0);
}

std::optional<CurrentUser> load_user(db::Connection& db, std::int64_t user_id) {
  auto st =
      db.query(std::string("SELECT ") + kUserColumns + " FROM users u WHERE u.id = ?", user_id);
  if (!st.step()) return std::nullopt;
  // session_id stays 0 because no session is involved.
  return read_user(st, 0);
}

// ---- Membership

std::optional<CompanyAccess> company_access(db::Connection& db, std::int64_t user_id,
                                            std::int64_t company_id) {
  // Checked on every company call; kept until anything is written.
  return db.memo<std::optional<CompanyAccess>>(
      "access:" + std::to_string(user_id) + ":" + std::to_string(company_id),
      [&]() -> std::optional<CompanyAccess> {
        // The role join also matches on company, so a role from another company produces nulls,
        // just as a missing role does.
        auto st = db.query(
            "SELECT m.is_owner, m.is_suspended, m.role_id, r.name, r.permissions"
            " FROM memberships m LEFT JOIN roles r ON r.id = m.role_id AND r.company_id = "
            "m.company_id"
            " WHERE m.company_id = ? AND m.user_id = ?",
            company_id, user_id);
        if (!st.step()) return std::nullopt;
        CompanyAccess a;
        a.company_id = company_id;
        a.is_owner = st.boolean(0);
        a.is_suspended = st.boolean(1);
        // The test looks at r.name, not m.role_id. A role_id that does not resolve in this company
        // therefore leaves role_id unset and permissions empty.
        if (!st.is_null(3)) {
          a.role_id = st.i64(2);
          a.role_name = st.text(3);
          // Writes empty the memo; parse each stored map still only once per thread.
          thread_local std::unordered_map<std::string, Permissions> parsed;
          std::string text = st.text(4);
          auto it = parsed.find(text);
          if (it == parsed.end()) {
            // The whole cache is dropped past 1024 entries, which bounds each thread's memory.
            if (parsed.size() > 1024) parsed.clear();
            // Passing false means bad JSON gives a discarded value instead of an exception.
            // parse_permissions turns that into an empty map.
            it = parsed.emplace(text, parse_permissions(json::parse(text, nullptr, false))).first;
          }
          a.permissions = it->second;
        }
        return a;
      });
}

std::vector<std::int64_t> active_company_ids(db::Connection& db, std::int64_t user_id) {
  std::vector<std::int64_t> ids;
  // ORDER BY gives callers a stable order of company ids.
  auto st = db.query(
      "SELECT company_id FROM memberships WHERE user_id = ? AND is_suspended = 0 ORDER BY "
      "company_id",
      user_id);
  while (st.step()) ids.push_back(st.i64(0));
  return ids;
}

bool is_active_member(db::Connection& db, std::int64_t user_id, std::int64_t company_id) {
  auto st = db.query(
      "SELECT 1 FROM memberships WHERE user_id = ? AND company_id = ? AND is_suspended = 0",
      user_id, company_id);
  return st.step();
}

// ---- User object

static json user_json_uncached(db::Connection& db, std::int64_t user_id);

json user_json(db::Connection& db, const CurrentUser& user) {
  // Only user.id is used; the memo key is per user, not per session.
  return db.memo<json>("user-json:" + std::to_string(user.id),
                       [&] { return user_json_uncached(db, user.id); });
}

json user_json_uncached(db::Connection& db, std::int64_t user_id) {
  auto st = db.query(
      "SELECT id, first_name, last_name, email, login, avatar_url, must_change_password,"
      " is_platform_operator, language, theme, phone_code, phone, country, timezone, "
      "default_currency"
      " FROM users WHERE id = ?",
      user_id);
  // An unknown id gives an empty object rather than an error.
  if (!st.step()) return json::object();
  auto opt = [&](int col) -> json {
    // Nullable columns become JSON null. first_name, last_name, language and theme are read as
    // plain text.
    if (st.is_null(col)) return nullptr;
    return st.text(col);
  };
  return {{"id", st.i64(0)},
          {"first_name", st.text(1)},
          {"last_name", st.text(2)},
          {"email", opt(3)},
          {"login", opt(4)},
          {"avatar_url", opt(5)},
          {"must_change_password", st.boolean(6)},
          {"is_platform_operator", st.boolean(7)},
          {"language", st.text(8)},
          {"theme", st.text(9)},
          {"phone_code", opt(10)},
          {"phone", opt(11)},
          {"country", opt(12)},
          {"timezone", opt(13)},
          {"default_currency", opt(14)}};
}

// ---- Password rules

namespace {

// Decodes UTF-8; invalid bytes come out as U+FFFD, which is neither case.
std::vector<char32_t> decode_utf8(std::string_view s) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte sets the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. Continuation bytes and other lead bytes give 0. For example, 0xC3 >> 5 is
    // 6, so the length is 2.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A bad lead byte or a sequence cut off at the end yields one U+FFFD and moves ahead a single
    // byte.
    if (len == 0 || i + len > s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // Each following byte adds its low six bits. For example, 0xC3 0xA9 gives (0x03 << 6) | 0x29 =
    // 0xE9, which is é.
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += len;
  }
  return out;
}

locale_t utf8_locale() {
  // Created once. If "C.UTF-8" is unavailable, newlocale returns 0 and has_lower_upper falls back
  // to ASCII letters.
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

bool has_lower_upper(std::string_view utf8) {
  bool lower = false, upper = false;
  locale_t loc = utf8_locale();
  for (char32_t cp : decode_utf8(utf8)) {
    wint_t w = static_cast<wint_t>(cp);
    if (loc) {
      // With the locale, letters beyond ASCII count too: "éA1" has é as its lower case letter.
      lower = lower || iswlower_l(w, loc);
      upper = upper || iswupper_l(w, loc);
    } else {
      lower = lower || (cp >= 'a' && cp <= 'z');
      upper = upper || (cp >= 'A' && cp <= 'Z');
    }
  }
  return lower && upper;
}

bool has_surrounding_space(std::string_view password) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  // Only space, tab, CR and LF count as blank. An empty password is never reported here.
  return !password.empty() && (blank(password.front()) || blank(password.back()));
}

void check_new_password(http::FieldErrors& errors, const std::string& field,
                        const std::string& password) {
  if (password.empty()) {
    errors.add(field, "password-is-required");
    return;
  }
  // Length is counted in code points, not bytes: "é" is two bytes but one character, and each
  // invalid byte counts as one.
  auto length = decode_utf8(password).size();
  if (length > 255) {
    errors.add(field, "password-exceeds-maximum-length");
    // An over-long password gets only this code. Below that limit, every failing rule adds its own
    // code, so "abc" gets the length, case and digit codes together.
    return;
  }
  if (length < 8) errors.add(field, "password-must-be-at-least-8-characters");
  if (has_surrounding_space(password))
    errors.add(field, "password-must-not-start-or-end-with-a-space");
  if (!has_lower_upper(password)) errors.add(field, "password-must-contain-upper-and-lower-case");
  // Only ASCII digits satisfy this rule.
  if (password.find_first_of("0123456789") == std::string::npos)
    errors.add(field, "password-must-contain-a-number");
}

}  // namespace kelvane::auth
