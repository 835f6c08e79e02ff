// Demo stock of the workshop: board and slab types with their attributes, sheets and
// offcuts, tools, and movements behind every quantity.
#include "inventory.hpp"

namespace kelvane::inventory {
namespace {

// One demo item type: its name, display colour and its attribute definitions as a JSON array.
struct DemoType {
  const char* name;
  const char* color;
  const char* attributes;
};

// One demo item; empty sku or price strings and a min_stock of 0 are stored as NULL.
struct DemoItem {
  const char* name;
  int type;  // index into the types, -1 for none
  const char* unit;
  const char* quantity;
  const char* location;
  const char* sku;
  const char* kind;
  const char* price;
  const char* condition;
  int min_stock;
  const char* attributes;
};

}  // namespace

// Inserts the types first, then creates each item, overwrites the fields that creation does not
// set, and finally adds movements and one status change.
void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  const DemoType types[] = {
      {"Płyta MDF", "#C08A4B",
       R"([{"key":"thickness_mm","label":"Grubość","unit":"mm"},{"key":"length_mm","label":"Długość","unit":"mm"},{"key":"width_mm","label":"Szerokość","unit":"mm"}])"},
      {"Sklejka", "#D9B26F",
       R"([{"key":"thickness_mm","label":"Grubość","unit":"mm"},{"key":"wood","label":"Gatunek"}])"},
      {"Drewno lite", "#8B5A2B",
       R"([{"key":"wood","label":"Gatunek"},{"key":"moisture_pct","label":"Wilgotność","unit":"%"}])"},
      {"Kamień", "#7A7F87",
       R"([{"key":"material","label":"Materiał"},{"key":"thickness_mm","label":"Grubość","unit":"mm"}])"},
      {"Narzędzia", "#2F6DB5", R"([{"key":"serial","label":"Numer seryjny"}])"},
  };
  // Kept in the same order as types, so DemoItem::type indexes it directly.
  std::vector<std::int64_t> type_ids;
  const auto now = db::now();
  // sort_order runs 0 to 4 in array order, which is the order item_json lists types in.
  int order = 0;
  for (const auto& t : types) {
    conn.exec(
        "INSERT INTO inventory_types (company_id, name, slug, color, sort_order, attributes, "
        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        seed.company_id, t.name, slugify(t.name), t.color, order++, t.attributes, now, now);
    type_ids.push_back(conn.last_insert_id());
  }
  const DemoItem items[] = {
      {"Płyta MDF 18 mm 2800×2070", 0, "szt", "14", "Magazyn A, regał 1", "MDF-18-2800", "material",
       "189.00", "new", 5, R"({"thickness_mm":18,"length_mm":2800,"width_mm":2070})"},
      {"Płyta MDF 8 mm 2800×2070", 0, "szt", "3", "Magazyn A, regał 1", "MDF-08-2800", "material",
       "96.50", "new", 4, R"({"thickness_mm":8,"length_mm":2800,"width_mm":2070})"},
      {"Sklejka brzozowa 15 mm", 1, "szt", "9", "Magazyn A, regał 2", "SKL-BRZ-15", "material",
       "245.00", "new", 2,
       R"({"thickness_mm":15,"wood":"brzoza","length_mm":2500,"width_mm":1250})"},
      {"Deska dębowa 40 mm", 2, "szt", "26", "Suszarnia, stos 3", "DAB-40", "material", "310.00",
       "good", 10,
       R"({"wood":"dąb","moisture_pct":9,"thickness_mm":40,"length_mm":3000,"width_mm":220})"},
      {"Blat granitowy Impala 30 mm", 3, "szt", "2", "Hala B, stojak kamienny", "GRA-IMP-30",
       "material", "1450.00", "new", 1,
       R"({"material":"granit Impala","thickness_mm":30,"length_mm":3000,"width_mm":1400})"},
      {"Resztka granitu 820×600", 3, "szt", "1", "Hala B, resztki", "", "recovery", "240.00",
       "good", 0,
       R"({"material":"granit Impala","thickness_mm":30,"length_mm":820,"width_mm":600})"},
      {"Resztka MDF 18 mm 1200×640", 0, "szt", "4", "Magazyn A, kosz resztek", "", "recovery", "",
       "like_new", 0, R"({"thickness_mm":18,"length_mm":1200,"width_mm":640})"},
      {"Pilarka formatowa Felder K 700", 4, "szt", "1", "Hala A, stanowisko 1", "NARZ-PF-01",
       "material", "38500.00", "good", 0, R"({"serial":"K700-2019-4471"})"},
      {"Wkrętarka akumulatorowa 18 V", 4, "szt", "6", "Narzędziownia, szafa 2", "NARZ-WK-18",
       "material", "689.00", "fair", 2, R"({"serial":"WK18-22-0193"})"},
      {"Frez prosty 12 mm", 4, "szt", "0", "Narzędziownia, szuflada 4", "NARZ-FR-12", "material",
       "79.90", "new", 3, R"({})"},
      {"Obrzeże ABS dąb 22 mm", -1, "mb", "412.5", "Magazyn A, regał 4", "ABS-DAB-22", "material",
       "1.85", "new", 100, R"({})"},
  };
  for (const auto& it : items) {
    NewItem n;
    n.company_id = seed.company_id;
    // An index of -1 leaves type_id unset, as for the edge banding.
    if (it.type >= 0) n.type_id = type_ids[static_cast<std::size_t>(it.type)];
    n.name = it.name;
    n.unit = it.unit;
    n.quantity = it.quantity;
    // The item's own kind (material or recovery) is written by the UPDATE below.
    n.kind = "receipt";
    n.location = it.location;
    n.attributes = json::parse(it.attributes);
    n.user_id = seed.owner_id;
    const auto id = create_item(conn, n);
    // Empty strings and a zero minimum are turned into NULL here rather than stored as blanks or
    // 0.
    conn.exec(
        "UPDATE inventory_items SET kind = ?, sku = ?, estimated_price = ?, condition = ?, "
        "min_stock_level = ? WHERE id = ?",
        it.kind, *it.sku ? std::optional<std::string>(it.sku) : std::nullopt,
        *it.price ? std::optional<std::string>(it.price) : std::nullopt, it.condition,
        it.min_stock > 0 ? std::optional<std::int64_t>(it.min_stock) : std::nullopt, id);
    // Refreshed after the UPDATE because the search text includes the SKU it just wrote.
    refresh_search_text(conn, id);
  }
  // A little history: a delivery, an issue to production.
  auto first = conn.query("SELECT id FROM inventory_items WHERE company_id = ? ORDER BY id LIMIT 1",
                          seed.company_id);
  // The lowest id is the first item created, the 18 mm MDF; the issue of -2 and the receipt of 2
  // net to zero.
  if (first.step()) {
    const auto id = first.i64(0);
    MovementInput m;
    m.company_id = seed.company_id;
    m.item_id = id;
    m.quantity = "-2";
    m.kind = "issue";
    m.user_id = seed.worker_id;
    m.note = "Zlecenie: szafa do przedpokoju";
    record_movement(conn, m);
    m.quantity = "2";
    m.kind = "receipt";
    m.user_id = seed.manager_id;
    m.note = "Dostawa uzupełniająca";
    record_movement(conn, m);
  }
  // Matched by SKU, so the router bit seeded with quantity 0 ends up damaged.
  conn.exec("UPDATE inventory_items SET status = 'damaged' WHERE company_id = ? AND sku = ?",
            seed.company_id, "NARZ-FR-12");
}

}  // namespace kelvane::inventory
