// Demo suppliers of stone slabs, board material and hardware, the products they deliver,
// and restocking orders in every status.
#include "core/text/fold.hpp"
#include "modules/inventory/stock.hpp"
#include "order_store.hpp"
#include "stock_port.hpp"

namespace kelvane::suppliers {
namespace {

// Seconds in a day; every demo timestamp is an offset in seconds from db::now().
constexpr std::int64_t kDay = 86400;

// A null pointer in any text field is stored as NULL through opt in upsert_supplier.
struct DemoSupplier {
  const char *name, *vat_id, *status, *email, *contact, *phone, *address, *postal, *city, *country,
      *notes;
  int lead_time;
};

// Positions in this array are the supplier numbers used by kLinks and by sup in seed_demo, so
// reordering it changes which supplier each link and order points to. lead_time is also copied
// into each link's lead_time_days.
const DemoSupplier kSuppliers[] = {
    {"Granex Strzegom Sp. z o.o.", "8840001122", "active", "zamowienia@granex.example.pl",
     "Marek Kowalczyk", "748512200", "ul. Kamieniołomowa 4", "58-150", "Strzegom", "Polska",
     "Granit strzegomski i Impala, płyty 2 i 3 cm, dostawa własnym transportem.", 7},
    {"Marmi Italia S.r.l.", "IT01234560987", "active", "ordini@marmi-italia.example.it",
     "Giulia Bernardi", "+39 0585 770011", "Via Aurelia 112", "54033", "Carrara", "Włochy",
     "Marmur Carrara i konglomeraty; minimum logistyczne 1 paleta.", 14},
    {"Drewbud Tartak Białowieża", "6030012345", "active", "biuro@drewbud.example.pl",
     "Tadeusz Nowicki", "856812345", "ul. Tartaczna 9", "17-230", "Białowieża", "Polska",
     "Płyty klejone dębowe i sklejka.", 5},
    {"Kamieniarz-Hurt Kielce", "6570223344", "active", "sklep@kamieniarz-hurt.example.pl",
     "Beata Sowa", "413456789", "ul. Ściegiennego 201", "25-116", "Kielce", "Polska",
     "Narzędzia diamentowe, kleje i kotwy do kamienia.", 3},
    {"Płytex Dystrybucja Sp. z o.o.", "7792345678", "active", "handel@plytex.example.pl",
     "Łukasz Pawlak", "618889900", "ul. Przemysłowa 27", "62-080", "Tarnowo Podgórne", "Polska",
     "Płyty MDF i wiórowe laminowane, cięcie na wymiar.", 4},
    {"Okucia-Pol Hurtownia Okuć", "9512233445", "active", "zamowienia@okuciapol.example.pl",
     "Ewa Majewska", "226543210", "ul. Instalatorów 7", "02-237", "Warszawa", "Polska",
     "Zawiasy, prowadnice, uchwyty.", 2},
    {"Hurtownia Granitu Sobótka", "8960001111", "inactive", nullptr, "Jan Sobczak", "713161616",
     "ul. Świdnicka 40", "55-050", "Sobótka", "Polska", "Przerwa w dostawach do odwołania.", 10},
    {"Kamex Ołtarzew", nullptr, "archived", "kamex@example.pl", nullptr, nullptr, nullptr, nullptr,
     "Ożarów Mazowiecki", "Polska", "Zakończył działalność.", 0},
};

// Finds the supplier by exact name within the company, or inserts a bare row, and then overwrites
// every other field. Rerunning the seed therefore refreshes an existing demo supplier instead of
// duplicating it, and resets created_at and updated_at to 120 days back.
std::int64_t upsert_supplier(db::Connection& conn, std::int64_t company, std::int64_t owner,
                             const DemoSupplier& s) {
  std::optional<std::int64_t> id;
  {
    auto st = conn.query("SELECT id FROM suppliers WHERE company_id = ? AND name = ?", company,
                         std::string(s.name));
    if (st.step()) id = st.i64(0);
  }
  auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
  const auto now = db::now() - 120 * kDay;
  if (!id) {
    conn.exec("INSERT INTO suppliers (company_id, name, created_at) VALUES (?, ?, ?)", company,
              std::string(s.name), now);
    id = conn.last_insert_id();
  }
  // The search text is the folded name followed by each present value among email, contact, phone,
  // city and VAT id, with each value terminated by a 0x1F separator.
  std::string search = text::fold_text(s.name) + "\x1f";
  for (const char* v : {s.email, s.contact, s.phone, s.city, s.vat_id})
    if (v) search += text::fold_text(v) + "\x1f";
  // A supplier with a contact person gets one extra contacts entry that carries the supplier's
  // phone or null; a supplier without one gets an empty array.
  const json contacts = s.contact
                            ? json::array({{{"name", "Dział logistyki"},
                                            {"position", "Awizacje dostaw"},
                                            {"email", nullptr},
                                            {"phone", s.phone ? json(s.phone) : json(nullptr)}}})
                            : json::array();
  conn.exec(
      "UPDATE suppliers SET vat_id = ?, status = ?, email = ?, contact_person = ?, phone = ?, "
      "address = ?, postal_code = ?, city = ?, country = ?, notes = ?, contacts = ?, "
      "lead_time_days = ?, search_text = ?, created_by = ?, created_at = ?, updated_at = ? WHERE "
      "id = ?",
      opt(s.vat_id), std::string(s.status), opt(s.email), opt(s.contact), opt(s.phone),
      opt(s.address), opt(s.postal), opt(s.city), opt(s.country), opt(s.notes), contacts.dump(),
      s.lead_time, search, owner, now, now, *id);
  return *id;
}

// Quantities are decimal strings, and opening minus used is the stock that remains after seeding.
struct DemoItem {
  const char* name;
  const char* unit;
  const char* opening;  // stock before the recent usage
  const char* used;     // taken out over the last weeks
};

// Stone slabs, board material and hardware; usage gives the stock-out forecast.
const DemoItem kItems[] = {
    {"Płyta granitowa Strzegom szara 3 cm", "szt", "40", "36"},
    {"Płyta granitowa Impala 2 cm", "szt", "8", "6"},
    {"Płyta marmurowa Carrara 2 cm", "szt", "7", "0"},
    {"Konglomerat kwarcowy biały 2 cm", "szt", "3", "3"},
    {"Płyta MDF 18 mm 2800×2070", "szt", "60", "48"},
    {"Sklejka brzozowa 18 mm", "szt", "25", "0"},
    {"Płyta dębowa klejona 40 mm", "szt", "5", "2"},
    {"Zawias puszkowy 35 mm z cichym domykiem", "szt", "160", "120"},
    {"Prowadnica kulkowa 450 mm (para)", "kpl", "30", "0"},
    {"Kotwa chemiczna do kamienia 300 ml", "szt", "80", "75"},
    {"Tarcza diamentowa 350 mm do granitu", "szt", "5", "4"},
};

// An item with the same name is reused as it is. Only a newly created item gets its opening stock
// and its usage movement, so rerunning the seed does not issue the stock a second time.
std::int64_t item_of(db::Connection& conn, const DemoSeed& seed, const DemoItem& d) {
  {
    auto st = conn.query("SELECT id FROM inventory_items WHERE company_id = ? AND name = ?",
                         seed.company_id, std::string(d.name));
    if (st.step()) return st.i64(0);
  }
  inventory::NewItem in;
  in.company_id = seed.company_id;
  in.name = d.name;
  in.unit = d.unit;
  in.quantity = d.opening;
  in.user_id = seed.owner_id;
  const auto id = inventory::create_item(conn, in);
  // A used value of "0" skips the movement. Otherwise the quantity is negated by prefixing a minus
  // sign, so "36" is recorded as an issue of -36.
  if (std::string(d.used) != "0") {
    inventory::MovementInput m;
    m.company_id = seed.company_id;
    m.item_id = id;
    m.quantity = std::string("-") + d.used;
    m.kind = "issue";
    m.user_id = seed.worker_id;
    m.note = "Wydanie na produkcję";
    inventory::record_movement(conn, m);
  }
  return id;
}

// item and supplier are positions in kItems and kSuppliers. The strings are decimals that
// seed_demo converts to e4, and a null cost, SKU or declared stock becomes NULL.
struct DemoLink {
  int item, supplier;
  int priority;
  const char *min, *reorder, *cost, *sku, *declared;
};

// min and reorder must never be null, because seed_demo dereferences their converted values. Items
// with two suppliers carry priorities 1 and 2.
const DemoLink kLinks[] = {
    {0, 0, 1, "6", "10", "890", "GS-30-SZ", "45"},
    {0, 3, 2, "6", "8", "940", "KH-GR30", nullptr},
    {1, 0, 1, "5", "6", "1450", "IMP-20", "12"},
    {1, 1, 2, "5", "6", "1390", "MI-IMP2", "30"},
    {2, 1, 1, "4", "4", "1980", "MI-CAR2", "18"},
    {3, 1, 1, "3", "4", "2350", "MI-QW20", "6"},
    {4, 4, 1, "20", "40", "139", "PX-MDF18", "500"},
    {4, 2, 2, "20", "30", "152", nullptr, nullptr},
    {5, 2, 1, "10", "20", "189", "DB-SKL18", "80"},
    {6, 2, 1, "4", "4", "620", "DB-DAB40", "9"},
    {7, 5, 1, "100", "200", "14.9", "OP-Z35C", "2400"},
    {8, 5, 1, "20", "20", "42.5", "OP-PK450", "300"},
    {9, 3, 1, "12", "24", "58", "KH-KC300", "140"},
    {9, 5, 2, "12", "20", "61.9", "OP-KOT300", "40"},
    {10, 3, 1, "3", "2", "465", "KH-TD350", "11"},
};

// Moves an order created through the normal calls back in time. created_at and updated_at take
// created, and each listed column takes its own time.
void backdate(db::Connection& conn, std::int64_t order, std::int64_t created,
              std::initializer_list<std::pair<const char*, std::int64_t>> stamps) {
  conn.exec("UPDATE restocking_orders SET created_at = ?, updated_at = ? WHERE id = ?", created,
            created, order);
  for (const auto& [column, at] : stamps)
    conn.exec(std::string("UPDATE restocking_orders SET ") + column + " = ? WHERE id = ?", at,
              order);
  // History lines keep their order and take the times of the steps.
  std::vector<std::int64_t> times{created};
  for (const auto& s : stamps) times.push_back(s.second);
  std::vector<std::int64_t> ids;
  {
    auto st = conn.query("SELECT id FROM restocking_status_history WHERE order_id = ? ORDER BY id",
                         order);
    while (st.step()) ids.push_back(st.i64(0));
  }
  // times has one entry more than stamps, and any history row beyond that takes the last time.
  // Example: with stamps sent_at and received_at and four history rows, the rows get created,
  // sent, received and received.
  for (std::size_t i = 0; i < ids.size(); ++i)
    conn.exec("UPDATE restocking_status_history SET created_at = ? WHERE id = ?",
              times[std::min(i, times.size() - 1)], ids[i]);
}

}  // namespace

// Builds the demo data in dependency order: suppliers, items, supplier-item links, then one
// restocking order for each status, each created through the normal calls and then backdated.
// Suppliers and items are reused by name on a rerun, while links, orders, deliveries and events
// are inserted again.
void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  const auto c = seed.company_id;
  std::vector<std::int64_t> sup;
  for (const auto& s : kSuppliers) sup.push_back(upsert_supplier(conn, c, seed.owner_id, s));
  std::vector<std::int64_t> items;
  for (const auto& d : kItems) items.push_back(item_of(conn, seed, d));
  for (const auto& l : kLinks) {
    // Converts a decimal string to e4 units, for example "14.9" to 149000, or a null pointer to
    // NULL. The table literals must parse, because the parse result is dereferenced.
    auto e4 = [](const char* v) {
      return v ? std::optional<std::int64_t>(to_e4(*money::Decimal::parse(v))) : std::nullopt;
    };
    const auto now = db::now();
    conn.exec(
        "INSERT INTO supplier_items (company_id, supplier_id, inventory_item_id, "
        "min_stock_level_e4, reorder_quantity_e4, unit_cost_e4, supplier_sku, lead_time_days, "
        "priority, declared_stock_e4, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "?, ?, ?)",
        c, sup[l.supplier], items[l.item], *e4(l.min), *e4(l.reorder), e4(l.cost),
        l.sku ? std::optional<std::string>(l.sku) : std::nullopt, kSuppliers[l.supplier].lead_time,
        l.priority, e4(l.declared), now, now);
  }
  // Authors for the status changes; the supplier author carries no user id.
  const Author owner{seed.owner_id, "user"}, manager{seed.manager_id, "user"};
  const Author supplier{std::nullopt, "supplier"};
  const auto now = db::now();
  // Builds an order line from an item position, with quantity, cost and SKU given as strings. A
  // quantity of "4" becomes 40000, and a null cost or SKU leaves that field unset.
  auto line = [&](int item, const char* qty, const char* cost, const char* sku) {
    NewLine l;
    l.inventory_item_id = items[item];
    l.item_name = kItems[item].name;
    l.quantity_e4 = to_e4(*money::Decimal::parse(qty));
    if (cost) l.unit_cost_e4 = to_e4(*money::Decimal::parse(cost));
    if (sku) l.supplier_sku = sku;
    return l;
  };
  // Records one delivery for an order. Every line that does not hold a proposed substitute
  // receives its full ordered quantity, or half of it marked as a shortage when partial. The
  // received amount is written on the line and also moved into stock as a receipt.
  auto receive_all = [&](std::int64_t order, std::int64_t at, bool partial) {
    conn.exec(
        "INSERT INTO restocking_deliveries (company_id, order_id, notes, created_by, created_at) "
        "VALUES (?, ?, ?, ?, ?)",
        c, order, partial ? "Dostawa częściowa, reszta w przyszłym tygodniu" : "Dostawa kompletna",
        seed.worker_id, at);
    const auto delivery = conn.last_insert_id();
    struct L {
      std::int64_t id, item, ordered;
      std::string name;
    };
    std::vector<L> ls;
    {
      // coalesce makes a line with no substitute status count as a line to receive.
      auto st = conn.query(
          "SELECT id, inventory_item_id, quantity_ordered_e4, item_name FROM "
          "restocking_order_items WHERE order_id = ? AND coalesce(substitute_status, '') <> "
          "'proposed'",
          order);
      while (st.step()) ls.push_back({st.i64(0), st.i64(1), st.i64(2), st.text(3)});
    }
    for (const auto& l : ls) {
      // Halving uses integer division on e4 units: 400000 ordered (40) gives 200000 received (20),
      // which matches the quantity 20 logged for the partial order.
      const auto q = partial ? l.ordered / 2 : l.ordered;
      conn.exec(
          "INSERT INTO restocking_delivery_items (delivery_id, order_item_id, quantity_e4, "
          "discrepancy_type, notes) VALUES (?, ?, ?, ?, ?)",
          delivery, l.id, q, partial ? std::optional<std::string>("shortage") : std::nullopt,
          partial ? std::optional<std::string>("Brak połowy płyt na palecie") : std::nullopt);
      conn.exec("UPDATE restocking_order_items SET quantity_received_e4 = ? WHERE id = ?", q, l.id);
      stock::move(conn, c, l.item, from_e4(q), "receipt", order, seed.worker_id, l.name);
    }
  };

  // draft
  const auto draft =
      insert_order(conn, c, sup[2], {line(5, "10", "189", "DB-SKL18")}, seed.manager_id);
  // The draft gets only a note and a creation time one day back, with no status change.
  conn.exec("UPDATE restocking_orders SET notes = ? WHERE id = ?",
            "Prosimy o płyty bez sęków na licu.", draft);
  backdate(conn, draft, now - 1 * kDay, {});
  // pending approval
  const auto pending =
      insert_order(conn, c, sup[1], {line(2, "4", "1980", "MI-CAR2")}, seed.worker_id);
  // The worker who created the order moves it from draft to pending_approval.
  change_status(conn, pending, "draft", "pending_approval", {seed.worker_id, "user"},
                "Do akceptacji kierownika");
  backdate(conn, pending, now - 2 * kDay, {});
  // sent
  const auto sent = insert_order(conn, c, sup[0], {line(1, "6", "1450", "IMP-20")}, seed.owner_id);
  // The database converts the epoch seconds five days ahead into a date string.
  conn.exec(
      "UPDATE restocking_orders SET expected_delivery_at = date(?, 'unixepoch'), send_email = "
      "'zamowienia@granex.example.pl' WHERE id = ?",
      now + 5 * kDay, sent);
  change_status(conn, sent, "draft", "sent", owner);
  // The order is created four days back and sent three days back.
  backdate(conn, sent, now - 4 * kDay, {{"sent_at", now - 3 * kDay}});
  // confirmed, one line with a substitute the supplier proposes
  const auto confirmed = insert_order(
      conn, c, sup[5], {line(7, "200", "14.9", "OP-Z35C"), line(8, "10", "42.5", "OP-PK450")},
      seed.manager_id);
  // Every line's price is confirmed at its ordered cost before one line gets a proposed
  // substitute.
  conn.exec(
      "UPDATE restocking_order_items SET price_confirmed = 1, confirmed_unit_cost_e4 = "
      "unit_cost_e4 WHERE order_id = ?",
      confirmed);
  // Only the line for item position 8 gets the substitute; 489000 e4 units is a unit cost of 48.9.
  conn.exec(
      "UPDATE restocking_order_items SET substitute_status = 'proposed', substitute_name = "
      "'Prowadnica kulkowa 450 mm z domykiem (para)', substitute_sku = 'OP-PK450D', "
      "substitute_unit_cost_e4 = 489000, substitute_note = 'Model bez domyku wycofany przez "
      "producenta.' WHERE order_id = ? AND inventory_item_id = ?",
      confirmed, items[8]);
  conn.exec(
      "UPDATE restocking_orders SET supplier_notes = 'Wysyłka kurierem w czwartek.', "
      "expected_delivery_at = date(?, 'unixepoch') WHERE id = ?",
      now + 2 * kDay, confirmed);
  // refresh_totals runs after the line edits above and before the status changes.
  refresh_totals(conn, confirmed);
  change_status(conn, confirmed, "draft", "sent", manager);
  // The confirmation comes from the supplier author and carries a note.
  change_status(conn, confirmed, "sent", "confirmed", supplier, "Potwierdzamy, jedna zamiana.");
  backdate(conn, confirmed, now - 6 * kDay,
           {{"sent_at", now - 5 * kDay}, {"confirmed_at", now - 4 * kDay}});
  // The event records the name of the substituted item.
  add_event(conn, c, "substitute_proposed", confirmed, sup[5], {{"item_name", kItems[8].name}});
  // partially received
  const auto partial =
      insert_order(conn, c, sup[4], {line(4, "40", "139", "PX-MDF18")}, seed.manager_id);
  // The order was expected two days back, and half of the 40 ordered units arrived on that day.
  conn.exec("UPDATE restocking_orders SET expected_delivery_at = date(?, 'unixepoch') WHERE id = ?",
            now - 2 * kDay, partial);
  change_status(conn, partial, "draft", "sent", manager);
  // The delivery is recorded while the order is still sent, and only afterwards does its status
  // move to partially_received.
  receive_all(partial, now - 2 * kDay, true);
  change_status(conn, partial, "sent", "partially_received", {seed.worker_id, "user"});
  backdate(conn, partial, now - 10 * kDay, {{"sent_at", now - 9 * kDay}});
  add_event(conn, c, "delivery_received", partial, sup[4], {{"quantity", 20}});
  // received, late, with a return of a damaged disc
  const auto received = insert_order(
      conn, c, sup[3], {line(10, "2", "465", "KH-TD350"), line(9, "10", "58", "KH-KC300")},
      seed.owner_id);
  // The order was expected 37 days back and received 35 days back, two days late.
  conn.exec("UPDATE restocking_orders SET expected_delivery_at = date(?, 'unixepoch') WHERE id = ?",
            now - 37 * kDay, received);
  change_status(conn, received, "draft", "sent", owner);
  receive_all(received, now - 35 * kDay, false);
  change_status(conn, received, "sent", "received", {seed.worker_id, "user"});
  backdate(conn, received, now - 42 * kDay,
           {{"sent_at", now - 41 * kDay}, {"received_at", now - 35 * kDay}});
  // The quantity 12 is the sum of the two fully received lines, 2 and 10.
  add_event(conn, c, "delivery_received", received, sup[3], {{"quantity", 12}});
  // received on time, earlier
  const auto on_time =
      insert_order(conn, c, sup[0], {line(0, "10", "890", "GS-30-SZ")}, seed.owner_id);
  // The order was expected 60 days back and received 62 days back, two days early.
  conn.exec("UPDATE restocking_orders SET expected_delivery_at = date(?, 'unixepoch') WHERE id = ?",
            now - 60 * kDay, on_time);
  change_status(conn, on_time, "draft", "sent", owner);
  receive_all(on_time, now - 62 * kDay, false);
  change_status(conn, on_time, "sent", "received", {seed.worker_id, "user"});
  backdate(conn, on_time, now - 70 * kDay,
           {{"sent_at", now - 68 * kDay}, {"received_at", now - 62 * kDay}});
  {
    // Returns one unit from item position 10 on the received order: 10000 e4 units is 1, which
    // matches the stock move of -1. line_id stays 0 if no such line is found.
    std::int64_t line_id = 0;
    auto st = conn.query(
        "SELECT id FROM restocking_order_items WHERE order_id = ? AND inventory_item_id = ?",
        received, items[10]);
    if (st.step()) line_id = st.i64(0);
    conn.exec(
        "INSERT INTO restocking_returns (company_id, order_id, return_number, notes, created_by, "
        "created_at) VALUES (?, ?, 'ZW/0001', 'Pęknięty korpus tarczy', ?, ?)",
        c, received, seed.worker_id, now - 34 * kDay);
    const auto ret = conn.last_insert_id();
    conn.exec(
        "INSERT INTO restocking_return_items (return_id, order_item_id, quantity_e4, reason, "
        "notes) "
        "VALUES (?, ?, 10000, 'damaged', 'Pęknięcie przy otworze')",
        ret, line_id);
    conn.exec("UPDATE restocking_order_items SET quantity_returned_e4 = 10000 WHERE id = ?",
              line_id);
    // The stock move uses the return kind and passes the return number in the argument where
    // receipts pass the item name.
    stock::move(conn, c, items[10], money::Decimal::from_int(-1), "return", received,
                seed.worker_id, "ZW/0001");
    add_event(conn, c, "return_created", received, sup[3], {{"return_number", "ZW/0001"}});
  }
  // cancelled
  const auto cancelled =
      insert_order(conn, c, sup[1], {line(3, "4", "2350", "MI-QW20")}, seed.manager_id);
  // The reason is written to cancel_reason directly and is also passed as the note of the status
  // change.
  conn.exec("UPDATE restocking_orders SET cancel_reason = ? WHERE id = ?",
            "Klient zmienił materiał na granit.", cancelled);
  change_status(conn, cancelled, "draft", "cancelled", manager,
                "Klient zmienił materiał na granit.");
  backdate(conn, cancelled, now - 15 * kDay, {{"cancelled_at", now - 14 * kDay}});
  // rejected by the supplier; no other supplier had the slabs in stock
  const auto rejected = insert_order(conn, c, sup[0], {line(0, "12", "890", "GS-30-SZ")},
                                     std::nullopt, "low_stock_auto");
  // This order was created with no user and the string low_stock_auto as its extra argument.
  conn.exec("UPDATE restocking_orders SET supplier_notes = ? WHERE id = ?",
            "Brak bloków w kamieniołomie do końca miesiąca.", rejected);
  change_status(conn, rejected, "draft", "sent", owner);
  change_status(conn, rejected, "sent", "rejected", supplier,
                "Brak bloków w kamieniołomie do końca miesiąca.");
  backdate(conn, rejected, now - 20 * kDay,
           {{"sent_at", now - 19 * kDay}, {"rejected_at", now - 18 * kDay}});
  add_event(conn, c, "auto_generated", rejected, sup[0], {});
  add_event(conn, c, "order_rejected", rejected, sup[0], {});
  add_event(conn, c, "fallback_unavailable", rejected, sup[0], {});
  // add_event stamps the current time, so the three events of the rejected order are afterwards
  // moved back to the rejection time, 18 days ago.
  conn.exec(
      "UPDATE restocking_events SET created_at = ? WHERE company_id = ? AND order_id = ? AND type "
      "IN ('auto_generated', 'order_rejected', 'fallback_unavailable')",
      now - 18 * kDay, c, rejected);
}

}  // namespace kelvane::suppliers
