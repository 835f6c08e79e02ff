// Demo quotes of the workshop: stone, wood and glass offers for the demo customers in
// every status, some with a correction, and the accepted ones partly handed to
// production as orders.
#include "handoff.hpp"
#include "modules/stages/stages.hpp"
#include "quote_rules.hpp"
#include "quote_store.hpp"
#include "quotes.hpp"

namespace kelvane::quotes {
namespace {

struct DemoLine {
  const char* name;
  const char* unit;
  std::int64_t price_e4;
  std::int64_t quantity_milli;
  std::int64_t margin_bp, discount_bp;
};

struct DemoQuote {
  const char* title;
  const char* status;
  std::vector<DemoLine> lines;
  bool corrected = false;
  bool convert = false;
};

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
  in.additional_notes = extra ? "<p>Korekta po rozmowie z klientem: dodano rabat na obróbkę.</p>"
                              : std::optional<std::string>();
  in.creation_date = created;
  in.validity_date = valid;
  in.due_date = due;
  in.currency = "PLN";
  in.payment_method = "bank-transfer";
  for (const auto& l : d.lines)
    in.items.push_back({l.name, std::string(l.unit), l.quantity_milli, l.price_e4, "VAT_23",
                        l.discount_bp ? std::optional(l.discount_bp + (extra ? 200 : 0))
                                      : (extra ? std::optional<std::int64_t>(200) : std::nullopt),
                        l.margin_bp ? std::optional(l.margin_bp) : std::nullopt});
  return in;
}

std::string date_of(std::int64_t t) {
  return db::iso_time(t).substr(0, 10);
}

}  // namespace

void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  const auto company = seed.company_id;
  std::vector<std::int64_t> customers;
  {
    auto st =
        conn.query("SELECT id FROM customers WHERE company_id = ? ORDER BY id LIMIT 40", company);
    while (st.step()) customers.push_back(st.i64(0));
  }
  if (customers.empty()) return;
  const auto preset = stages::ensure_default_preset(conn, company);
  const auto now = db::now();
  constexpr std::int64_t day = 86400;
  const auto& quotes = demo_quotes();
  for (std::size_t i = 0; i < quotes.size(); ++i) {
    const auto& d = quotes[i];
    const auto created = now - static_cast<std::int64_t>(quotes.size() - i) * 6 * day;
    const auto customer = customers[(i * 3) % customers.size()];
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
    if (d.corrected) {
      // The first version went out and was superseded by a correction.
      conn.exec("UPDATE quote_versions SET status = 'sent', sent_at = ? WHERE id = ?",
                created + day, version);
      auto corrected = input_of(d, customer, date_of(created + 3 * day),
                                date_of(created + 33 * day), date_of(created + 48 * day), true);
      corrected.customer_snapshot = in.customer_snapshot;
      version = save_version(conn, company, quote, 0, 2, corrected, seed.manager_id);
    }
    conn.exec("UPDATE quotes SET current_version_id = ? WHERE id = ?", version, quote);
    const std::string status = d.status;
    const bool went_out = status != "draft" && status != "pending";
    conn.exec(
        "UPDATE quote_versions SET status = ?, status_before_decision = ?, sent_at = ?"
        " WHERE id = ?",
        status, is_decision(status) ? std::optional<std::string>("sent") : std::nullopt,
        went_out ? std::optional(created + 4 * day) : std::nullopt, version);
    refresh_quote(conn, quote);
    if (d.convert) {
      const auto ref = load_version(conn, company, version);
      create_order(conn, company, ref, {preset, "normal", "", date_of(now + 21 * day), "", {}},
                   seed.manager_id);
    }
  }
}

}  // namespace kelvane::quotes
