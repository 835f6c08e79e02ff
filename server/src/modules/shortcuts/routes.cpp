/*
 * Serves each member's shortcut menu within a company, stored as one row per key in
 * user_shortcuts. load returns the stored rows sorted by sort_order then key, or the default
 * catalogue when none are stored. Saving validates the sent list, appends every key the client
 * left out that is currently listed, and upserts all rows in one transaction. Reset deletes the
 * rows so later reads fall back to the defaults.
 */
#include <algorithm>
#include <set>

#include "core/http/validate.hpp"
#include "modules/shortcuts/shortcuts.hpp"

namespace kelvane::shortcuts {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

namespace {

// The order here is the default order: sort_order 1 to 11, with the first kVisibleByDefault (6)
// visible.
const std::vector<std::string> kCatalogue = {
    "slab_cutting", "calculator", "add_material", "add_slab",  "create_quote", "create_reservation",
    "board",        "quotes",     "pricing",      "inventory", "labels"};
constexpr std::size_t kVisibleByDefault = 6;
constexpr std::size_t kMaxShortcuts = 50;

json load(Context& ctx) {
  auto st = ctx.db().query(
      "SELECT shortcut_key, is_visible, sort_order FROM user_shortcuts WHERE company_id = ? AND "
      "user_id = ?"
      " ORDER BY sort_order, shortcut_key",
      ctx.company_id(), ctx.user_id());
  json list = json::array();
  while (st.step()) {
    list.push_back(
        {{"shortcut_key", st.text(0)}, {"is_visible", st.boolean(1)}, {"sort_order", st.i64(2)}});
  }
  // An empty result means nothing is stored, so the defaults stand in.
  return list.empty() ? default_shortcuts() : list;
}

Response get_shortcuts(Context& ctx) {
  return Response::json({{"shortcuts", load(ctx)}});
}

Response save_shortcuts(Context& ctx) {
  auto body = ctx.body();
  auto list = body.find("shortcuts");
  if (list == body.end() || !list->is_array())
    throw ApiError::field("shortcuts", "shortcuts-must-be-a-list");
  // The limit of 50 is checked on the sent list here and again on the merged list below.
  if (list->size() > kMaxShortcuts) throw ApiError::field("shortcuts", "too-many-shortcuts");
  FieldErrors e;
  std::set<std::string> seen;
  struct Row {
    std::string key;
    bool visible;
    std::int64_t order;
  };
  std::vector<Row> rows;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& item = (*list)[i];
    // Error paths name the item, e.g. 'shortcuts.2.shortcut_key' for the third entry.
    std::string prefix = "shortcuts." + std::to_string(i) + ".";
    if (!item.is_object()) {
      e.add("shortcuts." + std::to_string(i), "invalid-type");
      continue;
    }
    // Keys outside today's catalogue are kept (newer clients know more), within a safe shape.
    std::string key = http::get_string(item, "shortcut_key", e);
    bool visible = http::get_bool(item, "is_visible", true, e);
    auto order = http::get_int(item, "sort_order", e);
    if (key.empty() || key.size() > 64 ||
        key.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
      e.add(prefix + "shortcut_key", "invalid-shortcut-key");
    } else if (!seen.insert(key).second) {
      e.add(prefix + "shortcut_key", "duplicate-shortcut-key");
    }
    // A missing sort_order falls back to the entry's 1-based position in the sent list.
    rows.push_back({key, visible, order.value_or(static_cast<std::int64_t>(i + 1))});
  }
  e.throw_if_any();
  // Upsert by key. A client only sends the shortcuts it can show (rights, company), so every
  // key it left out is kept, after the sent ones in its old relative order. While nothing is
  // stored the defaults are the current list, so they are kept the same way.
  auto& db = ctx.db();
  db::Transaction tx(db);
  auto current = load(ctx);
  std::int64_t next = 0;
  // Example: sent orders are 1, 2 and 3, so next starts at 3. Left-out keys then get 4, 5 and
  // onward, in their current order.
  for (const auto& r : rows) next = std::max(next, r.order);
  for (const auto& item : current) {
    auto key = item.at("shortcut_key").get<std::string>();
    if (seen.count(key)) continue;
    rows.push_back({key, item.at("is_visible").get<bool>(), ++next});
  }
  // The merge can exceed the limit even when the sent list did not; the error is thrown before
  // anything is committed.
  if (rows.size() > kMaxShortcuts) throw ApiError::field("shortcuts", "too-many-shortcuts");
  for (const auto& r : rows) {
    db.exec(
        "INSERT INTO user_shortcuts (company_id, user_id, shortcut_key, is_visible, sort_order) "
        "VALUES (?, ?, ?, ?, ?)"
        " ON CONFLICT (company_id, user_id, shortcut_key)"
        " DO UPDATE SET is_visible = excluded.is_visible, sort_order = excluded.sort_order",
        ctx.company_id(), ctx.user_id(), r.key, r.visible, r.order);
  }
  // The list is read back inside the same transaction, before the commit.
  auto saved = load(ctx);
  tx.commit();
  return Response::json({{"shortcuts", saved}});
}

// Only this user's rows for this company are deleted.
Response reset_shortcuts(Context& ctx) {
  ctx.db().exec("DELETE FROM user_shortcuts WHERE company_id = ? AND user_id = ?", ctx.company_id(),
                ctx.user_id());
  return Response::json({{"shortcuts", default_shortcuts()}});
}

}  // namespace

json default_shortcuts() {
  json list = json::array();
  for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
    list.push_back({{"shortcut_key", kCatalogue[i]},
                    {"is_visible", i < kVisibleByDefault},
                    {"sort_order", static_cast<std::int64_t>(i + 1)}});
  }
  return list;
}

void install_routes(App& app) {
  // Any member of the company keeps their own shortcuts; no module right is needed.
  app.router.get("companies/user-shortcuts", http::guard::member(), get_shortcuts);
  app.router.put("companies/user-shortcuts", http::guard::member(), save_shortcuts);
  app.router.post("companies/user-shortcuts/reset", http::guard::member(), reset_shortcuts);
}

}  // namespace kelvane::shortcuts
