// Demo machines and tools with a season of reservations and internal usages around
// today: finished rentals behind, one out now, bookings ahead.
#include <map>

#include "billing.hpp"
#include "demo_files.hpp"
#include "modules/labels/labels.hpp"
#include "core/text/fold.hpp"
#include "local_time.hpp"
#include "renting.hpp"

namespace kelvane::renting {
namespace {

// One row of the demo catalogue, copied into renting_equipment by seed_demo. A null description is
// stored as NULL. The status values used here are "active", "maintenance" and "for_sale".
struct DemoMachine {
  const char *name, *category, *colour, *description;
  int quantity;
  std::int64_t per_hour, per_day, deposit;  // minor units; 0: none
  bool manual;
  const char* status;
};

// The position of each machine in this array becomes m_index in seed_demo. It decides which
// machines get a second photo, a manual and a label, and how their bookings are staggered.
// Reordering the rows changes all of that.
const DemoMachine kMachines[] = {
    {"Agregat prądotwórczy 5 kW", "Energia", "#f59f00",
     "<p>Agregat Honda, rozruch ręczny, 2 gniazda 230 V.</p>", 2, 3500, 18000, 50000, false,
     "active"},
    {"Podnośnik koszowy 12 m", "Podnośniki", "#1c7ed6",
     "<p>Podnośnik przyczepowy, kosz 200 kg. Wymaga operatora z uprawnieniami UDT.</p>", 1, 12000,
     65000, 200000, true, "active"},
    {"Piła do kamienia stołowa 1200 mm", "Obróbka kamienia", "#495057",
     "<p>Tarcza diamentowa 350 mm, chłodzenie wodą.</p>", 1, 4500, 25000, 30000, false, "active"},
    {"Szlifierka do posadzek", "Obróbka kamienia", "#495057", nullptr, 2, 3000, 16000, 0, false,
     "active"},
    {"Młot wyburzeniowy 16 kg", "Narzędzia", "#2f9e44", nullptr, 3, 2000, 9000, 20000, false,
     "active"},
    {"Rusztowanie warszawskie (komplet)", "Rusztowania", "#ae3ec9", nullptr, 4, 1500, 6000, 0,
     false, "active"},
    {"Przyssawka próżniowa do płyt", "Narzędzia", "#2f9e44", nullptr, 2, 2500, 12000, 10000, false,
     "maintenance"},
    {"Wózek widłowy 2,5 t", "Transport", "#e8590c", nullptr, 1, 9000, 45000, 150000, true,
     "for_sale"},
};

// There are seven names, and seed_demo picks one with "% 7". If a name is added or removed, that
// modulus must change with it.
const char* kCustomers[] = {"Budomax Lewandowski Sp. z o.o.",
                            "Jan Kowalski",
                            "Okna i Drzwi Kamińska",
                            "Hotel Pod Wawelem Sp. z o.o.",
                            "Metalex Zieliński Sp. z o.o.",
                            "Anna Nowak",
                            "Parafia św. Jakuba"};

// The company's categories, one row per distinct name.
std::int64_t demo_category(db::Connection& conn, const DemoSeed& seed,
                           std::map<std::string, std::int64_t>& ids, const DemoMachine& d) {
  // The map caches ids, so each distinct category name is inserted once per seed run. The row
  // takes its colour from the first machine that names the category.
  if (auto it = ids.find(d.category); it != ids.end()) return it->second;
  conn.exec(
      "INSERT INTO renting_categories (company_id, name, color, search_text, created_at) VALUES "
      "(?, ?, ?, ?, ?)",
      seed.company_id, d.category, d.colour, text::fold_text(d.category), db::now());
  // The new id is cached and also returned, so later machines in the same category reuse it.
  return ids[d.category] = conn.last_insert_id();
}

// A printed label on a machine, as the labels screens make one.
void demo_label(App& app, db::Connection& conn, const DemoSeed& seed, std::int64_t id,
                const std::string& name) {
  // The code is made for the "qr_code" format, the same format the insert below records.
  const auto code = labels::new_label_code(conn, "qr_code");
  const auto now = db::now();
  conn.exec(
      "INSERT INTO labels (company_id, code, status, label_format, labelable_type, labelable_id, "
      "labelable_name, search_text, created_by, created_at, updated_at) VALUES (?, ?, 'active', "
      "'qr_code', 'renting_equipment', ?, ?, ?, ?, ?, ?)",
      seed.company_id, code, id, name, text::fold_text(code + " " + name), seed.owner_id, now, now);
  // This runs right after the insert, because it reads the new label's id from last_insert_id. It
  // must stay before any other insert.
  labels::generate_label_file(app, conn, seed.company_id, conn.last_insert_id(), std::nullopt, 1);
}

}  // namespace

// Each machine in kMachines gets, in order: its row, its category link, files, Monday-to-Saturday
// slots, and a sale listing if it is for sale. Then come about a dozen bookings around today and,
// for active machines, five internal usages. All times are relative to the moment of seeding.
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed) {
  std::map<std::string, std::int64_t> category_ids;
  const auto now = db::now();
  // today is a day number in local time: local seconds divided by 86400. at(d, h) turns it back
  // into a timestamp. For example, at(-2, 9) is local midnight two days ago plus 9 hours,
  // converted with from_local.
  const auto today = to_local(now) / 86400;
  auto at = [&](std::int64_t day_offset, int hour) {
    return from_local((today + day_offset) * 86400 + hour * 3600);
  };
  // number counts reservations across all machines, giving running numbers WYN-<year>-0001, -0002
  // and so on.
  int number = 0;
  int m_index = 0;
  // These are the first four characters of today's formatted date, used in every reservation
  // number.
  const auto year = format_date(today).substr(0, 4);
  for (const auto& d : kMachines) {
    // A machine under maintenance is not offered. is_available_for_rent also needs status
    // "active", so the for-sale machine is stored as not offered too. That machine keeps "active"
    // as its status_before_sale.
    const bool for_rent = std::string(d.status) != "maintenance";
    conn.exec(
        "INSERT INTO renting_equipment (company_id, name, description, category_name, "
        "category_color, quantity_available, status, status_before_sale, is_available_for_rent, "
        "price_per_hour, price_per_day, price_currency, deposit_amount, min_rental_hours, "
        "max_rental_days, requires_manual_confirmation, owner_id, search_text, created_at, "
        "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'PLN', ?, 1, 30, ?, ?, ?, ?, ?)",
        seed.company_id, d.name,
        d.description ? std::optional<std::string>(d.description) : std::nullopt, d.category,
        d.colour, d.quantity, d.status,
        std::string(d.status) == "for_sale" ? std::optional<std::string>("active") : std::nullopt,
        for_rent && std::string(d.status) == "active" ? 1 : 0, d.per_hour,
        d.per_day ? std::optional<std::int64_t>(d.per_day) : std::nullopt,
        d.deposit ? std::optional<std::int64_t>(d.deposit) : std::nullopt, d.manual ? 1 : 0,
        seed.manager_id ? seed.manager_id : seed.owner_id, text::fold_text(d.name),
        now - 90 * 86400, now);
    // The new machine's id is used by every insert below.
    const auto id = conn.last_insert_id();
    conn.exec("INSERT INTO renting_equipment_categories (equipment_id, category_id) VALUES (?, ?)",
              id, demo_category(conn, seed, category_ids, d));
    // Photos for most machines (two for the first ones), a manual and a label for some.
    if (m_index != 5) add_demo_photo(app, conn, seed, id, d.name, d.colour, 0);
    // The first three machines get a second photo (variant 1). Every machine except index 5 gets
    // variant 0, so index 5 has no photo at all.
    if (m_index < 3) add_demo_photo(app, conn, seed, id, d.name, d.colour, 1);
    // Machines at even indices (0, 2, 4, 6) get a manual.
    if (m_index % 2 == 0) add_demo_manual(app, conn, seed, id, d.name);
    // Only the first three machines get a printed label.
    if (m_index < 3) demo_label(app, conn, seed, id, d.name);
    // Days 1 to 6 open at 08:00, closing at 18:00, except day 6, which closes at 14:00. Day 0 gets
    // no slot row.
    for (int day = 1; day <= 6; ++day) {
      conn.exec(
          "INSERT INTO renting_slots (company_id, equipment_id, day_of_week, start_time, "
          "end_time, is_active) VALUES (?, ?, ?, ?, ?, 1)",
          seed.company_id, id, day, "08:00", day == 6 ? "14:00" : "18:00");
    }
    // The for-sale machine is listed at the fixed price 4500000 minor units. A matching history
    // entry is dated five days ago, and an extra photo goes into the "sale_images" collection.
    if (std::string(d.status) == "for_sale") {
      conn.exec(
          "INSERT INTO renting_sale_listings (company_id, equipment_id, status, sale_price, "
          "sale_currency, sale_description, listed_at, listed_by, search_text, updated_at) VALUES "
          "(?, ?, 'listed', 4500000, 'PLN', ?, ?, ?, ?, ?)",
          seed.company_id, id, "Stan dobry, 3200 mth, przegląd UDT ważny do końca roku.",
          now - 5 * 86400, seed.owner_id, text::fold_text(d.name), now);
      conn.exec(
          "INSERT INTO renting_sale_history (company_id, equipment_id, action, new_status, price, "
          "currency, user_id, created_at) VALUES (?, ?, 'listed', 'listed', 4500000, 'PLN', ?, ?)",
          seed.company_id, id, seed.owner_id, now - 5 * 86400);
      add_demo_photo(app, conn, seed, id, d.name, d.colour, 1, "sale_images");
    }
    // A season of bookings: every machine gets one about every nine days, staggered.
    if (std::string(d.status) != "maintenance") {
      // Twelve bookings per machine, nine days apart, shifted by (m_index % 4) * 2 days. For
      // example, with m_index 1 and k = -6: start_day is -54 + 2 = -52, the length is 1 + (7 % 3)
      // = 2 days, the start is 09:00 on day -52 and the end is 16:00 on day -50.
      for (int k = -6; k <= 5; ++k) {
        const std::int64_t start_day = k * 9 + (m_index % 4) * 2;
        // Adding 12 keeps the dividend positive for every k from -6 upwards, so the length is
        // always 1 to 3 days.
        const int length_days = 1 + (k + m_index + 12) % 3;
        const int start_hour = 8 + (m_index % 3);
        const auto start = at(start_day, start_hour);
        const auto end = at(start_day + length_days, 16);
        std::string status;
        // Past bookings are "cancelled" when (k + m_index) % 7 is 0, otherwise "no_show" when it
        // divides by 11, otherwise "completed". With m_index 1 and k = -1 the sum is 0, so that
        // booking is cancelled. Bookings spanning now are in progress. For future bookings on
        // manual-confirmation machines, even k gives "pending".
        if (end <= now)
          status = (k + m_index) % 7 == 0 ? "cancelled"
                                          : ((k + m_index) % 11 == 0 ? "no_show" : "completed");
        else if (start <= now)
          status = "in_progress";
        else
          status = d.manual && k % 2 == 0 ? "pending" : "confirmed";
        // The for-sale machine keeps only its past and current bookings. The skip comes before
        // ++number, so reservation numbers stay without gaps.
        if (std::string(d.status) == "for_sale" && start > now) continue;
        // Two units are booked only on machines stocking more than one, and only for even k.
        const std::int64_t quantity = d.quantity > 1 && k % 2 == 0 ? 2 : 1;
        // The hours, days, base price, final price and deposit come from bill_of, using the
        // machine's prices. Zero daily prices and zero deposits are passed as absent, as in the
        // equipment row.
        const auto bill =
            bill_of(start, end, quantity,
                    {d.per_hour, d.per_day ? std::optional<std::int64_t>(d.per_day) : std::nullopt,
                     d.deposit ? std::optional<std::int64_t>(d.deposit) : std::nullopt});
        // Adding 12 keeps the index non-negative for k >= -6. For example, m_index 2 and k = 0
        // give (6 + 12) % 7 = 4.
        const char* customer = kCustomers[(m_index * 3 + k + 12) % 7];
        char num[32];
        // The 32-byte buffer fits "WYN-", the 4-character year, a dash and the counter.
        std::snprintf(num, sizeof num, "WYN-%s-%04d", year.c_str(), ++number);
        conn.exec(
            "INSERT INTO renting_reservations (company_id, equipment_id, reservation_number, "
            "status, customer_name, customer_phone, quantity, rental_start, rental_end, "
            "price_currency, hourly_rate, daily_rate, hours, days, base_price, discount_amount, "
            "final_price, deposit_amount, deposit_paid, search_text, created_by, created_at, "
            "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'PLN', ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, "
            "?, ?, ?)",
            seed.company_id, id, std::string(num), status, std::string(customer), "+48 601 234 567",
            quantity, start, end, d.per_hour,
            d.per_day ? std::optional<std::int64_t>(d.per_day) : std::nullopt, bill.hours,
            bill.days, bill.base_price, bill.final_price, bill.deposit_amount,
            status == "completed" || status == "in_progress" ? 1 : 0,
            text::fold_text(std::string(num) + "\x1f" + customer + "\x1f" + d.name), seed.owner_id,
            start - 7 * 86400, now);
        // Both history rows below refer to this reservation.
        const auto rid = conn.last_insert_id();
        // The first history row records the booking's creation, one week before its start. It
        // starts as "pending" on manual-confirmation machines and "confirmed" on the others.
        conn.exec(
            "INSERT INTO renting_reservation_history (company_id, reservation_id, old_status, "
            "new_status, user_id, created_at) VALUES (?, ?, NULL, ?, ?, ?)",
            seed.company_id, rid, d.manual ? "pending" : "confirmed", seed.owner_id,
            start - 7 * 86400);
        // A second row is written only when the final status differs from both initial states. Its
        // timestamp is the booking's end, or now if the end is still ahead.
        if (status != "pending" && status != "confirmed" &&
            !(d.manual == false && status == "confirmed")) {
          conn.exec(
              "INSERT INTO renting_reservation_history (company_id, reservation_id, old_status, "
              "new_status, user_id, created_at) VALUES (?, ?, ?, ?, ?, ?)",
              seed.company_id, rid, d.manual ? "pending" : "confirmed", status, seed.owner_id,
              std::min(now, end));
        }
      }
    }
    // The workshop's own use between rentals.
    if (std::string(d.status) == "active") {
      // Titles are picked by (m_index + k + 4) % 4. The +4 keeps the index non-negative for k >=
      // -2.
      const char* titles[] = {"Montaż schodów u klienta", "Produkcja parapetów hala B",
                              "Cięcie blatów kuchennych", "Remont zaplecza warsztatu"};
      for (int k = -2; k <= 2; ++k) {
        // This is five days after the same k's booking start. Bookings last at most three days and
        // repeat every nine, so a usage on day start + 5 falls between two rentals.
        const std::int64_t day = k * 9 + (m_index % 4) * 2 + 5;
        const int from_h = 7, to_h = 15;
        // The hours 7 and 15 must match the literal '07:00' and '15:00' times in the insert below.
        const auto starts = from_local((today + day) * 86400 + from_h * 3600);
        const auto ends = from_local((today + day) * 86400 + to_h * 3600);
        conn.exec(
            "INSERT INTO renting_internal_usages (company_id, equipment_id, title, description, "
            "usage_date, start_time, end_time, starts_at, ends_at, quantity, status, assigned_by, "
            "created_at, updated_at) VALUES (?, ?, ?, ?, ?, '07:00', '15:00', ?, ?, 1, ?, ?, ?, ?)",
            seed.company_id, id, titles[(m_index + k + 4) % 4],
            "Zaplanowane przez kierownika warsztatu.", format_date(today + day), starts, ends,
            ends <= now ? "completed" : (starts <= now ? "in_progress" : "scheduled"),
            seed.manager_id ? seed.manager_id : seed.owner_id, now - 20 * 86400, now);
      }
    }
    // The index advances last, so every choice above used the current machine's position.
    ++m_index;
  }
}

}  // namespace kelvane::renting
