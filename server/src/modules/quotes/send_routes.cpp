// Sending a version to the customer: the e-mail with the PDF goes to the outbox (and
// over SMTP when the server is configured for it); the version records its send time
// and moves to "sent" where the status machine allows it.
#include "core/http/validate.hpp"
#include "core/mail/attachments.hpp"
#include "core/mail/smtp.hpp"
#include "core/text/email.hpp"
#include "quote_events.hpp"
#include "quote_pdf.hpp"
#include "quote_rules.hpp"
#include "quote_store.hpp"
#include "quotes.hpp"

#include <iostream>

namespace kelvane::quotes {
namespace {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

// The minimum gap between two sends of the same version: 600 seconds, that is ten minutes.
constexpr std::int64_t kCooldownSeconds = 600;

Response send(Context& ctx) {
  const auto vid = ctx.id_param("versionId", "quote-version-not-found");
  const auto body = ctx.body();
  FieldErrors e;
  std::string email;
  // A missing key, null, or a string that is blank after trimming counts as absent. Any other
  // non-string type is a format error.
  if (!body.contains("email") || body["email"].is_null() ||
      (body["email"].is_string() && http::trim(body["email"].get<std::string>()).empty())) {
    e.add("email", "email-is-required");
  } else if (!body["email"].is_string()) {
    e.add("email", "invalid-email-format");
  } else {
    email = http::trim(body["email"].get<std::string>());
    // Length is counted in UTF-8 characters, not bytes, so "ł" counts as one.
    if (http::utf8_length(email) > 255)
      e.add("email", "email-exceeds-maximum-length");
    else if (!text::is_valid_email(email))
      e.add("email", "invalid-email-format");
  }
  std::string message;
  if (body.contains("message") && !body["message"].is_null()) {
    if (!body["message"].is_string())
      e.add("message", "message-must-be-a-string");
    else {
      message = http::trim(body["message"].get<std::string>());
      if (http::utf8_length(message) > 255) e.add("message", "message-exceeds-maximum-length");
    }
  }
  // All field errors are collected first and thrown together as one 422.
  e.throw_if_any();
  auto& conn = ctx.db();
  const auto company = ctx.company_id();
  db::Transaction tx(conn);
  const auto v = load_version(conn, company, vid);
  const auto now = db::now();
  // The client holds the same gap; this keeps a script from mailing a customer in a loop.
  if (v.sent_at && now - *v.sent_at < kCooldownSeconds) throw ApiError(429, "quote-recently-sent");
  const auto pdf = render_quote_pdf(ctx.app, conn, company, vid);
  const auto name = quote_pdf_name(conn, company, vid);
  const auto version = version_json(conn, company, vid);
  std::string company_name;
  {
    auto st = conn.query("SELECT name FROM companies WHERE id = ?", company);
    // If the company row is missing, the signature gets an empty name instead of failing.
    if (st.step()) company_name = st.text(0);
  }
  const auto number = version["reference_number"].get<std::string>();
  const auto title = version["title"].get<std::string>();
  // The subject is "Wycena <number>", with " — <title>" added only when the title is not empty.
  const auto subject = "Wycena " + number + (title.empty() ? "" : " — " + title);
  std::string text = "Dzień dobry,\n\nw załączniku przesyłamy wycenę " + number + ".\n";
  if (!message.empty()) text += "\n" + message + "\n";
  text += "\nZ poważaniem\n" + company_name + "\n";
  std::vector<mail::Attachment> files = {{name, "application/pdf", pdf}};
  // The mail is queued in the same transaction as the send time, so a rolled-back request leaves
  // no queued mail behind.
  const auto outbox_id = mail::enqueue_with_attachments(
      conn,
      {.to = email,
       .subject = subject,
       .body = text,
       .kind = "quote",
       .data = {{"quote_id", v.quote_id}, {"quote_version_id", vid}}},
      files);
  // sent_at is stamped even when the status does not change, because the cooldown check reads it.
  conn.exec("UPDATE quote_versions SET sent_at = ? WHERE id = ?", now, vid);
  // A version already sent or already decided keeps its status. Any other version moves to "sent"
  // only where the status machine allows it.
  if (v.status != "sent" && !is_decision(v.status) && transition_allowed(v.status, "sent"))
    set_version_status(conn, v, "sent");
  tx.commit();
  // SMTP runs after commit, so a slow or failing server cannot roll back the queued mail. A
  // failure is only logged, and the outbox row then keeps no sent_at.
  if (const auto& smtp = mail::smtp_settings(); smtp.enabled()) {
    const auto failure = mail::smtp_send(smtp, email, subject, text, files);
    if (failure.empty())
      conn.exec("UPDATE mail_outbox SET sent_at = ? WHERE id = ?", db::now(), outbox_id);
    else
      std::cerr << "quote mail " << outbox_id << " not delivered: " << failure << "\n";
  }
  publish_quote_event(ctx, v.quote_id, "quote.sent");
  return Response::json(version_json(conn, company, vid));
}

}  // namespace

void install_send_routes(App& app) {
  using http::guard::company;
  app.router.post("companies/quotes/versions/{versionId}/send", company("quotes", "edit"), send);
}

}  // namespace kelvane::quotes
