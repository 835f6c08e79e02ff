// Demo price lists of a stone and carpentry workshop, and a few calculations.
#include "price_list_store.hpp"

namespace kelvane::pricing {
namespace {

// One catalogue row held as C strings, where nullptr marks an absent value; opt and dec turn that
// into std::nullopt.
struct DemoItem {
  const char *catalog, *name, *variant, *unit, *price, *with_processing, *discount;
};

// Maps a null pointer to nullopt, for optional text columns.
std::optional<std::string> opt(const char* s) {
  return s ? std::optional<std::string>(s) : std::nullopt;
}
// nullptr yields nullopt; otherwise the result is whatever money::Decimal::parse returns for the
// text.
std::optional<money::Decimal> dec(const char* s) {
  return s ? money::Decimal::parse(s) : std::nullopt;
}

// Inserts a supplier for the company and returns its new row id.
std::int64_t add_supplier(db::Connection& conn, std::int64_t company, const char* name) {
  conn.exec("INSERT INTO suppliers (company_id, name, created_at) VALUES (?, ?, ?)", company, name,
            db::now());
  return conn.last_insert_id();
}

// Creates an active price list with no versions. supplier links the row by id, while supplier_name
// only feeds the search text.
std::int64_t add_list(db::Connection& conn, std::int64_t company, const char* name,
                      const char* kind, const char* currency, std::optional<std::int64_t> supplier,
                      const char* description, const char* supplier_name) {
  const auto now = db::now();
  // Search text is the folded list name, followed by a separator character and the folded supplier
  // name when one is given.
  std::string search = fold(name);
  if (supplier_name) search.append("\x1f").append(fold(supplier_name));
  conn.exec(
      "INSERT INTO price_lists (company_id, name, currency, kind, is_active, description, "
      "supplier_id, search_text, created_at, updated_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?)",
      company, name, currency, kind, opt(description), supplier, search, now, now);
  return conn.last_insert_id();
}

// A published version with `items`; the previous current version becomes archived.
void publish_version(db::Connection& conn, std::int64_t list, int number, const char* source,
                     const char* valid_from, const char* note, std::int64_t publisher,
                     std::int64_t published_at, const std::vector<DemoItem>& items) {
  // The current published version must be found before the UPDATE below archives it, or
  // base_version_id could never point at it. For a list's first version nothing is found and the
  // base stays null.
  auto current = find_version(conn, list, "published");
  conn.exec(
      "UPDATE price_list_versions SET status = 'archived' WHERE price_list_id = ? AND status = "
      "'published'",
      list);
  // created_at equals published_at, and document_name is filled only when source is import.
  conn.exec(
      "INSERT INTO price_list_versions (price_list_id, number, status, source, note, valid_from, "
      "published_at, publisher_id, base_version_id, document_name, created_at) "
      "VALUES (?, ?, 'published', ?, ?, ?, ?, ?, ?, ?, ?)",
      list, number, source, opt(note), valid_from, published_at, publisher,
      current ? std::optional<std::int64_t>(current->id) : std::nullopt,
      std::string(source) == "import" ? std::optional<std::string>("cennik.xlsx") : std::nullopt,
      published_at);
  const auto version = conn.last_insert_id();
  // Items keep the table's order, numbered from 0.
  int order = 0;
  for (const auto& d : items) {
    ItemInput in;
    in.catalog_number = opt(d.catalog);
    in.name = d.name;
    in.variant = opt(d.variant);
    in.unit = opt(d.unit);
    in.unit_price = dec(d.price);
    in.price_with_processing = dec(d.with_processing);
    in.discount_percent = dec(d.discount);
    insert_item(conn, version, in, order++);
  }
  // Stats and the search index are refreshed once, after all items are inserted, so they reflect
  // the new version's rows.
  refresh_version_stats(conn, version);
  reindex_search(conn, list);
}

// First slab version with nine rows; the Strzegom granite rows carry a 5 percent discount.
const std::vector<DemoItem> kSlabs2025 = {
    {"GR-STR-2P", "Granit Strzegom szary", "2 cm, poler", "m2", "420", nullptr, "5"},
    {"GR-STR-3P", "Granit Strzegom szary", "3 cm, poler", "m2", "560", nullptr, "5"},
    {"GR-STR-2F", "Granit Strzegom szary", "2 cm, płomień", "m2", "395", nullptr, "5"},
    {"GR-STR-3F", "Granit Strzegom szary", "3 cm, płomień", "m2", "530", nullptr, "5"},
    {"GR-IMP-2P", "Granit Impala", "2 cm, poler", "m2", "610", nullptr, nullptr},
    {"GR-IMP-3P", "Granit Impala", "3 cm, poler", "m2", "790", nullptr, nullptr},
    {"GR-ABS-3P", "Granit Absolute Black", "3 cm, poler", "m2", "980", nullptr, nullptr},
    {"MR-CAR-2P", "Marmur Carrara", "2 cm, poler", "m2", "890", nullptr, nullptr},
    {"KW-BIA-2P", "Konglomerat kwarcowy biały", "2 cm, poler", "m2", "720", nullptr, "3"},
};
// Second slab version, which archives the first when published. It adds a brushed 3 cm variant,
// drops the quartz conglomerate row and changes several prices, e.g. GR-STR-2P from 420 to 445.
const std::vector<DemoItem> kSlabs2026 = {
    {"GR-STR-2P", "Granit Strzegom szary", "2 cm, poler", "m2", "445", nullptr, "5"},
    {"GR-STR-3P", "Granit Strzegom szary", "3 cm, poler", "m2", "585", nullptr, "5"},
    {"GR-STR-2F", "Granit Strzegom szary", "2 cm, płomień", "m2", "410", nullptr, "5"},
    {"GR-STR-3F", "Granit Strzegom szary", "3 cm, płomień", "m2", "550", nullptr, "5"},
    {"GR-STR-3S", "Granit Strzegom szary", "3 cm, szczotkowany", "m2", "575", nullptr, "5"},
    {"GR-IMP-2P", "Granit Impala", "2 cm, poler", "m2", "610", nullptr, nullptr},
    {"GR-IMP-3P", "Granit Impala", "3 cm, poler", "m2", "765", nullptr, nullptr},
    {"GR-ABS-3P", "Granit Absolute Black", "3 cm, poler", "m2", "1020", nullptr, nullptr},
    {"MR-CAR-2P", "Marmur Carrara", "2 cm, poler", "m2", "925", nullptr, nullptr},
};
// Belongs to the EUR list; Calacatta Oro's 8 percent discount feeds the third demo calculation's
// unit price.
const std::vector<DemoItem> kItalian = {
    {"CAR-C-2", "Marmo Carrara C", "2 cm, levigato", "m2", "165", nullptr, nullptr},
    {"CAL-ORO-2", "Calacatta Oro", "2 cm, lucido", "m2", "540", nullptr, "8"},
    {"NERO-MAR-3", "Nero Marquina", "3 cm, lucido", "m2", "238.5", nullptr, nullptr},
    {"TRAV-ROM-2", "Travertino Romano", "2 cm, spazzolato", "m2", "129.9", nullptr, nullptr},
};
// Edge work per running metre and cut-outs per piece, none with a discount.
const std::vector<DemoItem> kEdges = {
    {"KR-SZL", "Szlif krawędzi prostej", nullptr, "mb", "38", nullptr, nullptr},
    {"KR-POL", "Polerowanie krawędzi", nullptr, "mb", "52", nullptr, nullptr},
    {"KR-FAZ", "Fazowanie krawędzi", "45°", "mb", "45", nullptr, nullptr},
    {"KR-KAP", "Frezowanie kapinosu", nullptr, "mb", "29", nullptr, nullptr},
    {"KR-HALF", "Krawędź półokrągła", "R10", "mb", "85", nullptr, nullptr},
    {"OTW-ZLEW", "Wycięcie otworu pod zlew podwieszany", nullptr, "szt", "280", nullptr, nullptr},
    {"OTW-PLYTA", "Wycięcie otworu pod płytę grzewczą", nullptr, "szt", "190", nullptr, nullptr},
    {"OTW-BAT", "Otwór pod baterię", "fi 35", "szt", "40", nullptr, nullptr},
};
// Installation, transport and measuring services, none with a discount.
const std::vector<DemoItem> kInstallation = {
    {"MON-BLAT", "Montaż blatu kuchennego", nullptr, "mb", "160", nullptr, nullptr},
    {"MON-PARAP", "Montaż parapetu wewnętrznego", nullptr, "szt", "95", nullptr, nullptr},
    {"MON-SCH", "Montaż okładziny schodów", "stopień + podstopnica", "szt", "240", nullptr,
     nullptr},
    {"MON-NAG", "Montaż nagrobka pojedynczego", nullptr, "kpl", "1200", nullptr, nullptr},
    {"TR-KM", "Transport", "powyżej 30 km", "km", "3.5", nullptr, nullptr},
    {"POM-POM", "Pomiar u klienta", nullptr, "szt", "150", nullptr, nullptr},
};
// The only table that fills with_processing: each wood slab and the step have a second, higher
// price, while the oil has none.
const std::vector<DemoItem> kWood = {
    {"DB-KL-40", "Dąb klejony lity", "40 mm, klasa A/B", "m2", "690", "820", "4"},
    {"DB-KL-30", "Dąb klejony lity", "30 mm, klasa A/B", "m2", "560", "680", "4"},
    {"BK-KL-40", "Buk klejony lity", "40 mm", "m2", "420", "530", nullptr},
    {"JS-KL-40", "Jesion klejony", "40 mm", "m2", "480", "590", nullptr},
    {"SO-KL-28", "Sosna klejona", "28 mm", "m2", "165", "230", nullptr},
    {"OL-BEZB", "Olej do blatów bezbarwny", "0,75 l", "szt", "89.9", nullptr, nullptr},
    {"SCH-DB", "Stopień dębowy", "110 × 30 × 4 cm", "szt", "390", "460", "4"},
};

}  // namespace

// Fills a company with four suppliers, six price lists, versions for five of them and three
// calculations. It issues plain inserts on the given connection and leaves atomicity to the
// caller.
void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  const auto c = seed.company_id;
  const auto granex = add_supplier(conn, c, "Granex Strzegom Sp. z o.o.");
  const auto marmi = add_supplier(conn, c, "Marmi Italia S.r.l.");
  const auto drewbud = add_supplier(conn, c, "Drewbud Tartak Białowieża");
  // This supplier gets no price list of its own.
  add_supplier(conn, c, "Kamieniarz-Hurt Kielce");
  // Seconds in a day; publish times are offsets from now, so the versions always appear recent
  // relative to seeding.
  const auto day = std::int64_t{86400};
  const auto now = db::now();

  const auto slabs = add_list(conn, c, "Płyty granitowe i marmurowe", "stone", "PLN", granex,
                              "Rabat 5% na granit Strzegom przy zamówieniu powyżej 10 m².",
                              "Granex Strzegom Sp. z o.o.");
  publish_version(conn, slabs, 1, "import", "2025-03-01", "Cennik wiosenny 2025", seed.owner_id,
                  now - 280 * day, kSlabs2025);
  // Publishing version 2 archives version 1 and records it as the new version's base.
  publish_version(conn, slabs, 2, "import", "2026-01-02", "Cennik 2026, podwyżka ok. 5%",
                  seed.owner_id, now - 12 * day, kSlabs2026);

  const auto italian =
      add_list(conn, c, "Marmi importati 2026", "stone", "EUR", marmi,
               "Ceny franco magazyn Carrara, bez transportu.", "Marmi Italia S.r.l.");
  publish_version(conn, italian, 1, "import", "2026-01-15", nullptr, seed.manager_id, now - 8 * day,
                  kItalian);

  const auto edges = add_list(conn, c, "Obróbka krawędzi i otwory", "processing", "PLN",
                              std::nullopt, "Ceny netto za metr bieżący lub sztukę.", nullptr);
  publish_version(conn, edges, 1, "manual", "2025-09-01", "Cennik obróbki", seed.owner_id,
                  now - 100 * day, kEdges);

  const auto install =
      add_list(conn, c, "Montaż i transport", "services", "PLN", std::nullopt, nullptr, nullptr);
  publish_version(conn, install, 1, "manual", "2025-09-01", nullptr, seed.owner_id, now - 100 * day,
                  kInstallation);

  const auto wood =
      add_list(conn, c, "Drewno klejone — stolarnia", "wood", "PLN", drewbud,
               "Cena z obróbką obejmuje docięcie na wymiar i szlif.", "Drewbud Tartak Białowieża");
  publish_version(conn, wood, 1, "import", "2026-02-01", nullptr, seed.manager_id, now - 5 * day,
                  kWood);

  // This list is left without any version.
  add_list(conn, c, "Kamień na elewacje (w przygotowaniu)", "materials", "PLN", granex, nullptr,
           "Granex Strzegom Sp. z o.o.");

  // These are request-shaped bodies that pass through read_estimate, so each must validate or
  // seeding throws. Their unit prices follow the current list entries: 765 is the 2026 Impala 3 cm
  // price, 460 the step's processed price, and 496.8 is 540 less 8 percent (540 × 0.92). The third
  // is priced in EUR with a PLN budget, and its 12.5 margin is stored as 125000.
  const json calculations[] = {
      {{"name", "Blat kuchenny Impala — Kowalski"},
       {"currency", "PLN"},
       {"margin_percent", 20},
       {"client_budget", 6500},
       {"client_budget_currency", "PLN"},
       {"items",
        {{{"name", "Granit Impala 3 cm, poler"},
          {"unit", "m2"},
          {"quantity", 2.4},
          {"unit_price", 765},
          {"margin_percent", 20},
          {"vat_rate", "VAT_23"}},
         {{"name", "Polerowanie krawędzi"},
          {"unit", "mb"},
          {"quantity", 6.2},
          {"unit_price", 52},
          {"margin_percent", 20},
          {"vat_rate", "VAT_23"}},
         {{"name", "Wycięcie otworu pod zlew podwieszany"},
          {"unit", "szt"},
          {"quantity", 1},
          {"unit_price", 280},
          {"margin_percent", 20},
          {"vat_rate", "VAT_23"}},
         {{"name", "Montaż blatu kuchennego"},
          {"unit", "mb"},
          {"quantity", 3.6},
          {"unit_price", 160},
          {"margin_percent", 20},
          {"discount_percent", 10},
          {"vat_rate", "VAT_8"}}}}},
      {{"name", "Schody dębowe — Nowak"},
       {"currency", "PLN"},
       {"margin_percent", 15},
       {"items",
        {{{"name", "Stopień dębowy"},
          {"unit", "szt"},
          {"quantity", 14},
          {"unit_price", 460},
          {"margin_percent", 15},
          {"vat_rate", "VAT_8"}},
         {{"name", "Olej do blatów bezbarwny"},
          {"unit", "szt"},
          {"quantity", 2},
          {"unit_price", 89.9},
          {"margin_percent", 15},
          {"vat_rate", "VAT_23"}}}}},
      {{"name", "Parapety z konglomeratu — Hotel Pod Wawelem"},
       {"currency", "EUR"},
       {"margin_percent", 12.5},
       {"client_budget", 40000},
       {"client_budget_currency", "PLN"},
       {"items",
        {{{"name", "Calacatta Oro 2 cm"},
          {"unit", "m2"},
          {"quantity", 18.75},
          {"unit_price", 496.8},
          {"margin_percent", 12.5},
          {"vat_rate", "VAT_23"}},
         {{"name", "Montaż parapetu wewnętrznego"},
          {"unit", "szt"},
          {"quantity", 40},
          {"unit_price", 22},
          {"margin_percent", 12.5},
          {"vat_rate", "VAT_23"}}}}},
  };
  // Each body becomes one calculation created by the seed owner, in array order.
  for (const auto& body : calculations) seed_calculation(conn, c, seed.owner_id, body);
}

}  // namespace kelvane::pricing
