// Restocking orders: the list, the form, duplicates, sending to the supplier,
// cancelling and the decisions on substitutes the supplier proposed.
#include <regex>
#include <unordered_map>

#include "base64.hpp"
#include "core/auth/auth.hpp"
#include "core/http/field_reader.hpp"
#include "core/http/list_runner.hpp"
#include "core/http/records.hpp"
#include "core/mail/outbox.hpp"
#include "core/text/fold.hpp"
#include "order_pdf.hpp"
#include "order_store.hpp"
#include "stock_port.hpp"

namespace kelvane::suppliers {

// Declared here so list_def can use it. The definition sits below, outside the anonymous
// namespace, because module.cpp links to it too.
const db::TextIndex& restocking_orders_text_index();

namespace {

using http::ApiError;
using http::Context;
using http::Response;

// The checked contents of a create or update body. supplier_id is optional because only create
// requires it, and each optional text stays unset when its field was absent.
struct OrderForm {
  std::optional<std::int64_t> supplier_id;
  std::vector<NewLine> lines;
  std::optional<std::string> notes, internal_notes, expected;
};

// Reads and checks the whole body, collecting every problem on one reader before throwing, so the
// client gets all field errors in one response and nothing has been written. Line errors are keyed
// by position, such as items.2.unit_cost for the third line. need_supplier is true only on create.
OrderForm read_form(Context& ctx, const json& body, bool need_supplier) {
  http::FieldReader r(body, "restocking-order");
  OrderForm f;
  f.supplier_id = r.id("supplier_id");
  // Skipped when the reader already flagged supplier_id, so a bad id yields one message rather
  // than two.
  if (need_supplier && !f.supplier_id && !r.has_error("supplier_id"))
    r.add("supplier_id", "restocking-order-supplier-is-required");
  if (f.supplier_id) {
    // Scoped to the caller's company, so another company's supplier reads as not found. An
    // existing supplier in any status other than 'active' is refused.
    auto st = ctx.db().query("SELECT status FROM suppliers WHERE id = ? AND company_id = ?",
                             *f.supplier_id, ctx.company_id());
    if (!st.step())
      r.add("supplier_id", "supplier-not-found");
    else if (st.text(0) != "active")
      r.add("supplier_id", "supplier-is-not-active");
  }
  f.notes = r.text("notes", 5000);
  f.internal_notes = r.text("internal_notes", 5000);
  f.expected = r.text("expected_delivery_at", 10);
  // Built on first use and reused afterwards. regex_match must cover the whole value, so any text
  // after the date shape is refused.
  static const std::regex date(R"(\d{4}-\d{2}-\d{2})");
  if (f.expected && !std::regex_match(*f.expected, date))
    r.add("expected_delivery_at", "restocking-order-expected-delivery-at-must-be-a-date");
  // The body is checked to be an object before indexing, so any other body only produces the
  // items-required error. Between one and 500 lines are accepted.
  const json* items = body.is_object() && body.contains("items") ? &body["items"] : nullptr;
  if (!items || !items->is_array() || items->empty()) {
    r.add("items", "restocking-order-items-are-required");
  } else if (items->size() > 500) {
    r.add("items", "restocking-order-too-many-items");
  } else {
    for (std::size_t i = 0; i < items->size(); ++i) {
      // Prefix for this line's error keys, so the line at index 2 reports under
      // items.2.quantity_ordered.
      const std::string p = "items." + std::to_string(i) + ".";
      const auto& it = (*items)[i];
      // A separate reader per line keeps its errors apart until they are copied under the prefix
      // further down.
      http::FieldReader lr(it, "restocking-order-item");
      NewLine line;
      line.inventory_item_id = lr.id("inventory_item_id");
      auto name = lr.text("item_name", 255);
      line.supplier_sku = lr.text("supplier_sku", 100);
      // A linked inventory item must belong to the company, and when item_name is omitted, the
      // item's own name is used. A line with an unknown item and no name gets both the not-found
      // and the name-required error.
      if (line.inventory_item_id) {
        auto item = stock::find_item(ctx.db(), ctx.company_id(), *line.inventory_item_id);
        if (!item)
          r.add(p + "inventory_item_id", "inventory-item-not-found");
        else if (!name)
          name = item->name;
      }
      if (!name && !lr.has_error("item_name"))
        r.add(p + "item_name", "restocking-order-item-name-is-required");
      line.item_name = name.value_or("");
      // A missing quantity, or a line that is not an object, is read as JSON null rather than
      // indexed.
      const json q = it.is_object() && it.contains("quantity_ordered") ? it["quantity_ordered"]
                                                                       : json(nullptr);
      auto qty = read_decimal(q);
      // Zero and negatives are refused. A valid amount is kept as an integer of 1/10000, so 2.5
      // becomes 25000.
      if (!qty || qty->sign() <= 0)
        r.add(p + "quantity_ordered", "restocking-order-item-quantity-must-be-positive");
      else
        line.quantity_e4 = to_e4(*qty);
      // The cost is optional: absent, null and an empty string all leave unit_cost_e4 unset. Zero
      // is accepted; only negatives are refused.
      if (it.is_object() && it.contains("unit_cost") && !it["unit_cost"].is_null() &&
          !(it["unit_cost"].is_string() && it["unit_cost"].get<std::string>().empty())) {
        auto cost = read_decimal(it["unit_cost"]);
        if (!cost || cost->sign() < 0)
          r.add(p + "unit_cost", "restocking-order-item-unit-cost-must-be-non-negative");
        else
          line.unit_cost_e4 = to_e4(*cost);
      }
      // Copies each line error under its prefix, so an error on the first line's supplier_sku is
      // reported as items.0.supplier_sku.
      for (const auto& [field, codes] : lr.errors().fields().items())
        for (const auto& code : codes) r.add(p + field, code.get<std::string>());
      f.lines.push_back(line);
    }
  }
  r.throw_if_any();
  return f;
}

// All three columns are written on every call with what read_form returned, so an update replaces
// them as a whole rather than merging with stored values. updated_at is bumped too.
void save_form_fields(db::Connection& conn, std::int64_t id, const OrderForm& f) {
  conn.exec(
      "UPDATE restocking_orders SET notes = ?, internal_notes = ?, expected_delivery_at = ?, "
      "updated_at = ? WHERE id = ?",
      f.notes, f.internal_notes, f.expected, db::now(), id);
}

// Events go to one channel per company, named after the company id, and carry only the order id.
// Each handler calls this after commit, so no event announces a change that was rolled back.
void publish(Context& ctx, std::int64_t id, const std::string& what) {
  ctx.publish("private-company." + std::to_string(ctx.company_id()) + ".restocking",
              "restocking-order." + what, {{"id", id}});
}

// Turns one page of ids from the list runner into rows with a single IN query, then emits them in
// the order of ids, since IN returns rows in no set order. Ids with no row are skipped. An empty
// page returns early because IN () is not valid SQL. The creator's first and last names are joined
// and trimmed, and an empty result becomes null.
json list_rows(Context& ctx, const std::vector<std::int64_t>& ids) {
  json rows = json::array();
  if (ids.empty()) return rows;
  std::string marks;
  std::vector<db::Value> values;
  for (auto id : ids) {
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(db::Value::of(id));
  }
  std::unordered_map<std::int64_t, json> by_id;
  auto st = ctx.db().query_values(
      "SELECT o.id, o.order_number, o.status, o.supplier_id, o.supplier_name, o.items_count, "
      "o.total_estimated_e4, o.total_confirmed_e4, o.sent_at, o.received_at, o.created_at, "
      "trim(coalesce(u.first_name, '') || ' ' || coalesce(u.last_name, '')), o.generation_reason "
      "FROM restocking_orders o LEFT JOIN users u ON u.id = o.created_by WHERE o.id IN (" +
          marks + ")",
      values);
  while (st.step())
    by_id.emplace(
        st.i64(0),
        json{{"id", st.i64(0)},
             {"order_number", st.text(1)},
             {"status", st.text(2)},
             {"supplier",
              {{"id", st.is_null(3) ? json(nullptr) : json(st.i64(3))}, {"name", st.text(4)}}},
             {"items_count", st.i64(5)},
             {"total_estimated_cost", e4_json(st.i64(6))},
             {"total_confirmed_cost", e4_json(st.opt_i64(7))},
             {"sent_at", time_json(st.opt_i64(8))},
             {"received_at", time_json(st.opt_i64(9))},
             {"created_at", db::iso_time(st.i64(10))},
             {"created_by", st.text(11).empty() ? json(nullptr) : json{{"name", st.text(11)}}},
             {"generation_reason", st.is_null(12) ? json(nullptr) : json(st.text(12))}});
  for (auto id : ids)
    if (auto f = by_id.find(id); f != by_id.end()) rows.push_back(std::move(f->second));
  return rows;
}

// Built once, on first call. Sort keys map to SQL expressions, with the supplier name sorted
// case-insensitively, and the list defaults to newest first. The status filter accepts only the
// eight statuses the table's CHECK allows.
const http::ListDef& list_def() {
  static const db::Table table{"restocking_orders", {}};
  static const http::ListDef def = [] {
    http::ListSpec spec;
    spec.sort_columns = {{"id", "id"},
                         {"order_number", "order_number"},
                         {"status", "status"},
                         {"supplier", "supplier_name COLLATE NOCASE"},
                         {"items_count", "items_count"},
                         {"total_estimated_cost", "total_estimated_e4"},
                         {"sent_at", "sent_at"},
                         {"received_at", "received_at"},
                         {"created_at", "created_at"}};
    spec.default_sort = "created_at";
    spec.default_dir = "desc";
    spec.filters = {{"status",
                     {"status",
                      http::ListSpec::FilterType::text,
                      {"draft", "pending_approval", "sent", "confirmed", "partially_received",
                       "received", "cancelled", "rejected"}}},
                    {"supplier_id", {"supplier_id", http::ListSpec::FilterType::integer, {}}}};
    return http::ListDef{.table = table,
                         .spec = spec,
                         .text_index = restocking_orders_text_index(),
                         .rows = list_rows};
  }();
  return def;
}

// The form is read inside the transaction, so the supplier check and the insert see the same data.
// Dereferencing f.supplier_id is sound here because need_supplier makes read_form throw without
// it. The response is read before commit and the event published after.
Response create(Context& ctx) {
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto f = read_form(ctx, ctx.body(), true);
  const auto id = insert_order(conn, ctx.company_id(), *f.supplier_id, f.lines, ctx.user_id());
  save_form_fields(conn, id, f);
  const auto o = order_json(conn, ctx.company_id(), id);
  tx.commit();
  publish(ctx, id, "created");
  return Response::json(o, 201);
}

// The editable status is checked before the body is read, so a locked order answers 409 even for
// an invalid body. The supplier changes only when given, with its name copied onto the order. The
// lines are then replaced as a whole, deleted and reinserted, and the totals are recomputed from
// them.
Response update(Context& ctx) {
  const auto id = ctx.id_param("orderId", "restocking-order-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  if (!is_editable(order_status(conn, ctx.company_id(), id)))
    throw ApiError(409, "restocking-order-not-editable");
  const auto f = read_form(ctx, ctx.body(), false);
  if (f.supplier_id) {
    // No company filter is needed here because read_form already checked this supplier against the
    // company.
    auto st = conn.query("SELECT name FROM suppliers WHERE id = ?", *f.supplier_id);
    st.step();
    const auto name = st.text(0);
    conn.exec("UPDATE restocking_orders SET supplier_id = ?, supplier_name = ? WHERE id = ?",
              *f.supplier_id, name, id);
  }
  conn.exec("DELETE FROM restocking_order_items WHERE order_id = ?", id);
  insert_lines(conn, id, f.lines);
  save_form_fields(conn, id, f);
  refresh_totals(conn, id);
  const auto o = order_json(conn, ctx.company_id(), id);
  tx.commit();
  publish(ctx, id, "updated");
  return Response::json(o);
}

// Copies an order for the same supplier: the lines whose substitute was not rejected, the notes
// and a link to the source; the expected delivery date is not copied. The 409 covers a source
// whose supplier was deleted, since the schema then sets supplier_id to NULL. Quantities and costs
// are parsed back from order_json's decimals into 1/10000 integers.
Response duplicate(Context& ctx) {
  const auto id = ctx.id_param("orderId", "restocking-order-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto src = order_json(conn, ctx.company_id(), id);
  if (src["supplier"]["id"].is_null()) throw ApiError(409, "supplier-not-found");
  std::vector<NewLine> lines;
  for (const auto& it : src["items"]) {
    if (it["substitute_status"] == "rejected") continue;
    NewLine l;
    if (it["inventory_item_id"].is_number()) l.inventory_item_id = it["inventory_item_id"];
    l.item_name = it["item_name"];
    if (it["supplier_sku"].is_string()) l.supplier_sku = it["supplier_sku"];
    l.quantity_e4 = to_e4(*read_decimal(it["quantity_ordered"]));
    if (!it["unit_cost"].is_null()) l.unit_cost_e4 = to_e4(*read_decimal(it["unit_cost"]));
    lines.push_back(l);
  }
  const auto supplier_id = src["supplier"]["id"].get<std::int64_t>();
  const auto copy =
      insert_order(conn, ctx.company_id(), supplier_id, lines, ctx.user_id(), "duplicate");
  conn.exec(
      "UPDATE restocking_orders SET notes = ?, internal_notes = ?, source_order_id = ? WHERE id = "
      "?",
      src["notes"].is_string() ? std::optional<std::string>(src["notes"]) : std::nullopt,
      src["internal_notes"].is_string() ? std::optional<std::string>(src["internal_notes"])
                                        : std::nullopt,
      id, copy);
  // The number was generated by insert_order and is read back for the event and the response.
  auto st = conn.query("SELECT order_number FROM restocking_orders WHERE id = ?", copy);
  st.step();
  const auto number = st.text(0);
  add_event(conn, ctx.company_id(), "order_duplicated", copy, supplier_id,
            {{"source_order_number", src["order_number"]}, {"order_number", number}});
  tx.commit();
  publish(ctx, copy, "created");
  return Response::json({{"id", copy}, {"order_number", number}}, 201);
}

// True for any byte below 0x20, which includes CR, LF and tab, or for DEL. Every byte of a
// multibyte UTF-8 character is 0x80 or above, so such characters pass.
bool has_control(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

std::string company_name(db::Connection& conn, std::int64_t company_id) {
  auto st = conn.query("SELECT name FROM companies WHERE id = ?", company_id);
  return st.step() ? st.text(0) : "";
}

// Checks the address and subject before opening the transaction. Then, in one transaction, it
// moves the order to sent, stores fresh portal credentials, renders the PDF and queues the mail on
// the same connection.
Response send(Context& ctx) {
  const auto id = ctx.id_param("orderId", "restocking-order-not-found");
  const auto body = ctx.body();
  http::FieldReader r(body, "restocking-order-send");
  // Raw values first: a line break in either field is refused, never trimmed away.
  for (const auto* key : {"email", "subject"})
    if (body.is_object() && body.contains(key) && body[key].is_string() &&
        has_control(body[key].get<std::string>()))
      r.add(key, std::string("restocking-order-send-") + key + "-must-be-one-line");
  // Fields already refused for a line break are not read again, so each field gets one error.
  auto email = r.has_error("email") ? std::nullopt : r.email("email", 255);
  auto subject = r.has_error("subject") ? std::nullopt : r.text("subject", 255);
  if (!email && !r.has_error("email")) r.add("email", "restocking-order-send-email-is-required");
  if (!subject && !r.has_error("subject"))
    r.add("subject", "restocking-order-send-subject-is-required");
  r.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto status = order_status(conn, ctx.company_id(), id);
  if (!can_be_sent(status)) throw ApiError(409, "restocking-order-cannot-be-sent");
  // The limiter is hit after the status check, so an order that cannot be sent does not use up the
  // company's allowance. It is also hit before any write, so a 429 leaves the order unchanged.
  if (!ctx.app.limiter.hit("restocking-send:" + std::to_string(ctx.company_id()), 60, 3600,
                           db::now()))
    throw ApiError(429, "too-many-requests");
  // The confirmation link of the supplier portal: a random token and a six-digit code;
  // only their hashes are stored.
  const auto token = auth::random_token();
  const auto code = auth::random_digits(6);
  // approved_by is set only when the order leaves pending_approval. New hashes replace any stored
  // ones, so after a later send, earlier links and codes would no longer match.
  conn.exec(
      "UPDATE restocking_orders SET send_email = ?, send_subject = ?, portal_token_hash = ?, "
      "portal_code_hash = ?, approved_by = CASE WHEN status = 'pending_approval' THEN ? ELSE "
      "approved_by END WHERE id = ?",
      *email, *subject, auth::sha256_hex(token), auth::sha256_hex(code), ctx.user_id(), id);
  change_status(conn, id, status, "sent", {ctx.user_id(), "user"});
  // Read after the status change, so the PDF and the mail show the order as sent.
  const auto o = order_json(conn, ctx.company_id(), id);
  const auto company = company_name(conn, ctx.company_id());
  const auto pdf = order_pdf(o, company);
  std::string base = ctx.app.settings.public_url;
  // Without a configured public URL, the link is built from the request's Host header over plain
  // http.
  if (base.empty()) base = "http://" + ctx.req.header("host");
  const auto link = base + "/supplier-portal/" + token;
  std::string text = "Dzień dobry,\n\n" + company + " przesyła zamówienie " +
                     o["order_number"].get<std::string>() + ".\n\n";
  for (const auto& it : o["items"])
    text += "- " + it["item_name"].get<std::string>() + ": " + it["quantity_ordered"].dump() + "\n";
  text += "\nZamówienie w PDF jest w załączniku. Prosimy o potwierdzenie pod adresem:\n" + link +
          "\nKod dostępu: " + code + "\n";
  // The plain code goes into the message text and the mail metadata; only its hash is kept on the
  // order. The PDF is attached base64-encoded, under a filename built from the numeric id rather
  // than the order number.
  mail::enqueue(
      conn,
      {*email,
       *subject,
       text,
       "restocking-order",
       {{"order_id", id},
        {"order_number", o["order_number"]},
        {"portal_url", link},
        {"code", code},
        {"attachments", json::array({{{"filename", "Zamowienie-" + std::to_string(id) + ".pdf"},
                                      {"content_type", "application/pdf"},
                                      {"size", pdf.size()},
                                      {"content_base64", base64(pdf)}}})}}});
  tx.commit();
  publish(ctx, id, "sent");
  return Response::json({{"success", true}, {"status", "sent"}});
}

// The optional reason, up to 1000 characters, is stored on the order. It also goes into the status
// history notes, as empty text when absent.
Response cancel(Context& ctx) {
  const auto id = ctx.id_param("orderId", "restocking-order-not-found");
  const auto body = ctx.body();
  http::FieldReader r(body, "restocking-order-cancel");
  const auto reason = r.text("reason", 1000);
  r.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto status = order_status(conn, ctx.company_id(), id);
  if (!can_be_cancelled(status)) throw ApiError(409, "restocking-order-cannot-be-cancelled");
  conn.exec("UPDATE restocking_orders SET cancel_reason = ? WHERE id = ?", reason, id);
  change_status(conn, id, status, "cancelled", {ctx.user_id(), "user"}, reason.value_or(""));
  tx.commit();
  publish(ctx, id, "cancelled");
  return Response::json({{"success", true}});
}

// The line `itemId` of the order, checked to carry a proposed substitute.
json proposed_line(Context& ctx, std::int64_t order_id, std::int64_t item_id) {
  // Loads the whole order through order_json for the company and searches its lines, so an item id
  // not on this order gives 404. A substitute already accepted or rejected, or never proposed,
  // gives 409.
  const auto o = order_json(ctx.db(), ctx.company_id(), order_id);
  for (const auto& it : o["items"])
    if (it["id"] == item_id) {
      if (it["substitute_status"] != "proposed") throw ApiError(409, "substitute-not-proposed");
      json line = it;
      line["order_number"] = o["order_number"];
      line["supplier_id"] = o["supplier"]["id"];
      return line;
    }
  throw ApiError::not_found("restocking-order-item-not-found");
}

// An explicit inventory_item_id wins over create_inventory_item; with neither, the accepted line
// is left with no inventory item. The line takes the substitute's name, plus its SKU and cost when
// the supplier gave them, keeps the old name in original_item_name, and then the totals are
// recomputed.
Response accept_substitute(Context& ctx) {
  const auto id = ctx.id_param("orderId", "restocking-order-not-found");
  const auto item_id = ctx.id_param("itemId", "restocking-order-item-not-found");
  const auto body = ctx.body();
  http::FieldReader r(body, "substitute");
  const auto target = r.id("inventory_item_id");
  const auto create = r.flag("create_inventory_item").value_or(false);
  r.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto line = proposed_line(ctx, id, item_id);
  std::optional<std::int64_t> stock_item;
  // Falls back to the line's current name when the supplier proposed no substitute name.
  const auto name = line["substitute_name"].is_string() ? line["substitute_name"].get<std::string>()
                                                        : line["item_name"].get<std::string>();
  if (target) {
    if (!stock::find_item(conn, ctx.company_id(), *target))
      throw ApiError::field("inventory_item_id", "inventory-item-not-found");
    stock_item = target;
  } else if (create) {
    stock_item = stock::create_item(conn, ctx.company_id(), name, id, ctx.user_id());
  }
  conn.exec(
      "UPDATE restocking_order_items SET substitute_status = 'accepted', original_item_name = "
      "item_name, item_name = ?, supplier_sku = coalesce(substitute_sku, supplier_sku), "
      "unit_cost_e4 = coalesce(substitute_unit_cost_e4, unit_cost_e4), inventory_item_id = ? "
      "WHERE id = ?",
      name, stock_item, item_id);
  refresh_totals(conn, id);
  add_event(conn, ctx.company_id(), "substitute_accepted", id,
            line["supplier_id"].is_number() ? std::optional<std::int64_t>(line["supplier_id"])
                                            : std::nullopt,
            {{"order_number", line["order_number"]}, {"item_name", name}});
  tx.commit();
  publish(ctx, id, "updated");
  return Response::json({{"success", true}});
}

// Marks the proposed substitute rejected and recomputes the totals. The line stays on the order,
// but the PDF and duplicate skip it.
Response reject_substitute(Context& ctx) {
  const auto id = ctx.id_param("orderId", "restocking-order-not-found");
  const auto item_id = ctx.id_param("itemId", "restocking-order-item-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto line = proposed_line(ctx, id, item_id);
  conn.exec("UPDATE restocking_order_items SET substitute_status = 'rejected' WHERE id = ?",
            item_id);
  refresh_totals(conn, id);
  add_event(conn, ctx.company_id(), "substitute_rejected", id,
            line["supplier_id"].is_number() ? std::optional<std::int64_t>(line["supplier_id"])
                                            : std::nullopt,
            {{"order_number", line["order_number"]}, {"item_name", line["item_name"]}});
  tx.commit();
  publish(ctx, id, "updated");
  return Response::json({{"success", true}});
}

Response pdf(Context& ctx) {
  auto& conn = ctx.db();
  const auto o =
      order_json(conn, ctx.company_id(), ctx.id_param("orderId", "restocking-order-not-found"));
  Response res;
  res.content_type = "application/pdf";
  res.body = order_pdf(o, company_name(conn, ctx.company_id()));
  res.set_header("Content-Disposition", "inline; filename=\"Zamowienie-" +
                                            std::to_string(o["id"].get<std::int64_t>()) + ".pdf\"");
  // The PDF holds order data, so caches are told not to store it. The inline disposition lets the
  // browser display it.
  res.set_header("Cache-Control", "private, no-store");
  return res;
}

}  // namespace

// A function-local static, so it is built on first call even when module.cpp asks for it during
// static initialization. It is defined outside the anonymous namespace so that file can link to
// it.
const db::TextIndex& restocking_orders_text_index() {
  static const db::TextIndex index{"restocking_orders_text", "restocking_orders", "search_text"};
  return index;
}

void install_order_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/restocking/orders";
  // Sort indexes for the list's columns are ensured once, when the routes are installed.
  http::ensure_sort_indexes(app.db.conn(), list_def());
  // Every route requires a company permission on suppliers: view for reads and the PDF; create for
  // new and duplicated orders; edit for changes, sending, cancelling and substitute decisions.
  r.get(base, company("suppliers", "view"),
        [](Context& ctx) { return http::run_list(ctx, list_def()); });
  r.post(base, company("suppliers", "create"), create);
  r.get(base + "/{orderId}", company("suppliers", "view"), [](Context& ctx) {
    return Response::json(order_json(ctx.db(), ctx.company_id(),
                                     ctx.id_param("orderId", "restocking-order-not-found")));
  });
  r.put(base + "/{orderId}", company("suppliers", "edit"), update);
  r.get(base + "/{orderId}/pdf", company("suppliers", "view"), pdf);
  r.post(base + "/{orderId}/duplicate", company("suppliers", "create"), duplicate);
  r.patch(base + "/{orderId}/send", company("suppliers", "edit"), send);
  r.patch(base + "/{orderId}/cancel", company("suppliers", "edit"), cancel);
  r.patch(base + "/{orderId}/items/{itemId}/substitute/accept", company("suppliers", "edit"),
          accept_substitute);
  r.patch(base + "/{orderId}/items/{itemId}/substitute/reject", company("suppliers", "edit"),
          reject_substitute);
}

}  // namespace kelvane::suppliers
