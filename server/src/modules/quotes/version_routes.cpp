// Versions: one version, and the wizard's save. A body without `quote_id` makes a new
// quote; with `quote_id` alone it adds a correction (a new version that becomes the
// active one, the previous ones kept); with `quote_version_id` as well it overwrites
// that version (edit).
#include "core/auth/auth.hpp"
#include "modules/customers/customers.hpp"
#include "quote_events.hpp"
#include "quote_store.hpp"
#include "quotes.hpp"

namespace kelvane::quotes {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

Response save(Context& ctx) {
  auto in = read_version(ctx.body());
  const bool editing = in.quote_version_id.has_value();
  // An edit names a version and must also name its quote; a version id on its own is refused.
  if (editing && !in.quote_id) throw ApiError::field("quote_id", "quote-not-found");
  // The route guard requires quotes/create, and overwriting an existing version also needs
  // quotes/edit.
  if (editing && !auth::has_permission(*ctx.company, "quotes", "edit"))
    throw ApiError::forbidden("no-module-permission");
  if (in.new_customer && !auth::has_permission(*ctx.company, "customers", "create"))
    throw ApiError::field("customer", "no-customer-create-permission");
  auto& conn = ctx.db();
  const auto company = ctx.company_id();
  db::Transaction tx(conn);
  // A picked customer takes priority over a typed one. Its snapshot is rebuilt from the stored
  // customer, replacing any snapshot in the body, and another company's customer is refused.
  if (in.customer_id) {
    auto snap = customer_snapshot(conn, company, *in.customer_id);
    if (!snap) throw ApiError::field("customer.customer_id", "customer-does-not-exist");
    in.customer_snapshot = *snap;
  } else if (in.new_customer) {
    // The typed customer is inserted in the same transaction, so a later failure rolls it back
    // too. Its new id is added to the snapshot the wizard sent.
    in.customer_id = customers::insert_customer(conn, company, *in.new_customer, ctx.user_id());
    in.customer_snapshot["customer_id"] = *in.customer_id;
  }
  const auto now = db::now();
  std::int64_t quote = 0, version = 0;
  std::string action;
  if (in.quote_id) {
    quote = *in.quote_id;
    check_quote(conn, company, quote);
    if (editing) {
      const auto v = load_version(conn, company, *in.quote_version_id);
      // load_version has already limited the version to the company; it must also belong to the
      // quote named in the body.
      if (v.quote_id != quote) throw ApiError::field("quote_version_id", "quote-version-not-found");
      if (v.converted_to_order_id) throw ApiError(422, "quote-already-converted");
      // Passing the version's own id and number makes save_version overwrite it in place, keeping
      // its number.
      version = save_version(conn, company, quote, v.id, v.version, in, ctx.user_id());
      action = "quote.updated";
    } else {
      // The next number is one above the highest stored: versions 1 and 3 give 4, and a quote with
      // no versions gives 1. The new version then becomes the active one.
      auto st = conn.query(
          "SELECT COALESCE(MAX(version), 0) FROM quote_versions WHERE quote_id = ?", quote);
      st.step();
      version = save_version(conn, company, quote, 0, st.i32(0) + 1, in, ctx.user_id());
      conn.exec("UPDATE quotes SET current_version_id = ? WHERE id = ?", version, quote);
      action = "quote.version-created";
    }
    // The quote row follows the customer of the latest save, which is null when the body named
    // none.
    conn.exec("UPDATE quotes SET customer_id = ? WHERE id = ?", in.customer_id, quote);
  } else {
    // New numbers always come from here; a number sent by the client is ignored.
    conn.exec(
        "INSERT INTO quotes (company_id, reference_number, customer_id, created_by, created_at,"
        " updated_at) VALUES (?, ?, ?, ?, ?, ?)",
        company, next_quote_number(conn, company, now), in.customer_id, ctx.user_id(), now, now);
    // A new quote always starts with version 1, which becomes its active version.
    quote = conn.last_insert_id();
    version = save_version(conn, company, quote, 0, 1, in, ctx.user_id());
    conn.exec("UPDATE quotes SET current_version_id = ? WHERE id = ?", version, quote);
    action = "quote.created";
  }
  refresh_quote(conn, quote);
  tx.commit();
  publish_quote_event(ctx, quote, action);
  auto out = version_json(conn, company, version);
  // Answers 200 for an edit and 201 when a quote or version was created.
  return Response::json(out, editing ? 200 : 201);
}

}  // namespace

void install_version_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  r.get("companies/quotes/versions/{versionId}", company("quotes", "view"), [](Context& ctx) {
    return Response::json(version_json(ctx.db(), ctx.company_id(),
                                       ctx.id_param("versionId", "quote-version-not-found")));
  });
  r.post("companies/quotes/versions/create", company("quotes", "create"), save);
}

}  // namespace kelvane::quotes
