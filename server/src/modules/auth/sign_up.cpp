// Invitation sign-up (a new account, or the activation of one the company
// created) and the sign-up form's address check.
#include "core/auth/auth.hpp"
#include "core/text/email.hpp"
#include "modules/auth/flows.hpp"

namespace kelvane::modules::auth_routes {
namespace {

// One invitation row joined with its company's name. user_id is set when the invitation activates
// an existing account. A null role_id means the company's default role is used. accepted comes
// from accepted_at being non-null.
struct Invitation {
  std::int64_t id, company_id;
  std::string email, first_name, last_name, language, company_name;
  std::optional<std::int64_t> role_id, user_id;
  std::int64_t expires_at;
  bool accepted;
};

// Codes that are empty or longer than 128 bytes are rejected without a query. The lookup is by the
// SHA-256 hex of the code, not the code itself.
std::optional<Invitation> find_invitation(db::Connection& db, const std::string& code) {
  if (code.empty() || code.size() > 128) return std::nullopt;
  auto st = db.query(
      "SELECT i.id, i.company_id, i.email, i.first_name, i.last_name, i.language, c.name, "
      "i.role_id,"
      " i.user_id, i.expires_at, i.accepted_at IS NOT NULL FROM invitations i"
      " JOIN companies c ON c.id = i.company_id WHERE i.token_hash = ?",
      auth::sha256_hex(code));
  if (!st.step()) return std::nullopt;
  // The values are positional and must follow the SELECT's column order exactly.
  return Invitation{st.i64(0),  st.i64(1),     st.text(2),    st.text(3), st.text(4),    st.text(5),
                    st.text(6), st.opt_i64(7), st.opt_i64(8), st.i64(9),  st.boolean(10)};
}

// Invitation codes are long random values; still, guessing is throttled per address.
void throttle_code_guess(Context& ctx) {
  // Allows 60 lookups per client address per 900-second window (15 × 60). The invitation info page
  // and the sign-up form share this count.
  if (!ctx.app.limiter.hit("invite-ip:" + ip_of(ctx), 60, kAttemptWindow, db::now()))
    too_many("token");
}

// The order of the checks decides the answer: unknown gives 404, already accepted gives 409,
// expired gives 410. An expires_at equal to now already counts as expired.
Response invitation_info(Context& ctx) {
  throttle_code_guess(ctx);
  auto inv = find_invitation(ctx.db(), ctx.param("code"));
  if (!inv) throw ApiError(404, "invalid-token");
  if (inv->accepted) throw ApiError(409, "invitation-already-accepted");
  if (inv->expires_at <= db::now()) throw ApiError(410, "token-expired");
  return Response::json({{"email", inv->email},
                         {"company_name", inv->company_name},
                         {"language", inv->language},
                         {"requires_activation", inv->user_id.has_value()},
                         {"first_name", inv->first_name},
                         {"last_name", inv->last_name}});
}

// The prefix builds the error codes, e.g. "first-name" becomes "first-name-is-required" or
// "first-name-exceeds-maximum-length".
void check_name(FieldErrors& e, const std::string& field, const std::string& value,
                const std::string& prefix) {
  if (value.empty())
    e.add(field, prefix + "-is-required");
  else if (http::utf8_length(value) > 255)
    e.add(field, prefix + "-exceeds-maximum-length");
}

Response register_user(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string token = http::trim(http::get_string(body, "token", e));
  std::string email = http::trim(http::get_string(body, "email", e));
  std::string first = http::trim(http::get_string(body, "first_name", e));
  std::string last = http::trim(http::get_string(body, "last_name", e));
  std::string password = http::get_string(body, "password", e);
  std::string confirmation = http::get_string(body, "password_confirmation", e);
  check_name(e, "first_name", first, "first-name");
  check_name(e, "last_name", last, "last-name");
  // The e-mail is optional here and is validated only when sent. The invitation's address is what
  // counts later.
  if (!email.empty() && http::utf8_length(email) > 255)
    e.add("email", "email-exceeds-maximum-length");
  else if (!email.empty() && !text::is_valid_email(email))
    e.add("email", "invalid-email-format");
  check_password_pair(e, password, confirmation, "password-confirmation-does-not-match");
  // An empty token gets the same code as an unknown one.
  if (token.empty()) e.add("token", "invalid-token");
  e.throw_if_any();

  // Throttled only after the form passes validation, so malformed submissions do not use up the
  // address's 60 lookups.
  throttle_code_guess(ctx);
  auto& db = ctx.db();
  std::string hash = auth::hash_password(password);  // slow; outside the write lock
  // The invitation is read again inside the transaction that marks it accepted and opens the
  // session.
  db::Transaction tx(db);
  auto inv = find_invitation(db, token);
  if (!inv) throw ApiError::field("token", "invalid-token");
  if (inv->accepted) throw ApiError::field("token", "invitation-already-accepted");
  if (inv->expires_at <= db::now()) throw ApiError::field("token", "token-expired");
  // The account is the invited address, whatever the form sent.
  if (!email.empty() && http::to_lower(email) != http::to_lower(inv->email)) {
    throw ApiError::field("email", "email-must-match-invitation");
  }
  auto now = db::now();
  std::int64_t user_id = 0;
  // Activation: the existing account gets the password and names. Its e-mail and language are left
  // as they are.
  if (inv->user_id) {
    user_id = *inv->user_id;
    db.exec(
        "UPDATE users SET password_hash = ?, first_name = ?, last_name = ?, updated_at = ? WHERE "
        "id = ?",
        hash, first, last, now, user_id);
  } else {
    // For a new account, an address already present fails. It gives user-already-join if that user
    // is already in the company, else email-already-taken.
    auto st = db.query("SELECT id FROM users WHERE email = ?", inv->email);
    if (st.step()) {
      std::int64_t existing = st.i64(0);
      auto m = db.query("SELECT 1 FROM memberships WHERE company_id = ? AND user_id = ?",
                        inv->company_id, existing);
      if (m.step()) throw ApiError::field("token", "user-already-join");
      throw ApiError::field("email", "email-already-taken");
    }
    db.exec(
        "INSERT INTO users (email, password_hash, first_name, last_name, language, created_at, "
        "updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?)",
        http::to_lower(inv->email), hash, first, last, inv->language, now, now);
    user_id = db.last_insert_id();
  }
  // Falls back to the company's default role. With no default role, the membership is inserted
  // with a null role.
  std::optional<std::int64_t> role_id = inv->role_id;
  if (!role_id) {
    auto st = db.query("SELECT id FROM roles WHERE company_id = ? AND is_default = 1 LIMIT 1",
                       inv->company_id);
    if (st.step()) role_id = st.i64(0);
  }
  // DO NOTHING keeps a membership that already exists, e.g. for an activated account the company
  // had already added.
  db.exec(
      "INSERT INTO memberships (company_id, user_id, role_id, is_owner, joined_at) VALUES (?, ?, "
      "?, 0, ?)"
      " ON CONFLICT (company_id, user_id) DO NOTHING",
      inv->company_id, user_id, role_id, now);
  // Marks the invitation accepted, so any later use fails with invitation-already-accepted.
  db.exec("UPDATE invitations SET accepted_at = ? WHERE id = ?", now, inv->id);
  // Opens the session in the same transaction and records the invitation's company as the user's
  // last company.
  auto answer = sign_in_answer(ctx, user_id, inv->company_id);
  tx.commit();
  return Response::json(answer, 201);
}

// Reports an address as taken only when that account has a password. An account created by a
// company and not yet activated still answers available. It is limited to 60 checks per client
// address per 60 seconds.
Response check_email(Context& ctx) {
  auto body = ctx.body();
  FieldErrors e;
  std::string email = http::trim(http::get_string(body, "email", e));
  if (email.empty())
    e.add("email", "email-is-required");
  else if (http::utf8_length(email) > 255)
    e.add("email", "email-exceeds-maximum-length");
  else if (!text::is_valid_email(email))
    e.add("email", "invalid-email-format");
  e.throw_if_any();
  if (!ctx.app.limiter.hit("check-email-ip:" + ip_of(ctx), 60, 60, db::now())) too_many("email");
  auto st =
      ctx.db().query("SELECT 1 FROM users WHERE email = ? AND password_hash IS NOT NULL", email);
  if (st.step()) throw ApiError::field("email", "email-already-taken");
  return Response::json({{"available", true}});
}

}  // namespace

void install_sign_up_routes(App& app) {
  auto& r = app.router;
  r.get("auth/register/{code}", guard::open(), invitation_info);
  r.post("auth/register", guard::open(), register_user);
  r.post("auth/check-email", guard::open(), check_email);
}

}  // namespace kelvane::modules::auth_routes
