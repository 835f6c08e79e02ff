// Demo quotes of the workshop: stone, wood and glass offers for the demo customers in
// every status, some with a correction, and the accepted ones partly handed to
// production as orders.
#include "quote_rules.hpp"
#include "quote_store.hpp"
#include "quotes.hpp"

namespace kelvane::quotes {
namespace {

// Fixed-point line values: price_e4 is the unit price times 10^4 (1'150'0000 is 1150.0000),
// quantity_milli is thousandths (3'400 is 3.4), and margin_bp and discount_bp are basis points
// (1500 is 15%).
struct DemoLine {
  const char* name;
  const char* unit;
  std::int64_t price_e4;
  std::int64_t quantity_milli;
  std::int64_t margin_bp, discount_bp;
};

// corrected adds a second version; convert links the accepted quote to an existing demo order.
// Both default to false when left out.
struct DemoQuote {
  const char* title;
  const char* status;
  std::vector<DemoLine> lines;
  bool corrected = false;
  bool convert = false;
};

// Built once on first call. The position of each entry decides its creation date and its customer
// in seed_demo.
const std::vector<DemoQuote>& demo_quotes() {
  static const std::vector<DemoQuote> q = {
      {"Blat kuchenny z kwarcu Calacatta",
       "accepted",
       {{"Płyta kwarcowa 2 cm", "m²", 1'150'0000, 3'400, 1500, 0},
        {"Wycięcie pod zlew podwieszany", "szt.", 320'0000, 1'000, 0, 0},
        {"Szlif i polerowanie krawędzi", "mb", 75'0000, 6'200, 0, 500},
        {"Montaż u klienta", "usł.", 600'0000, 1'000, 0, 0}},
       false,
       true},
      {"Nagrobek podwójny z granitu Impala",
       "accepted",
       {{"Płyta nagrobna granit Impala", "m²", 980'0000, 2'250, 2000, 0},
        {"Cokół granitowy", "mb", 185'0000, 5'600, 0, 0},
        {"Litery z brązu", "szt.", 24'0000, 28'000, 0, 1000},
        {"Montaż na cmentarzu", "usł.", 900'0000, 1'000, 0, 0}},
       true,
       true},
      {"Schody dębowe dywanowe",
       "accepted",
       {{"Stopień dębowy 4 cm", "szt.", 380'0000, 14'000, 1000, 0},
        {"Podstopnica lakierowana", "szt.", 120'0000, 14'000, 1000, 0},
        {"Montaż schodów", "usł.", 1'200'0000, 1'000, 0, 0}},
       false,
       false},
      {"Kabina prysznicowa walk-in",
       "sent",
       {{"Szkło hartowane 8 mm", "m²", 460'0000, 2'100, 1500, 0},
        {"Profil aluminiowy czarny", "mb", 89'0000, 2'000, 0, 0},
        {"Montaż szkła", "usł.", 700'0000, 1'000, 0, 0}}},
      {"Zabudowa kuchenna na wymiar",
       "sent",
       {{"Front lakierowany MDF", "m²", 420'0000, 6'500, 1200, 0},
        {"Korpusy z płyty 18 mm", "m²", 98'0000, 18'000, 1200, 0},
        {"Okucia Blum (komplet)", "kpl.", 310'0000, 5'000, 0, 500}},
       true},
      {"Parapety z konglomeratu",
       "pending",
       {{"Parapet konglomerat 3 cm", "mb", 260'0000, 7'400, 1500, 0},
        {"Montaż parapetów", "usł.", 350'0000, 1'000, 0, 0}}},
      {"Balustrada szklana na taras",
       "draft",
       {{"Szkło laminowane 10.10.4", "m²", 890'0000, 4'300, 1000, 0},
        {"Profil montażowy U", "mb", 320'0000, 6'000, 0, 0}}},
      {"Szafa wnękowa przesuwna",
       "draft",
       {{"Drzwi przesuwne z lustrem", "szt.", 1'450'0000, 3'000, 1000, 0},
        {"Wnętrze szafy z półkami", "kpl.", 1'800'0000, 1'000, 1000, 0}}},
      {"Okładzina kominka z trawertynu",
       "rejected",
       {{"Płyty trawertyn 2 cm", "m²", 720'0000, 3'800, 1500, 0},
        {"Montaż okładziny", "usł.", 850'0000, 1'000, 0, 0}}},
      {"Lustro łazienkowe z podświetleniem",
       "expired",
       {{"Lustro 5 mm z fazą", "m²", 290'0000, 1'200, 2000, 0},
        {"Listwa LED z zasilaczem", "kpl.", 240'0000, 1'000, 0, 0}}},
      {"Blat łazienkowy z marmuru Carrara",
       "canceled",
       {{"Płyta marmurowa Carrara 2 cm", "m²", 1'350'0000, 1'400, 1500, 0},
        {"Otwór pod umywalkę nablatową", "szt.", 180'0000, 1'000, 0, 0}}},
      {"Stół dębowy rozkładany",
       "pending",
       {{"Blat dębowy olejowany", "mb", 540'0000, 2'200, 1500, 0},
        {"Stelaż stalowy malowany", "kpl.", 950'0000, 1'000, 0, 0}}},
  };
  return q;
}

VersionInput input_of(const DemoQuote& d, std::int64_t customer, const std::string& created,
                      const std::string& valid, const std::string& due, bool extra) {
  VersionInput in;
  in.customer_id = customer;
  in.title = d.title;
  in.description =
      "<p>Wycena obejmuje materiał, obróbkę i montaż zgodnie z uzgodnieniami na "
      "pomiarze.</p>";
  in.law_notes = "<p>Ceny netto, do których doliczamy VAT.</p><p>Zaliczka 30% przy zamówieniu.</p>";
  // extra marks the correction version, which gets the additional note and the larger discounts
  // below.
  in.additional_notes = extra ? "<p>Korekta po rozmowie z klientem: dodano rabat na obróbkę.</p>"
                              : std::optional<std::string>();
  in.creation_date = created;
  in.validity_date = valid;
  in.due_date = due;
  in.currency = "PLN";
  in.payment_method = "bank-transfer";
  // Each line gets VAT_23. The discount is raised by 200 bp in a correction: 500 becomes 700, and
  // a line without a discount gets 200. Without a correction, a zero discount or margin is passed
  // as no value.
  for (const auto& l : d.lines)
    in.items.push_back({l.name, std::string(l.unit), l.quantity_milli, l.price_e4, "VAT_23",
                        l.discount_bp ? std::optional(l.discount_bp + (extra ? 200 : 0))
                                      : (extra ? std::optional<std::int64_t>(200) : std::nullopt),
                        l.margin_bp ? std::optional(l.margin_bp) : std::nullopt});
  return in;
}

// An accepted demo quote becomes one of the demo orders: its version takes that order's
// items (same unit prices, discounts and VAT), so both carry the same totals.
void link_demo_order(db::Connection& conn, std::int64_t company, std::int64_t quote,
                     std::int64_t version, std::int64_t user) {
  // Picks the newest active order with a customer and items, no costs, no discount and no quote
  // yet. Each link sets quote_id, so the next accepted demo quote gets a different order. When
  // none is left, the quote stays accepted without an order.
  auto st = conn.query(
      "SELECT o.id, o.customer_id FROM orders o WHERE o.company_id = ? AND o.quote_id IS NULL"
      " AND o.discount_bp IS NULL AND o.customer_id IS NOT NULL AND o.status = 'active'"
      " AND NOT EXISTS (SELECT 1 FROM order_costs c WHERE c.order_id = o.id)"
      " AND EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id) ORDER BY o.id DESC LIMIT "
      "1",
      company);
  if (!st.step()) return;
  const auto order = st.i64(0), customer = st.i64(1);
  auto in = VersionInput{};
  {
    // The version's title and dates are kept, so rewriting it with the order's items does not move
    // its timeline.
    auto v = conn.query(
        "SELECT title, creation_date, validity_date, due_date FROM quote_versions WHERE id = ?",
        version);
    v.step();
    in.title = v.text(0);
    in.creation_date = v.opt_text(1);
    in.validity_date = v.opt_text(2);
    in.due_date = v.opt_text(3);
  }
  in.customer_id = customer;
  // The quote takes the order's customer, with an empty object as the snapshot when none can be
  // built.
  in.customer_snapshot = customer_snapshot(conn, company, customer).value_or(json::object());
  in.description = "<p>Wycena zaakceptowana i przekazana do produkcji.</p>";
  auto items = conn.query(
      "SELECT name, unit, quantity, unit_price, vat_rate, discount_bp FROM order_items"
      " WHERE order_id = ? ORDER BY position",
      order);
  while (items.step())
    in.items.push_back({items.text(0), items.opt_text(1), items.i64(2), items.i64(3) * 100,
                        items.text(4), items.opt_i64(5), std::nullopt});
  // Passes the existing version's id where seed_demo passes 0, with version number 1.
  save_version(conn, company, quote, version, 1, in, user);
  // Three links: the version to the order, the quote to the order's customer, and the order back
  // to the quote. The last one also removes this order from the next pick.
  conn.exec("UPDATE quote_versions SET converted_to_order_id = ? WHERE id = ?", order, version);
  conn.exec("UPDATE quotes SET customer_id = ? WHERE id = ?", customer, quote);
  conn.exec("UPDATE orders SET quote_id = ? WHERE id = ?", quote, order);
  refresh_quote(conn, quote);
}

std::string date_of(std::int64_t t) {
  // Keeps the first ten characters of db::iso_time, the date part.
  return db::iso_time(t).substr(0, 10);
}

}  // namespace

void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  const auto company = seed.company_id;
  std::vector<std::int64_t> customers;
  {
    // At most the first 40 customers by id are used.
    auto st =
        conn.query("SELECT id FROM customers WHERE company_id = ? ORDER BY id LIMIT 40", company);
    while (st.step()) customers.push_back(st.i64(0));
  }
  // A company without customers gets no demo quotes.
  if (customers.empty()) return;
  const auto now = db::now();
  constexpr std::int64_t day = 86400;
  const auto& quotes = demo_quotes();
  for (std::size_t i = 0; i < quotes.size(); ++i) {
    const auto& d = quotes[i];
    // Oldest first, six days apart: with 12 quotes, the first is created 72 days ago and the last
    // 6 days ago, so quote numbers rise with the dates.
    const auto created = now - static_cast<std::int64_t>(quotes.size() - i) * 6 * day;
    // Steps through the customers three at a time, wrapping around: with 10 customers the indices
    // are 0, 3, 6, 9, 2, 5 and so on.
    const auto customer = customers[(i * 3) % customers.size()];
    // The quote is valid for 30 days and due 45 days after creation.
    auto in = input_of(d, customer, date_of(created), date_of(created + 30 * day),
                       date_of(created + 45 * day), false);
    in.customer_snapshot = customer_snapshot(conn, company, customer).value_or(json::object());
    conn.exec(
        "INSERT INTO quotes (company_id, reference_number, customer_id, created_by, created_at,"
        " updated_at) VALUES (?, ?, ?, ?, ?, ?)",
        company, next_quote_number(conn, company, created), customer, seed.manager_id, created,
        created);
    const auto quote = conn.last_insert_id();
    auto version = save_version(conn, company, quote, 0, 1, in, seed.manager_id);
    // The correction is dated three days after creation, and its validity and due dates shift by
    // the same three days (33 and 48).
    if (d.corrected) {
      // The first version went out and was superseded by a correction.
      conn.exec("UPDATE quote_versions SET status = 'sent', sent_at = ? WHERE id = ?",
                created + day, version);
      auto corrected = input_of(d, customer, date_of(created + 3 * day),
                                date_of(created + 33 * day), date_of(created + 48 * day), true);
      // The correction reuses the first version's customer snapshot.
      corrected.customer_snapshot = in.customer_snapshot;
      version = save_version(conn, company, quote, 0, 2, corrected, seed.manager_id);
    }
    // The last saved version, the correction if there is one, becomes the current version.
    conn.exec("UPDATE quotes SET current_version_id = ? WHERE id = ?", version, quote);
    const std::string status = d.status;
    // Every status except draft and pending gets a sent date four days after creation. Decided
    // statuses also record "sent" as the status before the decision.
    const bool went_out = status != "draft" && status != "pending";
    conn.exec(
        "UPDATE quote_versions SET status = ?, status_before_decision = ?, sent_at = ?"
        " WHERE id = ?",
        status, is_decision(status) ? std::optional<std::string>("sent") : std::nullopt,
        went_out ? std::optional(created + 4 * day) : std::nullopt, version);
    // The quote is refreshed after the status is written, before any order link.
    refresh_quote(conn, quote);
    // Only entries marked convert are linked, all of them accepted.
    if (d.convert) link_demo_order(conn, company, quote, version, seed.manager_id);
  }
}

}  // namespace kelvane::quotes
