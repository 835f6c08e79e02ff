// Demo work requests: the workshop's own jobs with offers from other workshops in
// every state, and requests of other companies the workshop can bid on.
#include <ctime>

#include "core/text/fold.hpp"
#include "work_requests.hpp"

namespace kelvane::work_requests {
namespace {

// Returns the calendar date that lies a number of days from now, in UTC, as YYYY-MM-DD, and
// negative days give a past date. buf holds the ten characters plus the terminating NUL. For
// example, -3 gives the date three days ago, which seeds an already expired request.
std::string day_from_now(int days) {
  const std::time_t t = std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[11];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// One seeded offer. price is in whole currency units and is stored times 100 as cents. A duration
// of 0 and a null note are both stored as NULL.
struct DemoOffer {
  int bidder;  // 1 demo, 2 second, 3 and 4 the extra workshops
  const char* status;
  std::int64_t price;  // whole currency units
  const char* note;
  int duration;
};

// One seeded request. A budget of 0 and a deadline_in_days of 0 are stored as NULL. expiry_in_days
// counts forward from the seeding time and age_days counts backward. Slots of offers left out of
// an initialiser are zeroed, so their status is nullptr.
struct DemoRequest {
  int publisher;  // as DemoOffer::bidder
  int type;       // company_types id
  const char* title;
  const char* short_description;
  const char* description;
  const char* city;
  const char* district;
  std::int64_t budget;  // 0: none
  const char* budget_type;
  const char* urgency;
  const char* mode;
  int deadline_in_days;
  int expiry_in_days;
  const char* status;
  int age_days;
  DemoOffer offers[3];
};

// The demo company (1) publishes six requests, the second company three and a third workshop one.
// One request is closed, and one is open but expired three days ago. One has an accepted offer
// with a rejected rival, and one has an offer moved to quote_created. The demo company also bids
// on a request of the second company and leaves a bare request_rejected decline on the third
// workshop's request.
const DemoRequest kRequests[] = {
    {1,
     1,
     "Parapety z konglomeratu kwarcowego – 12 szt.",
     "Parapety wewnętrzne do nowego domu, montaż w cenie.",
     "<p>Dwanaście parapetów wewnętrznych z konglomeratu kwarcowego, kolor biały, grubość "
     "2 cm, szerokości od 90 do 240 cm.</p><p>Wymagany <strong>montaż</strong> i "
     "uszczelnienie.</p>",
     "Warszawa",
     "Mokotów",
     9500,
     "fixed",
     "medium",
     "flexible",
     0,
     21,
     "open",
     1,
     {{3, "pending", 9200, "Montaż w ciągu 2 dni, materiał z magazynu.", 10},
      {4, "pending", 10400, "Cena z transportem.", 14}}},
    {1,
     1,
     "Schody granitowe zewnętrzne – 7 stopni",
     "Stopnice i podstopnice z granitu płomieniowanego.",
     "<p>Schody wejściowe do domu jednorodzinnego, granit Impala płomieniowany, 7 stopni po "
     "140 cm.</p>",
     "Warszawa",
     "Wilanów",
     18000,
     "fixed",
     "high",
     "specific_date",
     30,
     20,
     "open",
     2,
     {{2, "pending", 16500, "Możemy zacząć od przyszłego tygodnia.", 12},
      {3, "pending", 17900, nullptr, 15}}},
    {1,
     2,
     "Zabudowa kuchenna z dębu",
     "Fronty z litego dębu, korpusy z płyty, ok. 5 mb.",
     "<p>Zabudowa kuchenna w kształcie litery L, fronty z litego dębu olejowanego, blat "
     "kamienny we własnym zakresie.</p>",
     "Warszawa",
     "Ursynów",
     32000,
     "negotiable",
     "medium",
     "asap",
     0,
     25,
     "open",
     5,
     {{2, "accepted", 29800, "Projekt 3D w cenie.", 30}, {3, "rejected", 35500, nullptr, 40}}},
    {1,
     3,
     "Kabina prysznicowa walk-in ze szkła hartowanego",
     "Szkło 10 mm, profile czarne matowe.",
     "<p>Ścianka walk-in 120 × 200 cm ze szkła hartowanego 10 mm, powłoka łatwoczyszcząca.</p>",
     "Piaseczno",
     "Centrum",
     6200,
     "fixed",
     "low",
     "flexible",
     0,
     15,
     "open",
     8,
     {{2, "quote_created", 5900, "Pomiar gratis.", 7}, {4, "rejected", 7100, nullptr, 10}}},
    {1,
     3,
     "Balustrada szklana na antresolę",
     "Szkło laminowane 8+8, mocowanie punktowe.",
     "<p>Balustrada długości 6 m na antresoli, szkło laminowane hartowane.</p>",
     "Warszawa",
     "Wola",
     0,
     "negotiable",
     "medium",
     "asap",
     0,
     10,
     "closed",
     12,
     {{2, "canceled", 14000, nullptr, 20}}},
    {1,
     1,
     "Blat kuchenny z granitu Nero Assoluto",
     "Blat 3 cm z otworem pod zlew podwieszany.",
     "<p>Blat 260 × 62 cm, granit Nero Assoluto polerowany, otwór pod płytę i zlew.</p>",
     "Warszawa",
     "Bemowo",
     4800,
     "fixed",
     "urgent",
     "asap",
     0,
     -3,
     "open",
     20,
     {{2, "rejected", 5200, nullptr, 5}}},
    {2,
     1,
     "Renowacja nagrobka z lastryko",
     "Czyszczenie, szlif i uzupełnienie liter.",
     "<p>Nagrobek podwójny z lastryko, do renowacji: czyszczenie, szlifowanie, impregnacja i "
     "uzupełnienie złoceń liter.</p>",
     "Kraków",
     "Podgórze",
     3500,
     "fixed",
     "medium",
     "flexible",
     0,
     30,
     "open",
     1,
     {}},
    {2,
     2,
     "Drzwi przesuwne do garderoby",
     "Trzy skrzydła, lustro i fornir orzechowy.",
     "<p>Drzwi przesuwne 240 × 260 cm, trzy skrzydła: dwa fornirowane, jedno z lustrem.</p>",
     "Kraków",
     "Krowodrza",
     7800,
     "fixed",
     "high",
     "asap",
     0,
     14,
     "open",
     3,
     {{3, "pending", 7400, nullptr, 14}}},
    {2,
     3,
     "Lustra na wymiar do salonu fryzjerskiego",
     "Sześć luster z podświetleniem LED.",
     "<p>Sześć luster 80 × 120 cm z fazą i podświetleniem LED, montaż na ścianach z płyt "
     "g-k.</p>",
     "Kraków",
     "Stare Miasto",
     0,
     "hourly",
     "low",
     "specific_date",
     40,
     28,
     "open",
     4,
     {{1, "pending", 8600, "Lustra z naszej szlifierni, montaż w jeden dzień.", 6}}},
    {3,
     1,
     "Cokoły granitowe – podwykonawstwo",
     "Ok. 60 mb cokołów, granit szary.",
     "<p>Szukamy podwykonawcy do cięcia i polerowania ok. 60 mb cokołów z granitu "
     "Strzegom.</p>",
     "Katowice",
     "Śródmieście",
     4200,
     "fixed",
     "medium",
     "flexible",
     0,
     18,
     "open",
     6,
     {{1, "request_rejected", 0, nullptr, 0}}},
};

// Inserts an extra company with fixed address fields and returns its new id.
std::int64_t add_workshop(db::Connection& conn, const char* slug, const char* name,
                          const char* city) {
  const auto now = db::now();
  conn.exec(
      "INSERT INTO companies (slug, name, street, number, postal_code, city, country,"
      " created_at, updated_at) VALUES (?, ?, 'Przemysłowa', '4', '40-001', ?, 'PL', ?, ?)",
      slug, name, city, now, now);
  return conn.last_insert_id();
}

}  // namespace

void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  // Index 0 is a placeholder, so publisher and bidder numbers 1 to 4 index this array directly.
  // The two extra workshops are inserted here, before any request refers to them.
  const std::int64_t companies[] = {
      0, seed.company_id, seed.second_company_id,
      add_workshop(conn, "kamieniarstwo-nowak", "Kamieniarstwo Nowak", "Katowice"),
      add_workshop(conn, "szklo-bud-kowalczyk", "Szkło-Bud Kowalczyk", "Łódź")};
  const auto now = db::now();
  for (const auto& r : kRequests) {
    // Backdates the request by age_days in seconds, so the seeded lists show different ages.
    const auto created = now - static_cast<std::int64_t>(r.age_days) * 86400;
    // The search text joins the folded title, short description, city and district, separated by
    // the 0x1F character.
    const std::string search = text::fold_text(r.title) + "\x1f" +
                               text::fold_text(r.short_description) + "\x1f" +
                               text::fold_text(r.city) + "\x1f" + text::fold_text(r.district);
    // budget_cents is the budget times 100, so 9500 becomes 950000, and a budget of 0 becomes
    // NULL. Only the demo company's requests record the seed owner as their creator.
    conn.exec(
        "INSERT INTO work_requests (company_id, company_type_id, title, short_description,"
        " description, budget_cents, budget_currency, budget_type, urgency, country, city,"
        " district, email, execution_mode, execution_deadline, expiry_date, status, search_text,"
        " created_by, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?, 'PLN', ?, ?, 'PL', ?, ?, 'biuro@demo.kelvane.test', ?, ?, ?,"
        " ?, ?, ?, ?, ?)",
        companies[r.publisher], static_cast<std::int64_t>(r.type), r.title, r.short_description,
        r.description, r.budget ? std::optional<std::int64_t>(r.budget * 100) : std::nullopt,
        r.budget_type, r.urgency, r.city, r.district, r.mode,
        r.deadline_in_days ? std::optional<std::string>(day_from_now(r.deadline_in_days))
                           : std::nullopt,
        day_from_now(r.expiry_in_days), r.status, search,
        r.publisher == 1 ? std::optional<std::int64_t>(seed.owner_id) : std::nullopt, created,
        created);
    const auto request_id = conn.last_insert_id();
    // Id of the request's accepted offer, and 0 while none has been seen.
    std::int64_t accepted_id = 0;
    for (const auto& o : r.offers) {
      // A nullptr status marks the first unused slot, so the loop ends there.
      if (!o.status) break;
      // A request_rejected offer is a bare decline, just as create writes one without offer
      // fields: it has no price, currency or availability date.
      const bool bare = std::string(o.status) == "request_rejected";
      // Offers are created an hour after their request and updated an hour after that. Their
      // search text is only the folded request title.
      conn.exec(
          "INSERT INTO work_request_offers (company_id, work_request_id, price_cents,"
          " price_currency, note, estimated_duration, available_from, status, search_text,"
          " created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          companies[o.bidder], request_id,
          bare ? std::nullopt : std::optional<std::int64_t>(o.price * 100),
          bare ? std::nullopt : std::optional<std::string>("PLN"),
          o.note ? std::optional<std::string>(o.note) : std::nullopt,
          o.duration ? std::optional<std::int64_t>(o.duration) : std::nullopt,
          bare ? std::nullopt : std::optional<std::string>(day_from_now(7)), o.status,
          text::fold_text(r.title), created + 3600, created + 7200);
      const auto offer_id = conn.last_insert_id();
      if (std::string(o.status) == "accepted") accepted_id = offer_id;
    }
    // Offers turned down by the acceptance remember it, so reverting brings them back.
    if (accepted_id) {
      // Links each rejected offer of this request to the accepted one. For example, the third
      // request's rejected bid gets the accepted bid's id. Requests whose offers are rejected but
      // never accepted get no link, since only an 'accepted' status sets accepted_id.
      conn.exec(
          "UPDATE work_request_offers SET rejected_by_offer_id = ? WHERE work_request_id = ?"
          " AND status = 'rejected'",
          accepted_id, request_id);
    }
  }
}

}  // namespace kelvane::work_requests
