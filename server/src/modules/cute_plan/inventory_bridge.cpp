// The one call from cut plans into inventory: an offcut becomes a stock item.
#include "core/http/message.hpp"
#include "cute_plan.hpp"

#if __has_include("modules/inventory/stock.hpp")
#include "modules/inventory/stock.hpp"
// KELVANE_HAS_INVENTORY is defined only when the inventory header is found at build time. It
// chooses between the real body below and the 503 branch.
#define KELVANE_HAS_INVENTORY 1
#endif

namespace kelvane::cute_plan {

// Turns one offcut into a single inventory piece (unit "szt", quantity 1, kind "remnant") and
// returns the id that create_item gives back. send_remnants stores that id against the offcut's
// key.
std::int64_t create_remnant_item(db::Connection& conn, const RemnantItem& item) {
#ifdef KELVANE_HAS_INVENTORY
  inventory::NewItem in;
  in.company_id = item.company_id;
  // A material type of the plan that is gone (or never was this company's) is left off.
  if (item.type_id) {
    auto t = conn.query("SELECT 1 FROM inventory_types WHERE id = ? AND company_id = ?",
                        *item.type_id, item.company_id);
    // The type link is kept only when a row with that id exists in the same company. Otherwise the
    // item is created with no type rather than failing.
    if (t.step()) in.type_id = item.type_id;
  }
  in.name = item.name;
  in.unit = "szt";
  in.quantity = "1";
  in.kind = "remnant";
  // Sizes go in as millimetres, area in m² and price as computed by the caller. The source block
  // points back to the plan. Its notes show the sheet number and the offcut's x and y cut to whole
  // numbers, e.g. "Płyta 2, pozycja 0×1200 mm".
  in.attributes = {{"length_mm", item.length},
                   {"width_mm", item.width},
                   {"material", item.material},
                   {"area_m2", item.area},
                   {"estimated_price", item.estimated_price},
                   {"condition", "good"},
                   {"item_kind", "recovery"},
                   {"description", item.description},
                   {"source",
                    {{"type", "cute_plan"},
                     {"id", item.plan_id},
                     {"operation", "cutting"},
                     {"notes", "Płyta " + std::to_string(item.sheet) + ", pozycja " +
                                   std::to_string(static_cast<long long>(item.x)) + "×" +
                                   std::to_string(static_cast<long long>(item.y)) + " mm"}}}};
  in.reference_type = "cut-plan";
  in.reference_id = item.plan_id;
  in.user_id = item.user_id;
  return inventory::create_item(conn, in);
#else
  (void)conn;
  (void)item;
  // Without the inventory module every call throws. The exception leaves send_remnants before its
  // tx.commit.
  throw http::ApiError(503, "inventory-not-available");
#endif
}

}  // namespace kelvane::cute_plan
