// Link invitations: a workshop invites its supplier's own account, or a supplier's hub
// invites a client. Codes are random, expire after 30 days and are used once.
#include "core/auth/auth.hpp"
#include "core/http/field_reader.hpp"
#include "core/http/list_query.hpp"
#include "core/mail/outbox.hpp"
#include "suppliers.hpp"

namespace kelvane::suppliers {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

// Thirty days in seconds (2,592,000); create adds it to the creation time to set expires_at, and
// resend leaves it unchanged.
constexpr std::int64_t kValidSeconds = 30 * 86400;

// Ten characters without look-alikes (no 0/O, 1/I).
std::string new_code() {
  // The alphabet holds exactly 32 characters, so a byte taken modulo 32 maps eight byte values
  // onto each character and every character is equally likely.
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  const auto hex = auth::random_token();
  std::string code;
  // Each of the ten characters uses two hex digits of the token, so the first 20 digits are read;
  // for example "a7" is 167, and 167 % 32 = 7 picks 'H'.
  for (std::size_t i = 0; i < 10; ++i)
    code += kAlphabet[std::stoi(hex.substr(i * 2, 2), nullptr, 16) % 32];
  return code;
}

// Keeps only letters and digits and uppercases them, so a code typed as "abcd-efgh 23" becomes
// "ABCDEFGH23" and can match the stored form; look-alike characters are not remapped.
std::string normalise(std::string code) {
  std::string out;
  for (char c : code) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// Shared row query: ?1 must be bound to the current time so a pending invitation already past
// expires_at reads as 'expired' without the table changing; callers append their own WHERE
// starting at ?2. The column order is what row_json reads by index, and the LEFT JOIN keeps
// invitations without a supplier.
const char* kSelect =
    "SELECT i.id, i.code, i.email, i.message, CASE WHEN i.status = 'pending' AND i.expires_at < "
    "?1 THEN 'expired' ELSE i.status END, i.initiated_by, i.created_at, i.expires_at, "
    "i.supplier_id, s.name, i.company_id, c.name, i.responded_at FROM supplier_link_invitations i "
    "LEFT JOIN suppliers s ON s.id = i.supplier_id JOIN companies c ON c.id = i.company_id ";

// Turns one kSelect row into JSON; with_code false leaves the code out, which is how a lookup by
// code avoids echoing it back. The subject is the supplier's name for client-initiated
// invitations, otherwise the inviting company's name.
json row_json(const db::Stmt& st, bool with_code) {
  auto opt = [&](int i) { return st.is_null(i) ? json(nullptr) : json(st.text(i)); };
  const auto initiated = st.text(5);
  return {
      {"id", st.i64(0)},
      {"code", with_code ? json(st.text(1)) : json(nullptr)},
      {"email", opt(2)},
      {"message", opt(3)},
      {"status", st.text(4)},
      {"initiated_by", initiated},
      {"subject", initiated == "client" ? opt(9) : json(st.text(11))},
      {"supplier", st.is_null(8) ? json(nullptr) : json{{"id", st.i64(8)}, {"name", st.text(9)}}},
      {"company", {{"id", st.i64(10)}, {"name", st.text(11)}}},
      {"created_at", db::iso_time(st.i64(6))},
      {"expires_at", db::iso_time(st.i64(7))},
      {"responded_at", time_json(st.opt_i64(12))}};
}

// Builds a plain-text message naming the current company and the supplier, with a link and the
// bare code, and queues it through the caller's connection with the code attached. Without a
// public_url the link is built from the request's Host header over http; a missing company row
// leaves the name empty.
void mail_invitation(Context& ctx, const std::string& email, const std::string& code,
                     const std::string& supplier, const std::string& message) {
  auto st = ctx.db().query("SELECT name FROM companies WHERE id = ?", ctx.company_id());
  const auto company = st.step() ? st.text(0) : "";
  std::string base = ctx.app.settings.public_url;
  if (base.empty()) base = "http://" + ctx.req.header("host");
  std::string body = "Dzień dobry,\n\n" + company +
                     " zaprasza do połączenia kont w Kelvane jako dostawca (" + supplier + ").\n\n";
  if (!message.empty()) body += message + "\n\n";
  body += "Zaproszenie: " + base + "/link-invitation/" + code + "\nKod: " + code +
          "\nZaproszenie jest ważne 30 dni.\n";
  mail::enqueue(ctx.db(), {email,
                           "Zaproszenie do połączenia kont — " + company,
                           body,
                           "supplier-link-invitation",
                           {{"code", code}}});
}

// Lists the invitations this company sent to its suppliers (initiated_by 'client'), codes
// included, newest first by default, with an optional status filter.
Response list(Context& ctx) {
  http::ListSpec spec;
  spec.sort_columns = {{"created_at", "i.created_at"}, {"id", "i.id"}};
  spec.default_sort = "created_at";
  spec.default_dir = "desc";
  spec.search_param = "";
  spec.filters = {{"status",
                   {"i.status",
                    http::ListSpec::FilterType::text,
                    {"pending", "accepted", "rejected", "cancelled", "expired"}}}};
  const auto q = http::parse_list_query(ctx.req, spec);
  auto& conn = ctx.db();
  // Bound order matters: ?1 is now and ?2 the company, then the filter values that q.where refers
  // to, then limit and offset for the two trailing placeholders.
  std::vector<db::Value> values{db::Value::of(db::now()), db::Value::of(ctx.company_id())};
  for (const auto& v : q.values) values.push_back(v);
  const std::string where = "WHERE i.company_id = ?2 AND i.initiated_by = 'client'" + q.where;
  // The count needs no time, but the trailing "?1 IS NOT NULL" keeps ?1 in the statement so the
  // same values vector binds as for the page query; with a bound time the clause is always true.
  auto count = conn.query_values(
      "SELECT count(*) FROM supplier_link_invitations i " + where + " AND ?1 IS NOT NULL", values);
  count.step();
  const auto total = count.i64(0);
  values.push_back(db::Value::of(static_cast<std::int64_t>(q.limit)));
  values.push_back(db::Value::of(q.offset()));
  json rows = json::array();
  // Ties in the chosen sort column are broken by id descending so rows keep one order across
  // pages.
  auto st = conn.query_values(
      std::string(kSelect) + where + " ORDER BY " + q.order_by + ", i.id DESC LIMIT ? OFFSET ?",
      values);
  while (st.step()) rows.push_back(row_json(st, true));
  return Response::json(http::paged(std::move(rows), total, q));
}

// Reads one invitation by id for the reply of create; it expects the row to exist and does not
// check the result of step.
json load(db::Connection& conn, std::int64_t id) {
  auto st = conn.query(std::string(kSelect) + "WHERE i.id = ?2", db::now(), id);
  st.step();
  return row_json(st, true);
}

// Field errors are collected and thrown before the transaction starts; email and message are both
// optional. Inside the transaction the supplier must belong to this company and must not be linked
// to an account yet.
Response create(Context& ctx) {
  const auto supplier_id = ctx.id_param("supplierId", "supplier-not-found");
  const auto body = ctx.body();
  http::FieldReader r(body, "link-invitation");
  const auto email = r.email("email", 255);
  const auto message = r.text("message", 2000);
  r.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  std::string name;
  {
    auto st =
        conn.query("SELECT name, linked_company_id FROM suppliers WHERE id = ? AND company_id = ?",
                   supplier_id, ctx.company_id());
    if (!st.step()) throw ApiError::not_found("supplier-not-found");
    if (!st.is_null(1)) throw ApiError(409, "supplier-already-linked");
    name = st.text(0);
  }
  {
    // Only a pending invitation not yet past expires_at blocks a new one; >= here is the
    // complement of the < kSelect uses to report 'expired', so an expired one never blocks.
    auto st = conn.query(
        "SELECT 1 FROM supplier_link_invitations WHERE supplier_id = ? AND status = 'pending' AND "
        "expires_at >= ?",
        supplier_id, db::now());
    if (st.step()) throw ApiError(409, "invitation-already-pending");
  }
  const auto code = new_code();
  const auto now = db::now();
  // The invitation is stored as client-initiated with expiry now + kValidSeconds; mail goes out
  // only when an email was given, otherwise the code is available through the list and this reply.
  conn.exec(
      "INSERT INTO supplier_link_invitations (company_id, supplier_id, code, email, message, "
      "initiated_by, created_by, created_at, expires_at) VALUES (?, ?, ?, ?, ?, 'client', ?, ?, ?)",
      ctx.company_id(), supplier_id, code, email, message, ctx.user_id(), now, now + kValidSeconds);
  const auto id = conn.last_insert_id();
  if (email) mail_invitation(ctx, *email, code, name, message.value_or(""));
  add_event(conn, ctx.company_id(), "link_requested", std::nullopt, supplier_id,
            {{"email", email ? json(*email) : json(nullptr)}});
  // Loading before commit reads the row inside the same transaction, so the 201 body carries the
  // computed status and the joined names.
  auto out = load(conn, id);
  tx.commit();
  return Response::json(out, 201);
}

// The pending invitation of another company behind `token_or_code`.
json resolve_code(Context& ctx, const json& body) {
  // Guessing codes is slowed down per company.
  if (!ctx.app.limiter.hit("link-invitation:" + std::to_string(ctx.company_id()), 30, 600,
                           db::now()))
    throw ApiError(429, "too-many-requests");
  // The body is read only after the limiter has let the call through; a code that is not ten
  // characters long after normalising is rejected as not found without a query.
  http::FieldReader r(body, "link-invitation");
  const auto raw = r.text("token_or_code", 100);
  r.throw_if_any();
  const auto code = normalise(raw.value_or(""));
  if (code.size() != 10) throw ApiError::not_found("invitation-not-found");
  // Binding now as ?1 makes expired and answered invitations come back with a non-pending status,
  // and every one of them answers 404 exactly like an unknown code.
  auto st = ctx.db().query(std::string(kSelect) + "WHERE i.code = ?2", db::now(), code);
  if (!st.step()) throw ApiError::not_found("invitation-not-found");
  auto inv = row_json(st, false);
  if (inv["status"] != "pending") throw ApiError::not_found("invitation-not-found");
  // An invitation cannot be used by the company that sent it: 422.
  if (inv["company"]["id"] == ctx.company_id()) throw ApiError(422, "cannot-link-own-company");
  return inv;
}

// Checks a module/action right on ctx.company; it runs after the invitation is known, because
// which right applies depends on initiated_by.
void require(Context& ctx, const char* module, const char* action) {
  if (!auth::has_permission(*ctx.company, module, action)) throw ApiError::forbidden("forbidden");
}

// Lets any member look an invitation up by code, without the code in the reply, before accepting
// or rejecting it.
Response resolve(Context& ctx) {
  return Response::json(resolve_code(ctx, ctx.body()));
}

// The code is resolved inside the transaction, so the checks and updates that follow see one
// state; whichever branch runs, the final update marks the invitation accepted by this company.
Response accept(Context& ctx) {
  const auto body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto inv = resolve_code(ctx, body);
  const auto inviting = inv["company"]["id"].get<std::int64_t>();
  const auto me = ctx.company_id();
  if (inv["initiated_by"] == "client") {
    // This company becomes the supplier of the inviting workshop.
    require(ctx, "supplier_hub", "edit");
    const auto supplier_id = inv["supplier"]["id"].get<std::int64_t>();
    // The inviting workshop may not have another supplier row already linked to this company, and
    // the invited row itself must still be unlinked; either conflict answers 409.
    auto st = conn.query(
        "SELECT 1 FROM suppliers WHERE company_id = ? AND linked_company_id = ? AND id <> ?",
        inviting, me, supplier_id);
    if (st.step()) throw ApiError(409, "company-already-linked");
    auto linked = conn.query("SELECT linked_company_id FROM suppliers WHERE id = ?", supplier_id);
    if (linked.step() && !linked.is_null(0)) throw ApiError(409, "supplier-already-linked");
    // Linking sets the workshop's supplier row to point at this company; the event is logged under
    // the inviting company.
    conn.exec("UPDATE suppliers SET linked_company_id = ?, updated_at = ? WHERE id = ?", me,
              db::now(), supplier_id);
    add_event(conn, inviting, "link_accepted", std::nullopt, supplier_id);
  } else {
    // A supplier's hub invited this company as its client.
    http::FieldReader r(body, "link-invitation");
    // The body chooses how this company records the inviter: supplier_id links one of its existing
    // suppliers and wins when both are given, create_from_company builds a new supplier from the
    // inviter's company data, and neither ends in a field error.
    const auto supplier_id = r.id("supplier_id");
    const auto create = r.flag("create_from_company").value_or(false);
    r.throw_if_any();
    // This company must not already have a supplier row linked to the inviting company.
    auto st = conn.query("SELECT 1 FROM suppliers WHERE company_id = ? AND linked_company_id = ?",
                         me, inviting);
    if (st.step()) throw ApiError(409, "company-already-linked");
    std::int64_t target = 0;
    if (supplier_id) {
      // Each path checks its own right: edit to link an existing row, create to add a new one.
      require(ctx, "suppliers", "edit");
      auto s = conn.query("SELECT linked_company_id FROM suppliers WHERE id = ? AND company_id = ?",
                          *supplier_id, me);
      if (!s.step()) throw ApiError::field("supplier_id", "supplier-not-found");
      if (!s.is_null(0)) throw ApiError(409, "supplier-already-linked");
      target = *supplier_id;
    } else if (create) {
      require(ctx, "suppliers", "create");
      // Street and number are joined with one space and trimmed, so a company with neither gives
      // '' which nullif stores as NULL; search_text is the lowercased name.
      auto c = conn.query(
          "SELECT name, vat_id, trim(coalesce(street, '') || ' ' || coalesce(number, '')), "
          "postal_code, city, country FROM companies WHERE id = ?",
          inviting);
      c.step();
      const auto now = db::now();
      conn.exec(
          "INSERT INTO suppliers (company_id, name, vat_id, address, postal_code, city, country, "
          "search_text, created_by, created_at, updated_at) VALUES (?, ?, ?, nullif(?, ''), ?, "
          "?, ?, lower(?), ?, ?, ?)",
          me, c.text(0), c.opt_text(1), c.text(2), c.opt_text(3), c.opt_text(4), c.opt_text(5),
          c.text(0), ctx.user_id(), now, now);
      target = conn.last_insert_id();
    } else {
      throw ApiError::field("supplier_id", "supplier-id-or-create-from-company-required");
    }
    // Both paths end by pointing the chosen supplier row of this company at the inviting company,
    // with the event logged for this company.
    conn.exec("UPDATE suppliers SET linked_company_id = ?, updated_at = ? WHERE id = ?", inviting,
              db::now(), target);
    add_event(conn, me, "link_accepted", std::nullopt, target);
  }
  conn.exec(
      "UPDATE supplier_link_invitations SET status = 'accepted', responder_company_id = ?, "
      "responded_at = ? WHERE id = ?",
      me, db::now(), inv["id"].get<std::int64_t>());
  tx.commit();
  return Response::json({{"success", true}, {"initiated_by", inv["initiated_by"]}});
}

// Rejecting needs edit on the side that would have changed: supplier_hub when this company was
// invited as a supplier, suppliers otherwise. Only a client-initiated rejection is logged, under
// the inviting workshop and its supplier row.
Response reject(Context& ctx) {
  const auto body = ctx.body();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto inv = resolve_code(ctx, body);
  require(ctx, inv["initiated_by"] == "client" ? "supplier_hub" : "suppliers", "edit");
  conn.exec(
      "UPDATE supplier_link_invitations SET status = 'rejected', responder_company_id = ?, "
      "responded_at = ? WHERE id = ?",
      ctx.company_id(), db::now(), inv["id"].get<std::int64_t>());
  if (inv["initiated_by"] == "client")
    add_event(conn, inv["company"]["id"], "link_rejected", std::nullopt,
              inv["supplier"]["id"].get<std::int64_t>());
  tx.commit();
  return Response::json({{"success", true}});
}

// A pending invitation this company sent.
json own_pending(Context& ctx, std::int64_t id) {
  // ?3 limits the lookup to invitations this company created, so another company's id reads as not
  // found; one that is accepted, rejected, cancelled or past expiry answers 409.
  auto st = ctx.db().query(std::string(kSelect) + "WHERE i.id = ?2 AND i.company_id = ?3",
                           db::now(), id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("invitation-not-found");
  auto inv = row_json(st, true);
  if (inv["status"] != "pending") throw ApiError(409, "invitation-not-pending");
  return inv;
}

Response cancel(Context& ctx) {
  const auto id = ctx.id_param("invitationId", "invitation-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  // own_pending is called only for its checks; the update then marks the invitation cancelled
  // without setting responded_at.
  own_pending(ctx, id);
  conn.exec("UPDATE supplier_link_invitations SET status = 'cancelled' WHERE id = ?", id);
  tx.commit();
  return Response::json({{"success", true}});
}

Response resend(Context& ctx) {
  const auto id = ctx.id_param("invitationId", "invitation-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto inv = own_pending(ctx, id);
  // Resending reuses the stored code and expiry; an invitation without an email cannot be resent,
  // and the limiter key is per invitation, called with 5 and 3600.
  if (!inv["email"].is_string()) throw ApiError(409, "invitation-has-no-email");
  if (!ctx.app.limiter.hit("link-invitation-resend:" + std::to_string(id), 5, 3600, db::now()))
    throw ApiError(429, "too-many-requests");
  // For an invitation without a supplier the supplier name in the mail is empty.
  mail_invitation(ctx, inv["email"], inv["code"],
                  inv["supplier"].is_object() ? inv["supplier"]["name"].get<std::string>() : "",
                  inv["message"].is_string() ? inv["message"].get<std::string>() : "");
  tx.commit();
  return Response::json({{"success", true}});
}

}  // namespace

// Route guards decide the first check: suppliers view for the list and suppliers edit for
// creating, cancelling and resending.
void install_invitation_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/suppliers/link-invitations";
  r.get(base, company("suppliers", "view"), list);
  r.post("companies/suppliers/{supplierId}/link-invitations", company("suppliers", "edit"), create);
  // Any member may look an invitation up; accepting and rejecting check the rights of the
  // side the invitation concerns.
  r.post(base + "/resolve", http::guard::member(), resolve);
  r.post(base + "/accept", http::guard::member(), accept);
  r.post(base + "/reject", http::guard::member(), reject);
  r.patch(base + "/{invitationId}/cancel", company("suppliers", "edit"), cancel);
  r.patch(base + "/{invitationId}/resend", company("suppliers", "edit"), resend);
}

}  // namespace kelvane::suppliers
