// Deliveries taken into stock (partial, with discrepancy reports and photos) and
// returns to the supplier. A repeated submit with the same idempotency key answers the
// first result again and moves no stock.
#include <filesystem>
#include <fstream>
#include <map>

#include "core/auth/auth.hpp"
#include "core/files/multipart.hpp"
#include "core/http/field_reader.hpp"
#include "order_store.hpp"
#include "stock_port.hpp"

namespace kelvane::suppliers {
namespace {

namespace fs = std::filesystem;
using http::ApiError;
using http::Context;
using http::Response;

// One order line as read at the start of a request; receive adds to received in this copy so the
// final status check sees the new totals.
struct Line {
  std::int64_t id;
  std::optional<std::int64_t> item_id;
  std::string name;
  std::int64_t ordered, received, returned;
  std::string substitute;
};

// Keyed by line id, so request items only match lines of this order; ids from other orders are not
// found.
std::map<std::int64_t, Line> lines_of(db::Connection& conn, std::int64_t order_id) {
  std::map<std::int64_t, Line> out;
  auto st = conn.query(
      "SELECT id, inventory_item_id, item_name, quantity_ordered_e4, quantity_received_e4, "
      "quantity_returned_e4, coalesce(substitute_status, '') FROM restocking_order_items WHERE "
      "order_id = ?",
      order_id);
  while (st.step())
    out[st.i64(0)] = {st.i64(0), st.opt_i64(1), st.text(2), st.i64(3),
                      st.i64(4), st.i64(5),     st.text(6)};
  return out;
}

// The key of a write the client may send twice: the header, or the body's field.
std::optional<std::string> idempotency_key(Context& ctx, const json& body) {
  // The header wins over the body field; an empty key means the write is not idempotent, and over
  // 100 characters is a field error.
  std::string key = ctx.req.header("idempotency-key");
  if (key.empty() && body.is_object() && body.contains("idempotency_key") &&
      body["idempotency_key"].is_string())
    key = body["idempotency_key"].get<std::string>();
  if (key.empty()) return std::nullopt;
  if (key.size() > 100) throw ApiError::field("idempotency_key", "idempotency-key-too-long");
  return key;
}

// Reads an optional text of up to 1000 characters from one item and copies its errors into the
// shared list under the item prefix p, such as items.2.notes.
std::optional<std::string> note_of(const json& it, const std::string& key, const std::string& p,
                                   http::FieldErrors& errors) {
  http::FieldReader r(it, "restocking");
  auto v = r.text(key, 1000);
  for (const auto& [field, codes] : r.errors().fields().items())
    for (const auto& code : codes) errors.add(p + field, code.get<std::string>());
  return v;
}

// The table keeps one row per accepted write with its stored answer. A key already used for
// another order of the company answers 409; for the same order the stored JSON is returned
// unchanged and nothing else runs. table is spliced into the SQL text, so callers pass fixed table
// names.
std::optional<Response> replay(db::Connection& conn, const char* table, std::int64_t company_id,
                               std::int64_t order_id, const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  auto st = conn.query(std::string("SELECT order_id, answer FROM ") + table +
                           " WHERE company_id = ? AND idempotency_key = ?",
                       company_id, *key);
  if (!st.step()) return std::nullopt;
  if (st.i64(0) != order_id) throw ApiError(409, "idempotency-key-reused");
  return Response::json(json::parse(st.text(1)));
}

// The check order matters: order_status first (404), then replay, so a repeated submit is still
// answered after the first one moved the order to received, and only then the status and body
// checks, all inside one transaction.
Response receive(Context& ctx) {
  const auto id = ctx.id_param("orderId", "restocking-order-not-found");
  const auto body = ctx.body();
  const auto key = idempotency_key(ctx, body);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto status = order_status(conn, ctx.company_id(), id);
  if (auto again = replay(conn, "restocking_deliveries", ctx.company_id(), id, key)) return *again;
  if (!can_be_received(status)) throw ApiError(409, "restocking-order-cannot-be-received");
  if (!body.is_object() || !body.contains("items") || !body["items"].is_array() ||
      body["items"].empty())
    throw ApiError::field("items", "restocking-receive-items-are-required");
  auto lines = lines_of(conn, id);
  http::FieldErrors errors;
  struct Take {
    std::int64_t line_id, quantity;
    std::optional<std::string> discrepancy, notes;
  };
  std::vector<Take> takes;
  // seen rejects a line listed twice in one request; the later entry is reported as not found.
  std::map<std::int64_t, bool> seen;
  bool substitute_blocked = false;
  const auto& items = body["items"];
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    const std::string p = "items." + std::to_string(i) + ".";
    http::FieldReader r(it, "restocking-receive");
    const auto line_id = r.id("order_item_id");
    auto found = line_id ? lines.find(*line_id) : lines.end();
    if (found == lines.end() || seen[*line_id]) {
      errors.add(p + "order_item_id", "restocking-order-item-not-found");
      continue;
    }
    seen[*line_id] = true;
    const auto& line = found->second;
    // A missing quantity_received counts as 0, which passes validation and records a delivery item
    // without moving stock.
    const json q =
        it.is_object() && it.contains("quantity_received") ? it["quantity_received"] : json(0);
    const auto qty = read_decimal(q);
    const auto remaining = std::max<std::int64_t>(0, line.ordered - line.received);
    // A line takes at most its remaining quantity: ordered 100000 with 40000 received allows up to
    // 60000 now; a negative or unreadable value is rejected.
    if (!qty || qty->sign() < 0 || to_e4(*qty) > remaining) {
      errors.add(p + "quantity_received", "receive-quantity-invalid");
      continue;
    }
    const auto taken = to_e4(*qty);
    // A proposed substitute with a non-zero quantity blocks the whole request with 422 after the
    // loop, before field errors are thrown; a rejected substitute is a field error on that item.
    if (taken > 0 && line.substitute == "proposed") substitute_blocked = true;
    if (taken > 0 && line.substitute == "rejected")
      errors.add(p + "quantity_received", "restocking-order-item-substitute-rejected");
    Take t{line.id, taken, std::nullopt, note_of(it, "notes", p, errors)};
    if (it.is_object() && it.contains("discrepancy_type") && !it["discrepancy_type"].is_null()) {
      const auto& d = it["discrepancy_type"];
      if (d.is_string() && (d == "shortage" || d == "damaged" || d == "wrong_item" || d == "other"))
        t.discrepancy = d.get<std::string>();
      else
        errors.add(p + "discrepancy_type", "restocking-receive-discrepancy-type-invalid");
    }
    takes.push_back(t);
  }
  // All validation ends before the first write, so a rejected request inserts nothing.
  if (substitute_blocked) throw ApiError(422, "unresolved-substitute");
  errors.throw_if_any();
  http::FieldReader r(body, "restocking-receive");
  const auto notes = r.text("notes", 5000);
  r.throw_if_any();

  // Without a key the idempotency_key column is bound from an empty optional, so replay can never
  // find this delivery.
  conn.exec(
      "INSERT INTO restocking_deliveries (company_id, order_id, idempotency_key, notes, "
      "created_by, created_at) VALUES (?, ?, ?, ?, ?, ?)",
      ctx.company_id(), id, key, notes, ctx.user_id(), db::now());
  const auto delivery = conn.last_insert_id();
  json delivery_items = json::array();
  money::Decimal total;
  for (const auto& t : takes) {
    conn.exec(
        "INSERT INTO restocking_delivery_items (delivery_id, order_item_id, quantity_e4, "
        "discrepancy_type, notes) VALUES (?, ?, ?, ?, ?)",
        delivery, t.line_id, t.quantity, t.discrepancy, t.notes);
    delivery_items.push_back({{"id", conn.last_insert_id()}, {"order_item_id", t.line_id}});
    // Zero-quantity entries keep their delivery item row, which photos can attach to, but change
    // no quantity or stock.
    if (t.quantity == 0) continue;
    auto& line = lines[t.line_id];
    line.received += t.quantity;
    total += from_e4(t.quantity);
    conn.exec(
        "UPDATE restocking_order_items SET quantity_received_e4 = quantity_received_e4 + ? WHERE "
        "id = ?",
        t.quantity, t.line_id);
    // Stock moves only for lines linked to an inventory item; free-text lines count as received
    // without a stock change.
    if (line.item_id)
      stock::move(conn, ctx.company_id(), *line.item_id, from_e4(t.quantity), "receipt", id,
                  ctx.user_id(), line.name);
  }
  // Rejected-substitute lines are ignored. The order becomes received when every other line has
  // its full quantity, partially_received when any has some, and otherwise keeps its status.
  // Example: A 10/10 and B 0/5 gives partially_received; after B gets 5 it is received.
  bool all = true, any = false;
  for (const auto& [lid, line] : lines) {
    if (line.substitute == "rejected") continue;
    if (line.received < line.ordered) all = false;
    if (line.received > 0) any = true;
  }
  std::string next = status;
  if (all)
    next = "received";
  else if (any)
    next = "partially_received";
  // A history row is written only on a real status change, carrying the request's notes.
  if (next != status)
    change_status(conn, id, status, next, {ctx.user_id(), "user"}, notes.value_or(""));
  // updated_at is bumped even when the status did not change.
  conn.exec("UPDATE restocking_orders SET updated_at = ? WHERE id = ?", db::now(), id);
  auto sup = conn.query("SELECT supplier_id, order_number FROM restocking_orders WHERE id = ?", id);
  sup.step();
  add_event(conn, ctx.company_id(), "delivery_received", id, sup.opt_i64(0),
            {{"order_number", sup.text(1)}, {"quantity", total.to_json()}});
  const json answer = {{"order_status", next},
                       {"delivery", {{"id", delivery}, {"items", delivery_items}}}};
  // Stored on the delivery row so replay can answer the same key with it later.
  conn.exec("UPDATE restocking_deliveries SET answer = ? WHERE id = ?", answer.dump(), delivery);
  tx.commit();
  // Published only after the commit succeeded.
  ctx.publish("private-company." + std::to_string(ctx.company_id()) + ".restocking",
              "restocking-order.received", {{"id", id}});
  return Response::json(answer);
}

// Detects the type from the leading bytes alone, checking each signature's length before
// comparing; the client's file name and content type are not consulted, and anything else is
// refused.
std::optional<std::string> image_extension(std::string_view head) {
  if (head.size() >= 3 && head.substr(0, 3) == "\xFF\xD8\xFF") return "jpg";
  if (head.size() >= 8 && head.substr(0, 8) == "\x89PNG\r\n\x1a\n") return "png";
  if (head.size() >= 12 && head.substr(0, 4) == "RIFF" && head.substr(8, 4) == "WEBP")
    return "webp";
  return std::nullopt;
}

Response photos(Context& ctx) {
  const auto id = ctx.id_param("orderId", "restocking-order-not-found");
  const auto item = ctx.id_param("deliveryItemId", "delivery-item-not-found");
  auto& conn = ctx.db();
  // Called for its 404 on an order outside the company; the returned status is not needed.
  order_status(conn, ctx.company_id(), id);
  {
    // The delivery item must belong to a delivery of this same order and company.
    auto st = conn.query(
        "SELECT 1 FROM restocking_delivery_items di JOIN restocking_deliveries d ON d.id = "
        "di.delivery_id WHERE di.id = ? AND d.order_id = ? AND d.company_id = ?",
        item, id, ctx.company_id());
    if (!st.step()) throw ApiError::not_found("delivery-item-not-found");
  }
  auto parts = files::parse_multipart(ctx.req.header("content-type"), ctx.req.body);
  if (!parts) throw ApiError::bad_request("multipart-body-expected");
  struct File {
    std::string ext;
    std::string_view data;
  };
  std::vector<File> files;
  for (const auto& p : *parts) {
    // Parts without a filename or under another field name are skipped.
    if (!p.filename || (p.name != "files[]" && p.name != "files")) continue;
    const auto ext = image_extension(p.data.substr(0, 16));
    if (!ext) throw ApiError::field("files", "file-type-not-allowed");
    // The limit is per file in megabytes: a setting of 10 allows 10485760 bytes.
    if (p.data.size() > static_cast<std::size_t>(ctx.app.settings.max_upload_mb) * 1024 * 1024)
      throw ApiError::field("files", "file-too-large", 413);
    files.push_back({*ext, p.data});
  }
  // Zero files and more than ten files both answer file-is-required.
  if (files.empty() || files.size() > 10) throw ApiError::field("files", "file-is-required");
  const auto dir = fs::path(ctx.app.uploads_dir()) / "restocking";
  fs::create_directories(dir);
  std::vector<fs::path> written;
  db::Transaction tx(conn);
  // Each file is written before its row is inserted; on any exception every file written so far is
  // removed and the error rethrown, so the failed request leaves no files behind.
  try {
    for (const auto& f : files) {
      // Stored under a name of our own; the client's file name is never a path.
      const auto stored = auth::random_token().substr(0, 32) + "." + f.ext;
      std::ofstream out(dir / stored, std::ios::binary);
      out.write(f.data.data(), static_cast<std::streamsize>(f.data.size()));
      if (!out.flush()) throw std::runtime_error("cannot write delivery photo");
      written.push_back(dir / stored);
      conn.exec(
          "INSERT INTO restocking_delivery_photos (delivery_item_id, stored_name, content_type, "
          "size, created_at) VALUES (?, ?, ?, ?, ?)",
          item, stored, f.ext == "jpg" ? "image/jpeg" : "image/" + f.ext,
          static_cast<std::int64_t>(f.data.size()), db::now());
    }
    tx.commit();
  } catch (...) {
    std::error_code ec;
    for (const auto& p : written) fs::remove(p, ec);
    throw;
  }
  return Response::json({{"success", true}, {"uploaded", files.size()}});
}

// Starts at the company's return count plus one and probes upward until a number is free. Example:
// with ZW/0001 and ZW/0003 present the count is 2, ZW/0003 is taken, so ZW/0004 is answered.
// Unlike order numbers there is no year in the prefix.
std::string next_return_number(db::Connection& conn, std::int64_t company_id) {
  auto st = conn.query("SELECT count(*) FROM restocking_returns WHERE company_id = ?", company_id);
  st.step();
  for (auto n = st.i64(0) + 1;; ++n) {
    auto digits = std::to_string(n);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    const auto buf = "ZW/" + digits;
    auto taken =
        conn.query("SELECT 1 FROM restocking_returns WHERE company_id = ? AND return_number = ?",
                   company_id, buf);
    if (!taken.step()) return buf;
  }
}

// Same sequence as receive: 404, replay, then status and body checks, all in one transaction.
Response create_return(Context& ctx) {
  const auto id = ctx.id_param("orderId", "restocking-order-not-found");
  const auto body = ctx.body();
  const auto key = idempotency_key(ctx, body);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto status = order_status(conn, ctx.company_id(), id);
  if (auto again = replay(conn, "restocking_returns", ctx.company_id(), id, key)) return *again;
  if (!can_be_returned(status)) throw ApiError(409, "order-cannot-be-returned");
  if (!body.is_object() || !body.contains("items") || !body["items"].is_array() ||
      body["items"].empty())
    throw ApiError::field("items", "return-quantity-required");
  auto lines = lines_of(conn, id);
  http::FieldErrors errors;
  struct Give {
    std::int64_t line_id, quantity;
    std::string reason;
    std::optional<std::string> notes;
  };
  std::vector<Give> gives;
  // Sums per line across the request, so a line listed twice is checked with both entries added
  // together.
  std::map<std::int64_t, std::int64_t> asked;
  bool over = false;
  const auto& items = body["items"];
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& it = items[i];
    const std::string p = "items." + std::to_string(i) + ".";
    http::FieldReader r(it, "restocking-return");
    const auto line_id = r.id("order_item_id");
    auto found = line_id ? lines.find(*line_id) : lines.end();
    if (found == lines.end()) {
      errors.add(p + "order_item_id", "restocking-order-item-not-found");
      continue;
    }
    const auto qty =
        read_decimal(it.is_object() && it.contains("quantity") ? it["quantity"] : json(nullptr));
    if (!qty || qty->sign() < 0) {
      errors.add(p + "quantity", "return-quantity-invalid");
      continue;
    }
    const auto q = to_e4(*qty);
    // Example: received 10, already returned 4, asking 7 gives 11 > 10, so the request fails with
    // 422.
    asked[*line_id] += q;
    // Earlier returns count against the received quantity too.
    if (found->second.returned + asked[*line_id] > found->second.received) over = true;
    // Reason defaults to damaged when absent or null.
    std::string reason = "damaged";
    if (it.is_object() && it.contains("reason") && !it["reason"].is_null()) {
      const auto& v = it["reason"];
      if (v.is_string() && (v == "damaged" || v == "wrong_item" || v == "excess" || v == "other"))
        reason = v.get<std::string>();
      else
        errors.add(p + "reason", "return-reason-invalid");
    }
    // Zero quantities are valid but dropped; if every entry is zero the request fails with
    // return-quantity-required.
    if (q > 0) gives.push_back({*line_id, q, reason, note_of(it, "notes", p, errors)});
  }
  errors.throw_if_any();
  // Field errors are reported before the over-quantity 422.
  if (over) throw ApiError(422, "return-quantity-exceeds-received");
  if (gives.empty()) throw ApiError::field("items", "return-quantity-required");
  http::FieldReader r(body, "restocking-return");
  const auto notes = r.text("notes", 5000);
  r.throw_if_any();
  const auto number = next_return_number(conn, ctx.company_id());
  conn.exec(
      "INSERT INTO restocking_returns (company_id, order_id, return_number, idempotency_key, "
      "notes, created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
      ctx.company_id(), id, number, key, notes, ctx.user_id(), db::now());
  const auto return_id = conn.last_insert_id();
  for (const auto& g : gives) {
    conn.exec(
        "INSERT INTO restocking_return_items (return_id, order_item_id, quantity_e4, reason, "
        "notes) VALUES (?, ?, ?, ?, ?)",
        return_id, g.line_id, g.quantity, g.reason, g.notes);
    conn.exec(
        "UPDATE restocking_order_items SET quantity_returned_e4 = quantity_returned_e4 + ? WHERE "
        "id = ?",
        g.quantity, g.line_id);
    // A return changes no status, so the lines map is only read here; the stock move is labelled
    // with the return number where receive uses the line name.
    const auto& line = lines[g.line_id];
    // Returned goods leave the warehouse again.
    if (line.item_id)
      stock::move(conn, ctx.company_id(), *line.item_id, -from_e4(g.quantity), "return", id,
                  ctx.user_id(), number);
  }
  auto sup = conn.query("SELECT supplier_id, order_number FROM restocking_orders WHERE id = ?", id);
  sup.step();
  add_event(conn, ctx.company_id(), "return_created", id, sup.opt_i64(0),
            {{"order_number", sup.text(1)}, {"return_number", number}});
  const json answer = {{"return_number", number}, {"id", return_id}};
  // Stored on the return row for replay, then answered with 201.
  conn.exec("UPDATE restocking_returns SET answer = ? WHERE id = ?", answer.dump(), return_id);
  tx.commit();
  return Response::json(answer, 201);
}

}  // namespace

// All three routes need the company-level suppliers edit permission; each handler parses orderId
// and deliveryItemId itself.
void install_receipt_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/restocking/orders/{orderId}";
  r.patch(base + "/receive", company("suppliers", "edit"), receive);
  r.post(base + "/delivery-items/{deliveryItemId}/photos", company("suppliers", "edit"), photos);
  r.post(base + "/returns", company("suppliers", "edit"), create_return);
}

}  // namespace kelvane::suppliers
