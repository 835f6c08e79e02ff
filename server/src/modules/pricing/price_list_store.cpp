/*
 * Stores price lists, their versions and items in SQLite and shapes them as API JSON. Items carry
 * both their input fields and a derived effective price and search text. insert_item and
 * update_item recompute those two from the input; copy_items carries them over unchanged. Version
 * rules are kept here: create_draft refuses a second draft, and diff_versions compares a draft
 * with its base version to build the change summary. refresh_version_stats stores that summary and
 * the item count on the version. reindex_search rebuilds a list's rows in price_search, which
 * holds only the items of a published version of an active list.
 */
#include "price_list_store.hpp"

#include <deque>
#include <unordered_map>

#include "core/db/db.hpp"

namespace kelvane::pricing {

using http::ApiError;
using http::Context;
using money::Decimal;

namespace {

json optional_json(const std::optional<std::string>& v) {
  return v ? json(*v) : json(nullptr);
}

// The column order is what read_items reads by index (0 id … 10 inventory_item_id). Any change
// here must be matched there.
constexpr const char* kItemColumns =
    "id, catalog_number, name, variant, unit, unit_price_e4, price_with_processing_e4, "
    "discount_percent_e4, quantity_available_e4, effective_price_e4, inventory_item_id";

std::optional<Decimal> opt_e4(db::Stmt& st, int col) {
  auto v = st.opt_i64(col);
  return v ? std::optional<Decimal>(from_e4(*v)) : std::nullopt;
}

// Name, catalog number and variant are folded and joined with the \x1f separator; unit and prices
// are not searchable. The routes fold the search text the same way before matching it with LIKE.
std::string item_search_text(const ItemInput& in) {
  std::string s = fold(in.name);
  if (in.catalog_number) s.append("\x1f").append(fold(*in.catalog_number));
  if (in.variant) s.append("\x1f").append(fold(*in.variant));
  return s;
}

// A catalog number alone identifies an item. Without one, the key is name plus variant, with the
// separator after the name: name "ab" with no variant gives "n:ab\x1f", while name "a" with
// variant "b" gives "n:a\x1fb". The "c:"/"n:" prefixes keep the two kinds of key from colliding.
std::string diff_key(const ItemInput& in) {
  if (in.catalog_number) return "c:" + fold(*in.catalog_number);
  std::string key = "n:";
  key.append(fold(in.name)).append("\x1f");
  if (in.variant) key.append(fold(*in.variant));
  return key;
}

// Gives null both for no id and for an id with no row. The publisher is null when the user is gone
// (LEFT JOIN). The user's name is the first and last name joined with a space and trimmed.
json version_ref(db::Connection& conn, std::optional<std::int64_t> id) {
  if (!id) return nullptr;
  auto st = conn.query(
      "SELECT v.id, v.number, v.valid_from, v.published_at, u.id, "
      "trim(coalesce(u.first_name, '') || ' ' || coalesce(u.last_name, '')) "
      "FROM price_list_versions v LEFT JOIN users u ON u.id = v.publisher_id WHERE v.id = ?",
      *id);
  if (!st.step()) return nullptr;
  json publisher = nullptr;
  if (!st.is_null(4)) publisher = {{"id", st.i64(4)}, {"name", st.text(5)}};
  return {{"id", st.i64(0)},
          {"number", st.i64(1)},
          {"valid_from", optional_json(st.opt_text(2))},
          {"published_at", st.is_null(3) ? json(nullptr) : json(db::iso_time(st.i64(3)))},
          {"publisher", publisher}};
}

}  // namespace

// The effective price comes from the stored `_e4` column, not from recomputing effective_price.
// The inventory item's name is the item's own name, not one read from inventory.
json item_json(const StoredItem& item) {
  auto dec = [](const std::optional<Decimal>& d) { return d ? d->to_json() : json(nullptr); };
  return {{"id", item.id},
          {"catalog_number", optional_json(item.in.catalog_number)},
          {"name", item.in.name},
          {"variant", optional_json(item.in.variant)},
          {"unit", optional_json(item.in.unit)},
          {"unit_price", dec(item.in.unit_price)},
          {"price_with_processing", dec(item.in.price_with_processing)},
          {"discount_percent", dec(item.in.discount_percent)},
          {"quantity_available", dec(item.in.quantity_available)},
          {"effective_price", e4_json(item.effective_e4)},
          {"inventory_item", item.inventory_item_id
                                 ? json{{"id", *item.inventory_item_id}, {"name", item.in.name}}
                                 : json(nullptr)}};
}

namespace {

void read_items(db::Stmt& st, std::vector<StoredItem>& out) {
  while (st.step()) {
    StoredItem it;
    it.id = st.i64(0);
    it.in.catalog_number = st.opt_text(1);
    it.in.name = st.text(2);
    it.in.variant = st.opt_text(3);
    it.in.unit = st.opt_text(4);
    it.in.unit_price = opt_e4(st, 5);
    it.in.price_with_processing = opt_e4(st, 6);
    it.in.discount_percent = opt_e4(st, 7);
    it.in.quantity_available = opt_e4(st, 8);
    it.effective_e4 = st.opt_i64(9);
    it.inventory_item_id = st.opt_i64(10);
    out.push_back(std::move(it));
  }
}

}  // namespace

// Ordered by sort_order, then id, so the diff pairs duplicate keys in list order.
std::vector<StoredItem> load_items(db::Connection& conn, std::int64_t version_id) {
  std::vector<StoredItem> out;
  auto st = conn.query(std::string("SELECT ") + kItemColumns +
                           " FROM price_list_items WHERE version_id = ? ORDER BY sort_order, id",
                       version_id);
  read_items(st, out);
  return out;
}

// Builds one placeholder per id, so a page of 100 ids binds 100 values. The empty case returns
// before querying, since "IN ()" is not valid SQL. With no ORDER BY, callers must restore their
// own order, as current_items does.
std::vector<StoredItem> load_items_by_id(db::Connection& conn,
                                         const std::vector<std::int64_t>& ids) {
  std::vector<StoredItem> out;
  if (ids.empty()) return out;
  std::string marks;
  std::vector<db::Value> values;
  for (auto id : ids) {
    marks += marks.empty() ? "?" : ", ?";
    values.push_back(db::Value::of(id));
  }
  auto st = conn.query_values(
      std::string("SELECT ") + kItemColumns + " FROM price_list_items WHERE id IN (" + marks + ")",
      values);
  read_items(st, out);
  return out;
}

// The effective price and search text are derived here from `in`, so a stored row always matches
// its input fields.
std::int64_t insert_item(db::Connection& conn, std::int64_t version_id, const ItemInput& in,
                         int sort_order, std::optional<std::int64_t> inventory_item_id) {
  conn.exec(
      "INSERT INTO price_list_items (version_id, catalog_number, name, variant, unit, "
      "unit_price_e4, price_with_processing_e4, discount_percent_e4, quantity_available_e4, "
      "effective_price_e4, inventory_item_id, search_text, sort_order) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      version_id, in.catalog_number, in.name, in.variant, in.unit, to_e4(in.unit_price),
      to_e4(in.price_with_processing), to_e4(in.discount_percent), to_e4(in.quantity_available),
      to_e4(effective_price(in)), inventory_item_id, item_search_text(in), sort_order);
  return conn.last_insert_id();
}

// Rewrites the fields that come from the input and recomputes the derived ones. version_id,
// sort_order and inventory_item_id keep their values.
void update_item(db::Connection& conn, std::int64_t item_id, const ItemInput& in) {
  conn.exec(
      "UPDATE price_list_items SET catalog_number = ?, name = ?, variant = ?, unit = ?, "
      "unit_price_e4 = ?, price_with_processing_e4 = ?, discount_percent_e4 = ?, "
      "quantity_available_e4 = ?, effective_price_e4 = ?, search_text = ? WHERE id = ?",
      in.catalog_number, in.name, in.variant, in.unit, to_e4(in.unit_price),
      to_e4(in.price_with_processing), to_e4(in.discount_percent), to_e4(in.quantity_available),
      to_e4(effective_price(in)), item_search_text(in), item_id);
}

// A plain SQL copy that keeps each row's stored effective price, search text, sort order and
// inventory link. Nothing is recomputed, and the copies get new ids.
void copy_items(db::Connection& conn, std::int64_t from_version, std::int64_t to_version) {
  conn.exec(
      "INSERT INTO price_list_items (version_id, catalog_number, name, variant, unit, "
      "unit_price_e4, price_with_processing_e4, discount_percent_e4, quantity_available_e4, "
      "effective_price_e4, inventory_item_id, search_text, sort_order) "
      "SELECT ?, catalog_number, name, variant, unit, unit_price_e4, price_with_processing_e4, "
      "discount_percent_e4, quantity_available_e4, effective_price_e4, inventory_item_id, "
      "search_text, sort_order FROM price_list_items WHERE version_id = ? ORDER BY sort_order, id",
      to_version, from_version);
}

// Scoped to the caller's company, so another company's list id gives the same 404 as a missing
// one. It returns the id so it can wrap id_param inline.
std::int64_t require_price_list(Context& ctx, std::int64_t id) {
  auto st = ctx.db().query("SELECT 1 FROM price_lists WHERE id = ? AND company_id = ?", id,
                           ctx.company_id());
  if (!st.step()) throw ApiError::not_found("price-list-not-found");
  return id;
}

// Not scoped by company, and it falls back to "PLN" when the list row does not exist.
std::string price_list_currency(db::Connection& conn, std::int64_t id) {
  auto st = conn.query("SELECT currency FROM price_lists WHERE id = ?", id);
  return st.step() ? st.text(0) : std::string("PLN");
}

// The partial unique indexes allow at most one draft and one published version per list, so LIMIT
// 1 is exact for those two statuses.
std::optional<Version> find_version(db::Connection& conn, std::int64_t price_list_id,
                                    const char* status) {
  auto st = conn.query(
      "SELECT id FROM price_list_versions WHERE price_list_id = ? AND status = ? LIMIT 1",
      price_list_id, status);
  if (!st.step()) return std::nullopt;
  // This second query fills the Version; its 404 cannot trigger here, since the id was just read
  // for this same list.
  return require_version(conn, price_list_id, st.i64(0));
}

// Matching on price_list_id too means a version id reached through another list's path is reported
// as version-not-found.
Version require_version(db::Connection& conn, std::int64_t price_list_id, std::int64_t version_id) {
  auto st = conn.query(
      "SELECT id, price_list_id, number, status, source, base_version_id, source_version_id "
      "FROM price_list_versions WHERE id = ? AND price_list_id = ?",
      version_id, price_list_id);
  if (!st.step()) throw ApiError::not_found("version-not-found");
  return {st.i64(0), st.i64(1), st.i32(2), st.text(3), st.text(4), st.opt_i64(5), st.opt_i64(6)};
}

http::Response DraftConflict::response() const {
  return http::Response::json({{"message", "price-list-has-draft"}, {"draft_version_id", id}}, 409);
}

void require_draft(const Version& v) {
  if (v.status != "draft") throw ApiError(409, "version-is-not-a-draft");
}

// Builds the full version JSON from the row plus three lookups through version_ref: the publisher,
// the base version (id and number) and the source version (number only).
json version_json(db::Connection& conn, std::int64_t version_id) {
  auto st = conn.query(
      "SELECT v.id, v.number, v.status, v.source, v.note, v.valid_from, v.published_at, "
      "v.items_count, v.base_version_id, v.summary, v.document_name, v.source_version_id "
      "FROM price_list_versions v WHERE v.id = ?",
      version_id);
  if (!st.step()) throw ApiError::not_found("version-not-found");
  json out = {{"id", st.i64(0)},
              {"number", st.i64(1)},
              {"status", st.text(2)},
              {"source", st.text(3)},
              {"note", optional_json(st.opt_text(4))},
              {"valid_from", optional_json(st.opt_text(5))},
              {"published_at", st.is_null(6) ? json(nullptr) : json(db::iso_time(st.i64(6)))},
              {"items_count", st.i64(7)}};
  const auto base = st.opt_i64(8);
  const auto summary = st.opt_text(9);
  const auto document = st.opt_text(10);
  const auto source_version = st.opt_i64(11);
  const auto ref = version_ref(conn, version_id);
  out["publisher"] = ref.is_null() ? json(nullptr) : ref["publisher"];
  json base_ref = version_ref(conn, base);
  out["base_version"] = base_ref.is_null()
                            ? json(nullptr)
                            : json{{"id", base_ref["id"]}, {"number", base_ref["number"]}};
  json source_ref = version_ref(conn, source_version);
  out["source_version"] =
      source_ref.is_null() ? json(nullptr) : json{{"number", source_ref["number"]}};
  // The summary is the JSON text written by refresh_version_stats. A version never refreshed has
  // no "summary" key at all, which load_price_list checks for.
  if (summary) out["summary"] = json::parse(*summary);
  // Only the stored file name is real. The URL is always null and the parsing status always
  // "completed".
  out["document"] = document ? json{{"original_filename", *document},
                                    {"file_url", nullptr},
                                    {"parsing_status", "completed"},
                                    {"parsing_error", nullptr}}
                             : json(nullptr);
  return out;
}

// Several queries run per list: the list with its supplier, a version count, the current and draft
// lookups, and version_json for each of them. The list runner's rows callback pays this cost once
// per listed id.
json load_price_list(Context& ctx, std::int64_t id) {
  auto& conn = ctx.db();
  auto st = conn.query(
      "SELECT p.id, p.name, p.currency, p.kind, p.is_active, p.description, s.id, s.name "
      "FROM price_lists p LEFT JOIN suppliers s ON s.id = p.supplier_id "
      "WHERE p.id = ? AND p.company_id = ?",
      id, ctx.company_id());
  if (!st.step()) throw ApiError::not_found("price-list-not-found");
  json out = {
      {"id", st.i64(0)},
      {"name", st.text(1)},
      {"currency", st.text(2)},
      {"kind", st.text(3)},
      {"is_active", st.boolean(4)},
      {"description", optional_json(st.opt_text(5))},
      {"supplier", st.is_null(6) ? json(nullptr) : json{{"id", st.i64(6)}, {"name", st.text(7)}}}};
  auto counts = conn.query("SELECT COUNT(*) FROM price_list_versions WHERE price_list_id = ?", id);
  counts.step();
  out["versions_count"] = counts.i64(0);
  const auto current = find_version(conn, id, "published");
  const auto draft = find_version(conn, id, "draft");
  out["current_version"] = current ? version_ref(conn, current->id) : json(nullptr);
  out["items_count"] = 0;
  // The item count is read from the published version's items_count column, which
  // refresh_version_stats maintains, not by counting rows.
  if (current) out["items_count"] = version_json(conn, current->id)["items_count"];
  if (draft) {
    auto v = version_json(conn, draft->id);
    out["draft_version"] = {{"id", v["id"]},
                            {"number", v["number"]},
                            {"source", v["source"]},
                            {"source_version", v["source_version"]},
                            {"document", v["document"]},
                            {"summary", v.contains("summary") ? v["summary"] : json(nullptr)}};
  } else {
    out["draft_version"] = nullptr;
  }
  return out;
}

// Throws DraftConflict, which gives a 409 with the draft's id, when the list already has a draft.
// The number is one past the highest so far: versions 1, 2 and 3 give 4. The current published
// version, if any, becomes the draft's base.
std::int64_t create_draft(Context& ctx, std::int64_t price_list_id, const std::string& source,
                          std::optional<std::int64_t> source_version_id,
                          std::optional<std::string> document_name) {
  auto& conn = ctx.db();
  if (auto draft = find_version(conn, price_list_id, "draft")) throw DraftConflict{draft->id};
  auto max =
      conn.query("SELECT coalesce(MAX(number), 0) FROM price_list_versions WHERE price_list_id = ?",
                 price_list_id);
  max.step();
  const int number = max.i32(0) + 1;
  const auto current = find_version(conn, price_list_id, "published");
  conn.exec(
      "INSERT INTO price_list_versions (price_list_id, number, status, source, base_version_id, "
      "source_version_id, document_name, created_at) VALUES (?, ?, 'draft', ?, ?, ?, ?, ?)",
      price_list_id, number, source,
      current ? std::optional<std::int64_t>(current->id) : std::nullopt, source_version_id,
      document_name, db::now());
  return conn.last_insert_id();
}

// Pairs each item of `version_id` with an unused base item of the same diff_key, taken in base
// order. With two base rows and three new rows under one key, the first two are compared and the
// third is "new". Base items left unpaired are reported as removed. With no base_id every item is
// new.
Diff diff_versions(db::Connection& conn, std::optional<std::int64_t> base_id,
                   std::int64_t version_id) {
  Diff d;
  const auto items = load_items(conn, version_id);
  std::vector<StoredItem> base;
  if (base_id) base = load_items(conn, *base_id);
  std::unordered_map<std::string, std::deque<std::size_t>> by_key;
  for (std::size_t i = 0; i < base.size(); ++i) by_key[diff_key(base[i].in)].push_back(i);
  std::vector<bool> matched(base.size(), false);
  int n_new = 0, n_mod = 0, n_same = 0, up = 0, down = 0;
  auto dec = [](const std::optional<Decimal>& v) { return v ? v->to_json() : json(nullptr); };
  for (const auto& it : items) {
    json row = item_json(it);
    std::optional<std::size_t> match;
    if (base_id) {
      auto found = by_key.find(diff_key(it.in));
      if (found != by_key.end() && !found->second.empty()) {
        match = found->second.front();
        found->second.pop_front();
        matched[*match] = true;
      }
    }
    if (!match) {
      row["change_type"] = "new";
      ++n_new;
      d.items.push_back(std::move(row));
      continue;
    }
    const auto& b = base[*match];
    const std::optional<Decimal> eff =
        it.effective_e4 ? std::optional<Decimal>(from_e4(*it.effective_e4)) : std::nullopt;
    const std::optional<Decimal> beff =
        b.effective_e4 ? std::optional<Decimal>(from_e4(*b.effective_e4)) : std::nullopt;
    // Catalog number and quantity available are not compared. When the key is the catalog number,
    // a rename alone is enough to make an item "modified".
    const bool changed = it.in.name != b.in.name || it.in.unit_price != b.in.unit_price ||
                         it.in.price_with_processing != b.in.price_with_processing || eff != beff ||
                         it.in.unit != b.in.unit || it.in.variant != b.in.variant ||
                         it.in.discount_percent != b.in.discount_percent;
    if (!changed) {
      row["change_type"] = "unchanged";
      ++n_same;
      d.items.push_back(std::move(row));
      continue;
    }
    row["change_type"] = "modified";
    ++n_mod;
    row["previous_values"] = {{"name", b.in.name},
                              {"unit_price", dec(b.in.unit_price)},
                              {"price_with_processing", dec(b.in.price_with_processing)},
                              {"effective_price", dec(beff)}};
    json changes = json::object();
    // A percentage is recorded only when both sides have a value and money::change_percent yields
    // one, so a price going from absent to set shows no entry in "changes".
    auto add_change = [&](const char* field, const std::optional<Decimal>& before,
                          const std::optional<Decimal>& after) {
      if (!before || !after) return;
      if (auto p = money::change_percent(*before, *after))
        changes[field] = {{"change_percent", p->to_json()}};
    };
    add_change("unit_price", b.in.unit_price, it.in.unit_price);
    add_change("price_with_processing", b.in.price_with_processing, it.in.price_with_processing);
    add_change("effective_price", beff, eff);
    row["changes"] = changes;
    // Up or down by the effective price, else by the unit price.
    const json* sign_of = nullptr;
    if (changes.contains("effective_price"))
      sign_of = &changes["effective_price"]["change_percent"];
    else if (changes.contains("unit_price"))
      sign_of = &changes["unit_price"]["change_percent"];
    if (sign_of) {
      const double p = sign_of->get<double>();
      if (p > 0) ++up;
      if (p < 0) ++down;
    }
    d.items.push_back(std::move(row));
  }
  int n_removed = 0;
  // Removed rows go to a separate list and are not counted in total_items, which counts only the
  // version's own items.
  for (std::size_t i = 0; i < base.size(); ++i) {
    if (matched[i]) continue;
    ++n_removed;
    json row = item_json(base[i]);
    row["change_type"] = "removed";
    d.removed.push_back(std::move(row));
  }
  d.summary = {{"total_items", static_cast<std::int64_t>(items.size())},
               {"new_items", n_new},
               {"modified_items", n_mod},
               {"removed_items", n_removed},
               {"unchanged_items", n_same},
               {"price_increased", up},
               {"price_decreased", down}};
  return d;
}

// Does nothing for an unknown version. Updating items_count here also fires the V4 trigger, which
// copies the count onto the list when this version is the published one.
void refresh_version_stats(db::Connection& conn, std::int64_t version_id) {
  auto st = conn.query("SELECT base_version_id FROM price_list_versions WHERE id = ?", version_id);
  if (!st.step()) return;
  const auto base = st.opt_i64(0);
  const auto diff = diff_versions(conn, base, version_id);
  conn.exec("UPDATE price_list_versions SET items_count = ?, summary = ? WHERE id = ?",
            diff.summary["total_items"].get<std::int64_t>(), diff.summary.dump(), version_id);
}

// Runs as delete-then-insert, so every change that could add, drop or reprice rows is picked up.
// The join keeps only items of the published version of an active list, so a deactivated list ends
// with no rows.
void reindex_search(db::Connection& conn, std::int64_t price_list_id) {
  conn.exec("DELETE FROM price_search WHERE price_list_id = ?", price_list_id);
  // sort_key is the effective price in euro at the `_e4` scale. For a PLN price of 123456 at
  // 4230000 per euro: 123456 × 1000 / 4230 = 29185 by integer division. A currency with no rate is
  // taken as 1:1. An item with no price gets the large default and sorts after every priced item.
  conn.exec(
      "INSERT INTO price_search (item_id, company_id, price_list_id, search_text, sort_key, kind, "
      "supplier_id) "
      "SELECT i.id, p.company_id, p.id, i.search_text, "
      "coalesce(i.effective_price_e4 * 1000 / (coalesce(r.per_euro_e6, 1000000) / 1000), "
      "9000000000000000000), p.kind, p.supplier_id FROM price_list_items i "
      "JOIN price_list_versions v ON v.id = i.version_id AND v.status = 'published' "
      "JOIN price_lists p ON p.id = v.price_list_id AND p.is_active = 1 "
      "LEFT JOIN currency_rates r ON r.currency = p.currency "
      "WHERE p.id = ?",
      price_list_id);
}

}  // namespace kelvane::pricing
