// Versions of a price list: history, drafts, publishing, restoring, item edits,
// the all-or-nothing import and the comparison of two versions.
#include <filesystem>
#include <fstream>
#include <string>

#include "core/auth/auth.hpp"
#include "core/http/validate.hpp"
#include "price_list_store.hpp"

namespace kelvane::pricing {
namespace {

using http::ApiError;
using http::Context;
using http::Response;
namespace fs = std::filesystem;

// This one cap applies to both import rows and bulk-update items.
constexpr std::size_t kMaxImportRows = 100000;

// The id from the path is checked against the caller's company. A malformed or foreign id answers
// 404 "price-list-not-found".
std::int64_t list_id(Context& ctx) {
  return require_price_list(ctx, ctx.id_param("priceListId", "price-list-not-found"));
}

// The version must belong to the given list, so a version of another list cannot be reached
// through this path.
Version version_of(Context& ctx, std::int64_t list) {
  return require_version(ctx.db(), list, ctx.id_param("versionId", "version-not-found"));
}

json list_head(Context& ctx, std::int64_t list) {
  auto full = load_price_list(ctx, list);
  return {{"name", full["name"]}, {"supplier", full["supplier"]}, {"currency", full["currency"]}};
}

// Runs a draft-making handler, answering a second draft with its id.
template <typename F>
Response guarded_draft(F&& make) {
  // The conflict is caught outside the handler's lambda. By the time it is caught, the transaction
  // object there has left scope without commit.
  try {
    return make();
  } catch (const DraftConflict& c) {
    return c.response();
  }
}

// All ids are read before version_json is called, so the listing statement has finished before
// each version runs its own queries on the same connection.
Response versions(Context& ctx) {
  const auto list = list_id(ctx);
  auto& conn = ctx.db();
  json out = json::array();
  auto st = conn.query(
      "SELECT id FROM price_list_versions WHERE price_list_id = ? ORDER BY number DESC", list);
  std::vector<std::int64_t> ids;
  while (st.step()) ids.push_back(st.i64(0));
  for (auto id : ids) out.push_back(version_json(conn, id));
  // The draft and the published version are looked up separately. Either is null when the list has
  // none.
  const auto draft = find_version(conn, list, "draft");
  const auto current = find_version(conn, list, "published");
  return Response::json({{"price_list", list_head(ctx, list)},
                         {"versions", out},
                         {"draft_version_id", draft ? json(draft->id) : json(nullptr)},
                         {"current_version_id", current ? json(current->id) : json(nullptr)}});
}

Response version_detail(Context& ctx) {
  const auto list = list_id(ctx);
  const auto v = version_of(ctx, list);
  auto& conn = ctx.db();
  auto out = version_json(conn, v.id);
  // The version is compared against its own base. With no base, every item shows as new.
  const auto diff = diff_versions(conn, v.base_version_id, v.id);
  out["items"] = diff.items;
  out["removed_items"] = diff.removed;
  out["summary"] = diff.summary;
  out["price_list"] = list_head(ctx, list);
  return Response::json(out);
}

Response create_manual(Context& ctx) {
  const auto list = list_id(ctx);
  // Only "manual" is accepted for source, and a missing source defaults to it. Other sources come
  // from the import and restore routes.
  const auto source = ctx.body().value("source", std::string("manual"));
  if (source != "manual") throw ApiError::field("source", "source-is-invalid");
  return guarded_draft([&] {
    auto& conn = ctx.db();
    db::Transaction tx(conn);
    const auto id = create_draft(ctx, list, "manual", std::nullopt, std::nullopt);
    // The new draft starts as a copy of the published items, or empty when nothing is published
    // yet. Its stats are counted only after the copy.
    if (auto current = find_version(conn, list, "published")) copy_items(conn, current->id, id);
    refresh_version_stats(conn, id);
    tx.commit();
    return Response::json(version_json(conn, id), 201);
  });
}

// "YYYY-MM-DD" with a plausible month and day.
bool is_date(const std::string& d) {
  // The shape is checked first, so std::stoi only ever sees digits. The day is checked only
  // against 1–31, whatever the month.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (std::size_t i = 0; i < d.size(); ++i)
    if (i != 4 && i != 7 && (d[i] < '0' || d[i] > '9')) return false;
  const int month = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Empty strings are stored as NULL.
std::optional<std::string> null_if_empty(const std::string& s) {
  return s.empty() ? std::nullopt : std::optional<std::string>(s);
}

Response publish(Context& ctx) {
  const auto list = list_id(ctx);
  const auto body = ctx.body();
  http::FieldErrors errors;
  // Input errors are all collected and thrown before the transaction opens.
  const std::string valid_from = http::trim(http::get_string(body, "valid_from", errors));
  if (!valid_from.empty() && !is_date(valid_from))
    errors.add("valid_from", "valid-from-must-be-a-date");
  const std::string note = http::trim(http::get_string(body, "note", errors));
  if (http::utf8_length(note) > 1000) errors.add("note", "note-exceeds-maximum-length");
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto v = version_of(ctx, list);
  require_draft(v);
  // Publishing an empty draft answers 422 "version-is-empty".
  auto count = conn.query("SELECT COUNT(*) FROM price_list_items WHERE version_id = ?", v.id);
  count.step();
  if (count.i64(0) == 0) throw ApiError(422, "version-is-empty");
  // The current published version is archived before the draft is promoted, so the list is left
  // with only the new version published.
  conn.exec(
      "UPDATE price_list_versions SET status = 'archived' WHERE price_list_id = ? AND status = "
      "'published'",
      list);
  conn.exec(
      "UPDATE price_list_versions SET status = 'published', valid_from = ?, note = ?, "
      "published_at = ?, publisher_id = ? WHERE id = ?",
      null_if_empty(valid_from), null_if_empty(note), db::now(), ctx.user_id(), v.id);
  // The search index is rebuilt inside the same transaction, after the status change, so it picks
  // up the newly published items.
  reindex_search(conn, list);
  tx.commit();
  return Response::json(version_json(conn, v.id));
}

Response discard(Context& ctx) {
  const auto list = list_id(ctx);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto v = version_of(ctx, list);
  require_draft(v);
  // Only a draft can be discarded. require_draft above enforces this.
  conn.exec("DELETE FROM price_list_versions WHERE id = ?", v.id);
  tx.commit();
  return Response::empty(204);
}

Response restore(Context& ctx) {
  const auto list = list_id(ctx);
  return guarded_draft([&] {
    auto& conn = ctx.db();
    db::Transaction tx(conn);
    const auto v = version_of(ctx, list);
    // Only archived versions can be restored. The new draft records the restored version as its
    // source_version_id.
    if (v.status != "archived") throw ApiError(409, "only-archived-versions-can-be-restored");
    const auto id = create_draft(ctx, list, "restore", v.id, std::nullopt);
    copy_items(conn, v.id, id);
    refresh_version_stats(conn, id);
    tx.commit();
    return Response::json(version_json(conn, id), 201);
  });
}

// No inventory is kept in this installation yet: nothing can be linked.
Response match_inventory(Context& ctx) {
  const auto list = list_id(ctx);
  const auto v = version_of(ctx, list);
  require_draft(v);
  // Every item of the draft is reported as not found.
  auto count = ctx.db().query("SELECT COUNT(*) FROM price_list_items WHERE version_id = ?", v.id);
  count.step();
  return Response::json({{"matched", 0}, {"partial", 0}, {"not_found", count.i64(0)}});
}

int next_sort_order(db::Connection& conn, std::int64_t version_id) {
  // MAX + 1 appends after the last item. Orders 0..4 give 5, and an empty version gives
  // coalesce(-1) + 1 = 0.
  auto st = conn.query(
      "SELECT coalesce(MAX(sort_order), -1) + 1 FROM price_list_items WHERE version_id = ?",
      version_id);
  st.step();
  return st.i32(0);
}

Response add_item(Context& ctx) {
  const auto list = list_id(ctx);
  http::FieldErrors errors;
  const auto in = read_item(ctx.body(), "", errors);
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto v = version_of(ctx, list);
  require_draft(v);
  // Field errors are thrown only after the version checks, so a missing or non-draft version is
  // reported before bad input.
  errors.throw_if_any();
  const auto id = insert_item(conn, v.id, in, next_sort_order(conn, v.id));
  refresh_version_stats(conn, v.id);
  tx.commit();
  return Response::json({{"id", id}}, 201);
}

Response bulk_update(Context& ctx) {
  const auto list = list_id(ctx);
  const auto body = ctx.body();
  if (!body.contains("items") || !body["items"].is_array())
    throw ApiError::field("items", "items-must-be-a-list");
  const auto& items = body["items"];
  if (items.size() > kMaxImportRows) throw ApiError::field("items", "items-exceed-maximum");
  http::FieldErrors errors;
  std::vector<std::pair<std::int64_t, ItemInput>> updates;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string prefix = "items." + std::to_string(i) + ".";
    const auto in = read_item(items[i], prefix, errors);
    std::optional<std::int64_t> id;
    // An item without an id still records its field errors, and its id becomes 0. The batch is
    // rejected before that 0 is ever used.
    if (items[i].is_object()) id = http::get_int(items[i], "id", errors);
    if (!id) errors.add(prefix + "id", "id-is-required");
    updates.emplace_back(id.value_or(0), in);
  }
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto v = version_of(ctx, list);
  require_draft(v);
  errors.throw_if_any();
  // Each id must belong to this draft. Failures are keyed by array index, and any single one
  // rejects the whole batch before anything is written.
  for (std::size_t i = 0; i < updates.size(); ++i) {
    auto st = conn.query("SELECT 1 FROM price_list_items WHERE id = ? AND version_id = ?",
                         updates[i].first, v.id);
    if (!st.step()) errors.add("items." + std::to_string(i) + ".id", "item-not-found");
  }
  errors.throw_if_any();
  // Updates run only once every item has passed validation and the existence check.
  for (const auto& [id, in] : updates) update_item(conn, id, in);
  refresh_version_stats(conn, v.id);
  tx.commit();
  return Response::json({{"updated", static_cast<std::int64_t>(updates.size())}});
}

// Deleting an item that is already gone succeeds, so a retried save does not fail.
Response delete_item(Context& ctx) {
  const auto list = list_id(ctx);
  const auto item = ctx.id_param("itemId", "item-not-found");
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto v = version_of(ctx, list);
  require_draft(v);
  // The delete is limited to this draft's version_id, so an item id from another version deletes
  // nothing.
  conn.exec("DELETE FROM price_list_items WHERE id = ? AND version_id = ?", item, v.id);
  refresh_version_stats(conn, v.id);
  tx.commit();
  return Response::empty(204);
}

Response restore_item(Context& ctx) {
  const auto list = list_id(ctx);
  http::FieldErrors errors;
  const auto base_item = http::get_int(ctx.body(), "base_item_id", errors);
  // "Required" is added only when get_int has not already reported its own error for the field.
  if (!base_item && !errors.has("base_item_id"))
    errors.add("base_item_id", "base-item-id-is-required");
  errors.throw_if_any();
  auto& conn = ctx.db();
  db::Transaction tx(conn);
  const auto v = version_of(ctx, list);
  require_draft(v);
  // A draft with no base has nothing removed that could be restored.
  if (!v.base_version_id) throw ApiError::field("base_item_id", "base-item-not-found");
  const auto diff = diff_versions(conn, v.base_version_id, v.id);
  bool removed = false;
  // Only items present in the base and absent from the draft can come back. Restoring an item the
  // draft still holds fails with "base-item-not-found".
  for (const auto& r : diff.removed)
    if (r["id"].get<std::int64_t>() == *base_item) removed = true;
  if (!removed) throw ApiError::field("base_item_id", "base-item-not-found");
  // The base item is copied with its inventory link and appended after the draft's last item.
  for (const auto& it : load_items(conn, *v.base_version_id))
    if (it.id == *base_item)
      insert_item(conn, v.id, it.in, next_sort_order(conn, v.id), it.inventory_item_id);
  refresh_version_stats(conn, v.id);
  tx.commit();
  return Response::empty(204);
}

// The rows of an import: inline (`rows`), or a JSON file the caller uploaded before
// (`upload_uuid`, through POST uploads), for imports beyond the request size limit.
json import_rows(Context& ctx, const json& body) {
  // Inline rows take precedence, and upload_uuid is read only when `rows` is absent.
  if (body.contains("rows")) return body["rows"];
  http::FieldErrors errors;
  const auto uuid = http::to_lower(http::trim(http::get_string(body, "upload_uuid", errors)));
  errors.throw_if_any();
  if (uuid.empty()) throw ApiError::field("file", "file-is-required");
  // The upload must belong to the calling user. The uuid is lowercased before the lookup.
  auto st =
      ctx.db().query("SELECT stored_name FROM temporary_uploads WHERE uuid = ? AND user_id = ?",
                     uuid, ctx.user_id());
  if (!st.step()) throw ApiError::field("file", "file-is-required");
  const fs::path path = fs::path(ctx.app.uploads_dir()) / "tmp" / st.text(0);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ApiError::field("file", "file-must-be-a-valid-file");
  // Parsing without exceptions marks bad JSON as discarded. That, a non-object, or a missing
  // `rows` key all answer "file-must-be-a-valid-file".
  const json parsed = json::parse(in, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("rows"))
    throw ApiError::field("file", "file-must-be-a-valid-file");
  return parsed["rows"];
}

Response import(Context& ctx) {
  const auto list = list_id(ctx);
  const auto body = ctx.body();
  http::FieldErrors errors;
  // A blank filename becomes absent, and the draft is then named "import".
  auto filename = http::get_optional_string(body, "original_filename", errors);
  if (filename) {
    filename = http::trim(*filename);
    if (filename->empty())
      filename.reset();
    else if (http::utf8_length(*filename) > 255)
      filename = filename->substr(0, 255);
  }
  errors.throw_if_any();
  const json rows = import_rows(ctx, body);
  if (!rows.is_array()) throw ApiError::field("rows", "rows-must-be-a-list");
  if (rows.empty()) throw ApiError::field("rows", "rows-are-required");
  if (rows.size() > kMaxImportRows) throw ApiError::field("rows", "rows-exceed-maximum");
  // Every row is checked before anything is written: one bad row imports nothing.
  std::vector<ItemInput> items;
  items.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    items.push_back(read_item(rows[i], "rows." + std::to_string(i) + ".", errors));
  // Per-row field errors are kept but re-raised under the single code "import-has-invalid-rows".
  if (!errors.empty()) {
    try {
      errors.throw_if_any();
    } catch (const ApiError& e) {
      throw ApiError(422, "import-has-invalid-rows", e.errors());
    }
  }
  // The draft is created only after every row is valid. Items keep the row order, with sort_order
  // running from 0 to n-1.
  return guarded_draft([&] {
    auto& conn = ctx.db();
    db::Transaction tx(conn);
    const auto id =
        create_draft(ctx, list, "import", std::nullopt, filename.value_or(std::string("import")));
    int order = 0;
    for (const auto& in : items) insert_item(conn, id, in, order++);
    refresh_version_stats(conn, id);
    tx.commit();
    return Response::json(version_json(conn, id), 201);
  });
}

Response compare(Context& ctx) {
  const auto list = list_id(ctx);
  http::FieldErrors errors;
  // An empty, non-digit or over-18-digit value is recorded as "version-is-required" and returns 0.
  // Both parameters are checked before any error is thrown.
  auto id_of = [&](const char* name) -> std::int64_t {
    const auto& raw = ctx.req.query_param(name);
    if (raw.empty() || raw.size() > 18 ||
        raw.find_first_not_of("0123456789") != std::string::npos) {
      errors.add(name, "version-is-required");
      return 0;
    }
    return std::stoll(raw);
  };
  const auto a = id_of("version_a"), b = id_of("version_b");
  errors.throw_if_any();
  auto& conn = ctx.db();
  // Both versions must belong to the list. Version a serves as the base, so `removed` lists items
  // in a but not in b.
  require_version(conn, list, a);
  require_version(conn, list, b);
  const auto diff = diff_versions(conn, a, b);
  auto head = [&](std::int64_t id) {
    auto v = version_json(conn, id);
    return json{{"id", v["id"]},
                {"number", v["number"]},
                {"status", v["status"]},
                {"source", v["source"]},
                {"published_at", v["published_at"]},
                {"valid_from", v["valid_from"]},
                {"items_count", v["items_count"]}};
  };
  return Response::json({{"price_list", list_head(ctx, list)},
                         {"version_a", head(a)},
                         {"version_b", head(b)},
                         {"summary", diff.summary},
                         {"items", diff.items},
                         {"removed_items", diff.removed}});
}

}  // namespace

// View rights are enough for reading. Edits need "edit" rights.
void install_version_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  const std::string base = "companies/price-lists/{priceListId}";
  const std::string v = base + "/versions/{versionId}";
  r.get(base + "/versions", company("pricing", "view"), versions);
  r.post(base + "/versions", company("pricing", "edit"), create_manual);
  r.get(v, company("pricing", "view"), version_detail);
  r.del(v, company("pricing", "edit"), discard);
  r.post(v + "/publish", company("pricing", "edit"), publish);
  r.post(v + "/restore", company("pricing", "edit"), restore);
  r.post(v + "/match-inventory", company("pricing", "edit"), match_inventory);
  r.post(v + "/items", company("pricing", "edit"), add_item);
  r.put(v + "/items/bulk", company("pricing", "edit"), bulk_update);
  r.post(v + "/items/restore", company("pricing", "edit"), restore_item);
  r.del(v + "/items/{itemId}", company("pricing", "edit"), delete_item);
  // Files are read in the browser; the server keeps no document to read again.
  r.post(v + "/reparse", company("pricing", "edit"),
         [](Context&) -> Response { throw ApiError(409, "document-cannot-be-reparsed"); });
  // Importing needs "create" rights rather than "edit", because it makes a new draft.
  r.post(base + "/import", company("pricing", "create"), import);
  r.get(base + "/compare", company("pricing", "view"), compare);
}

}  // namespace kelvane::pricing
