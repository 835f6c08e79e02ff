// Routes of the orders module. Every route is company-scoped by the router (membership
// and permission pair); every query filters by the company id as well, so another
// company's order answers 404.
#include "core/auth/auth.hpp"
#include "core/http/validate.hpp"
#include "core/live/channel_access.hpp"
#include "core/live/hub.hpp"
#include "core/live/publisher.hpp"
#include "modules/customers/customers.hpp"
#include "modules/stages/stages.hpp"
#include "money.hpp"
#include "order_routes.hpp"
#include "order_store.hpp"

namespace kelvane::orders {
namespace {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

// An id that is missing or malformed fails with "order-not-found", the same code as an order of
// another company.
std::int64_t order_id(Context& ctx) {
  return ctx.id_param("orderId", "order-not-found");
}

// Checks the order is the company's; answers its current stage and group.
struct OrderRef {
  std::int64_t id;
  std::string title, status;
  // Both optional because the columns may be NULL; an order without a group rejects every explicit
  // stage in check_stage_in_preset.
  std::optional<std::int64_t> preset, stage;
};

// One query filters by id and company together, so a foreign order and an absent one give the same
// 404.
OrderRef load_ref(Context& ctx) {
  const auto id = order_id(ctx);
  auto st = ctx.db().query(
      "SELECT title, status, stage_preset_id, current_stage_id FROM orders"
      " WHERE id = ? AND company_id = ?",
      id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("order-not-found");
  return {id, st.text(0), st.text(1), st.opt_i64(2), st.opt_i64(3)};
}

bool is_closed(const std::string& status) {
  return status == "completed" || status == "cancelled";
}

// The group stage must belong to the order's group.
void check_stage_in_preset(db::Connection& conn, std::int64_t company_id, std::int64_t stage_id,
                           std::optional<std::int64_t> preset) {
  // An unknown stage, an order with no group, and a stage from a different group all produce the
  // same field error on "stage_id".
  auto stage = stages::find_stage(conn, company_id, stage_id);
  if (!stage || !preset || stage->preset_id != *preset)
    throw ApiError::field("stage_id", "stage-not-in-order-preset");
}

// Creates the order in one transaction: optional replay by idempotency key, customer, group and
// first stage, numbered insert, rows and totals; events are sent after commit.
Response create(Context& ctx) {
  const auto in = read_order(ctx.body(), true);
  // Creating a customer inline needs the customers "create" permission in addition to the route's
  // orders permission.
  if (in.new_customer && !auth::has_permission(*ctx.company, "customers", "create"))
    throw ApiError::forbidden("no-module-permission");
  const auto key = http::trim(ctx.req.header("idempotency-key"));
  // The limit counts bytes, not characters; an empty key after trimming disables replay entirely.
  if (key.size() > 200) throw ApiError::bad_request("invalid-idempotency-key");
  auto& conn = ctx.db();
  // The key lookup runs inside the same transaction as the insert and the key record, so a key is
  // either stored together with its order or not at all.
  db::Transaction tx(conn);
  if (!key.empty()) {
    auto st = conn.query(
        "SELECT o.id, o.order_number FROM order_requests r JOIN orders o ON o.id = r.order_id"
        " WHERE r.company_id = ? AND r.idempotency_key = ?",
        ctx.company_id(), key);
    // A replay answers 200 with only id and number, not the full order body a first create returns
    // with 201, and publishes no events.
    if (st.step()) {
      // A retry after a lost answer: the order (and its customer) exist already.
      auto res = Response::json(
          {{"id", st.i64(0)}, {"order_number", st.text(1)}, {"replayed", true}}, 200);
      res.set_header("Idempotent-Replayed", "true");
      return res;
    }
  }
  const auto company = ctx.company_id();
  std::optional<std::int64_t> customer = in.customer_id.value;
  if (in.new_customer)
    customer = customers::insert_customer(conn, company, *in.new_customer, ctx.user_id());
  // A group sent by the client must exist in this company; otherwise the company's default group
  // is used, created by ensure_default_preset where needed.
  std::int64_t preset = 0;
  if (in.stage_preset_id.value) {
    if (!stages::preset_exists(conn, company, *in.stage_preset_id.value))
      throw ApiError::field("stage_preset_id", "preset-not-found");
    preset = *in.stage_preset_id.value;
  } else {
    preset = stages::ensure_default_preset(conn, company);
  }
  // Without an explicit stage the group's starting stage is used; if that yields none the order is
  // created with no current stage.
  std::optional<std::int64_t> stage = in.stage_id.value;
  if (stage)
    check_stage_in_preset(conn, company, *stage, preset);
  else
    stage = stages::starting_stage(conn, preset);
  const auto now = db::now();
  const auto number = next_order_number(conn, company, now);
  // A positive required advance makes the new order start as "awaiting_advance"; zero or absent
  // starts it "active".
  const auto required = in.required_advance.value.value_or(0);
  conn.exec(
      "INSERT INTO orders (company_id, order_number, title, status, priority, currency,"
      " payment_method, description, internal_notes, customer_notes, start_date, deadline,"
      " discount_bp, required_advance, stage_preset_id, created_by, created_at, updated_at)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      company, number, *in.title.value, required > 0 ? "awaiting_advance" : "active",
      in.priority.value.value_or("normal"), in.currency.value.value_or("PLN"),
      in.payment_method.value, in.description.value, in.internal_notes.value,
      in.customer_notes.value, in.start_date.value, in.deadline.value, in.discount_bp.value,
      required, preset, ctx.user_id(), now, now);
  const auto id = conn.last_insert_id();
  // Order matters: the customer snapshot and rows must exist before recompute totals them, and the
  // search text is rebuilt last from the final state; the first stage move passes no previous
  // stage.
  snapshot_customer(conn, company, id, customer);
  save_rows(conn, company, id, in);
  if (stage) move_to_stage(conn, company, id, std::nullopt, *stage, ctx.user_id());
  recompute(conn, id);
  refresh_search_text(conn, id);
  if (!key.empty())
    conn.exec(
        "INSERT INTO order_requests (company_id, idempotency_key, order_id, created_at)"
        " VALUES (?, ?, ?, ?)",
        company, key, id, now);
  tx.commit();
  // Events go out only after commit, so a subscriber reloading the order sees the stored data.
  publish_order_event(ctx, id, "order.created", *in.title.value);
  publish_order_event(ctx, id, "stage.initial", *in.title.value);
  auto body = order_json(conn, company, id);
  return Response::json(body, 201);
}

// Partial update: only the fields sent change; null or "" clears a field.
Response update(Context& ctx) {
  // Fields not present in the body leave their columns untouched; the rows are handled the same
  // way by save_rows.
  const auto in = read_order(ctx.body(), false);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto ref = load_ref(ctx);
  const auto company = ctx.company_id();
  // Writes only fields that were sent; a sent null or cleared value is written as NULL.
  auto set_text = [&](const char* column, const Field<std::string>& f) {
    if (f.present)
      conn.exec(std::string("UPDATE orders SET ") + column + " = ? WHERE id = ?", f.value, ref.id);
  };
  if (in.title.present) set_text("title", in.title);
  // Clearing priority, currency or required advance resets them to "normal", "PLN" and 0 instead
  // of NULL.
  if (in.priority.present)
    conn.exec("UPDATE orders SET priority = ? WHERE id = ?", in.priority.value.value_or("normal"),
              ref.id);
  if (in.currency.present)
    conn.exec("UPDATE orders SET currency = ? WHERE id = ?", in.currency.value.value_or("PLN"),
              ref.id);
  set_text("payment_method", in.payment_method);
  set_text("description", in.description);
  set_text("internal_notes", in.internal_notes);
  set_text("customer_notes", in.customer_notes);
  set_text("start_date", in.start_date);
  set_text("deadline", in.deadline);
  if (in.discount_bp.present)
    conn.exec("UPDATE orders SET discount_bp = ? WHERE id = ?", in.discount_bp.value, ref.id);
  if (in.required_advance.present)
    conn.exec("UPDATE orders SET required_advance = ? WHERE id = ?",
              in.required_advance.value.value_or(0), ref.id);
  // A new customer id copies that customer's data onto the order; null only unlinks customer_id,
  // leaving the copied fields as they were.
  if (in.customer_id.present) {
    if (in.customer_id.value)
      snapshot_customer(conn, company, ref.id, in.customer_id.value);
    else
      conn.exec("UPDATE orders SET customer_id = NULL WHERE id = ?", ref.id);
  }
  auto preset = ref.preset;
  bool stage_changed = false;
  // Only a different, non-null group is applied; sending null for the group is ignored. Without an
  // explicit stage the order jumps to the new group's starting stage, or keeps its stage if the
  // group has none.
  if (in.stage_preset_id.present && in.stage_preset_id.value &&
      in.stage_preset_id.value != ref.preset) {
    if (!stages::preset_exists(conn, company, *in.stage_preset_id.value))
      throw ApiError::field("stage_preset_id", "preset-not-found");
    preset = in.stage_preset_id.value;
    conn.exec("UPDATE orders SET stage_preset_id = ? WHERE id = ?", *preset, ref.id);
    if (!in.stage_id.value) {
      if (auto start = stages::starting_stage(conn, *preset)) {
        move_to_stage(conn, company, ref.id, ref.stage, *start, ctx.user_id());
        stage_changed = true;
      }
    }
  }
  // Checked against the group after any change above, so a stage sent together with a new group
  // must belong to that new group.
  if (in.stage_id.value && in.stage_id.value != ref.stage) {
    check_stage_in_preset(conn, company, *in.stage_id.value, preset);
    move_to_stage(conn, company, ref.id, ref.stage, *in.stage_id.value, ctx.user_id());
    stage_changed = true;
  }
  // Rows are saved before recompute so new items and costs count toward totals and payment status.
  save_rows(conn, company, ref.id, in);
  conn.exec("UPDATE orders SET updated_at = ? WHERE id = ?", db::now(), ref.id);
  recompute(conn, ref.id);
  refresh_search_text(conn, ref.id);
  tx.commit();
  // A cleared or unsent title falls back to the stored one for the event text.
  const auto title = in.title.value.value_or(ref.title);
  publish_order_event(ctx, ref.id, "order.updated", title);
  if (stage_changed) publish_order_event(ctx, ref.id, "stage.changed", title);
  return Response::json(order_json(conn, company, ref.id));
}

Response change_stage(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  const auto stage = http::get_int(body, "stage_id", e);
  // get_int records its own error for a malformed value; a missing one is reported only when no
  // other error exists for the field.
  if (!e.has("stage_id") && !stage) e.add("stage_id", "stage-id-required");
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto ref = load_ref(ctx);
  check_stage_in_preset(conn, ctx.company_id(), *stage, ref.preset);
  move_to_stage(conn, ctx.company_id(), ref.id, ref.stage, *stage, ctx.user_id());
  tx.commit();
  // move_to_stage does nothing for the current stage, and no event is published in that case
  // either.
  if (ref.stage != stage) publish_order_event(ctx, ref.id, "stage.changed", ref.title);
  return Response::json(order_json(conn, ctx.company_id(), ref.id));
}

// on_hold and back; closing and reopening by hand. An order waiting for its deposit
// starts through start-production only.
Response change_status(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  const auto status = http::get_string(body, "status", e);
  e.throw_if_any();
  // "awaiting_advance" is not accepted here; it is only set on create and left through
  // start-production.
  if (status != "active" && status != "on_hold" && status != "completed" && status != "cancelled")
    throw ApiError::field("status", "status-invalid");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto ref = load_ref(ctx);
  // Repeating the current status returns the order unchanged, with no write and no event.
  if (status == ref.status) return Response::json(order_json(conn, ctx.company_id(), ref.id));
  if (status == "active" && ref.status == "awaiting_advance")
    throw ApiError::field("status", "advance-required");
  if (status == "on_hold" && is_closed(ref.status)) throw ApiError::field("status", "order-closed");
  const auto now = db::now();
  // Completing or cancelling stamps completed_at; moving to active or on_hold clears it, so a
  // reopened order no longer carries a closing time.
  if (is_closed(status))
    conn.exec("UPDATE orders SET status = ?, completed_at = ?, updated_at = ? WHERE id = ?", status,
              now, now, ref.id);
  else
    conn.exec("UPDATE orders SET status = ?, completed_at = NULL, updated_at = ? WHERE id = ?",
              status, now, ref.id);
  tx.commit();
  publish_order_event(ctx, ref.id, "status.changed", ref.title);
  return Response::json(order_json(conn, ctx.company_id(), ref.id));
}

// Leaves "awaiting_advance" for "active"; without force the paid advance must reach the required
// one, e.g. advance 500 against required 1000 is refused with "advance-not-paid".
Response start_production(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  const bool force = http::get_bool(body, "force", false, e);
  e.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto ref = load_ref(ctx);
  if (ref.status != "awaiting_advance")
    throw ApiError::field("status", "order-not-awaiting-advance");
  auto st = conn.query("SELECT advance_amount, required_advance FROM orders WHERE id = ?", ref.id);
  // The row exists because load_ref found it within this transaction; advance_amount is the value
  // recompute last derived from payments.
  st.step();
  if (!force && st.i64(0) < st.i64(1)) throw ApiError::field("force", "advance-not-paid");
  conn.exec("UPDATE orders SET status = 'active', updated_at = ? WHERE id = ?", db::now(), ref.id);
  tx.commit();
  publish_order_event(ctx, ref.id, "status.changed", ref.title);
  return Response::json(order_json(conn, ctx.company_id(), ref.id));
}

Response add_payment(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  const auto type = http::get_string(body, "type", e);
  if (!e.has("type")) {
    if (type.empty())
      e.add("type", "type-required");
    else if (type != "payment" && type != "advance" && type != "refund")
      e.add("type", "type-invalid");
  }
  std::int64_t amount = 0;
  // Missing, null and empty-string amounts all count as absent; a parsed amount must be at least 1
  // and at most money::kMaxAmount.
  if (!body.contains("amount") || body["amount"].is_null() || body["amount"] == "") {
    e.add("amount", "amount-required");
  } else if (auto a = money::parse_fixed(body["amount"], 2); !a) {
    e.add("amount", "amount-invalid");
  } else if (*a < 1) {
    e.add("amount", "amount-min");
  } else if (*a > money::kMaxAmount) {
    e.add("amount", "amount-max");
  } else {
    amount = *a;
  }
  auto method = http::trim(http::get_string(body, "payment_method", e));
  if (http::utf8_length(method) > 100) e.add("payment_method", "method-too-long");
  // Only the first ten characters are kept before validation, so a full timestamp is accepted as
  // its date part.
  auto paid_at = http::trim(http::get_string(body, "paid_at", e)).substr(0, 10);
  if (!e.has("paid_at")) {
    if (paid_at.empty())
      e.add("paid_at", "date-required");
    else if (!is_valid_date(paid_at))
      e.add("paid_at", "invalid-date");
  }
  auto reference = http::trim(http::get_string(body, "reference", e));
  if (http::utf8_length(reference) > 255) e.add("reference", "reference-too-long");
  auto notes = http::trim(http::get_string(body, "notes", e));
  if (http::utf8_length(notes) > 2000) e.add("notes", "notes-too-long");
  e.throw_if_any();
  // Empty optional texts are stored as NULL rather than as empty strings.
  auto opt = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional(s); };
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto ref = load_ref(ctx);
  conn.exec(
      "INSERT INTO order_payments (company_id, order_id, type, amount, payment_method, paid_at,"
      " reference, notes, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      ctx.company_id(), ref.id, type, amount, opt(method), paid_at, opt(reference), opt(notes),
      ctx.user_id(), db::now());
  // recompute re-derives paid and remaining amounts from all payment rows, which can also start an
  // order whose advance now covers what is required.
  recompute(conn, ref.id);
  conn.exec("UPDATE orders SET updated_at = ? WHERE id = ?", db::now(), ref.id);
  tx.commit();
  publish_order_event(ctx, ref.id, "payment.added", ref.title);
  return Response::json(order_json(conn, ctx.company_id(), ref.id), 201);
}

// The user must be an active member of the company; adding someone already assigned updates role
// and notes instead of failing, still answering 201.
Response add_assignee(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  const auto user = http::get_int(body, "user_id", e);
  if (!e.has("user_id") && !user) e.add("user_id", "user-id-required");
  auto role = http::trim(http::get_string(body, "role", e));
  if (http::utf8_length(role) > 100) e.add("role", "role-too-long");
  auto notes = http::trim(http::get_string(body, "notes", e));
  if (http::utf8_length(notes) > 2000) e.add("notes", "notes-too-long");
  e.throw_if_any();
  auto opt = [](const std::string& s) { return s.empty() ? std::nullopt : std::optional(s); };
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto ref = load_ref(ctx);
  if (!auth::is_active_member(conn, *user, ctx.company_id()))
    throw ApiError::field("user_id", "user-not-found");
  conn.exec(
      "INSERT INTO order_assignees (company_id, order_id, user_id, role, notes, created_at)"
      " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (order_id, user_id) DO UPDATE SET"
      " role = excluded.role, notes = excluded.notes",
      ctx.company_id(), ref.id, *user, opt(role), opt(notes), db::now());
  tx.commit();
  publish_order_event(ctx, ref.id, "assignee.added", ref.title);
  return Response::json(order_json(conn, ctx.company_id(), ref.id), 201);
}

Response remove_assignee(Context& ctx) {
  const auto assignee = ctx.id_param("assigneeId", "assignee-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto ref = load_ref(ctx);
  // The delete is limited to the order that load_ref tied to the company, so an assignee of
  // another order or company deletes nothing and answers 404.
  if (conn.exec("DELETE FROM order_assignees WHERE id = ? AND order_id = ?", assignee, ref.id) == 0)
    throw ApiError::not_found("assignee-not-found");
  tx.commit();
  publish_order_event(ctx, ref.id, "assignee.removed", ref.title);
  return Response::empty(204);
}

// Lists every member of the company, sorted case-insensitively by last and first name, with the id
// breaking ties so the order stays stable.
Response assignable_users(Context& ctx) {
  json out = json::array();
  auto st = ctx.db().query(
      "SELECT u.id, u.first_name, u.last_name, u.email FROM memberships m"
      " JOIN users u ON u.id = m.user_id WHERE m.company_id = ?"
      " ORDER BY u.last_name COLLATE NOCASE, u.first_name COLLATE NOCASE, u.id",
      ctx.company_id());
  while (st.step())
    out.push_back({{"id", st.i64(0)},
                   {"first_name", st.text(1)},
                   {"last_name", st.text(2)},
                   {"email", st.text(3)}});
  return Response::json({{"results", out}});
}

}  // namespace

// Two messages per change: the company-wide channel gets the order id without the title, and the
// order's own channel gets the title.
void publish_order_event(Context& ctx, std::int64_t order_id, const std::string& action,
                         const std::string& title) {
  live::publish(ctx.app.hub, live::channels::company_production(ctx.company_id()),
                live::events::production_updated, {{"action", action}, {"order_id", order_id}});
  live::publish(ctx.app.hub, live::channels::order_production(order_id),
                live::events::production_updated, {{"action", action}, {"title", title}});
}

void install_routes(App& app) {
  // The order channel is readable by active members of the order's company.
  live::channel_access().set_resolver(
      live::ChannelKind::order_production,
      [](db::Connection& conn, std::int64_t user, std::int64_t order) {
        // An unknown order id resolves to false, so nobody can subscribe to its channel.
        auto st = conn.query("SELECT company_id FROM orders WHERE id = ?", order);
        return st.step() && auth::is_active_member(conn, user, st.i64(0));
      });
  // Prepares the indexes the list definition sorts by before any list request is served.
  http::ensure_sort_indexes(app.db.conn(), order_list_def());
  auto& r = app.router;
  using http::guard::company;
  r.get("companies/orders", company("orders", "view"),
        [](Context& ctx) { return http::run_list(ctx, order_list_def()); });
  r.post("companies/orders", company("orders", "create"), create);
  r.get("companies/orders/assignable-users", company("orders", "view"), assignable_users);
  r.get("companies/orders/{orderId}", company("orders", "view"), [](Context& ctx) {
    return Response::json(order_json(ctx.db(), ctx.company_id(), order_id(ctx)));
  });
  r.put("companies/orders/{orderId}", company("orders", "edit"), update);
  r.patch("companies/orders/{orderId}/stage", company("orders", "edit"), change_stage);
  r.patch("companies/orders/{orderId}/status", company("orders", "edit"), change_status);
  r.post("companies/orders/{orderId}/start-production", company("orders", "edit"),
         start_production);
  r.post("companies/orders/{orderId}/payments", company("orders", "edit"), add_payment);
  r.post("companies/orders/{orderId}/assignees", company("orders", "edit"), add_assignee);
  r.del("companies/orders/{orderId}/assignees/{assigneeId}", company("orders", "edit"),
        remove_assignee);
  install_file_routes(app);
  install_pdf_routes(app);
}

}  // namespace kelvane::orders
