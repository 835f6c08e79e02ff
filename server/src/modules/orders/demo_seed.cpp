// A workshop year of demo orders: stone, wood and glass jobs spread over the stage flows,
// every status and payment state, with items, costs, payments, notes and history.
#include <vector>

#include "modules/stages/stages.hpp"
#include "money.hpp"
#include "order_store.hpp"

namespace kelvane::orders {
namespace {

// One priced line that a demo order can draw. max_quantity is in whole units and caps the random
// quantity: with 6, the quantity falls between 1000 and 6000 thousandths, plus up to 750 for m²
// lines.
struct DemoItem {
  const char* name;
  const char* unit;
  std::int64_t price;  // grosze
  std::int64_t max_quantity;
};

// The titles and items of one trade. A trade's index in trades() is also its trade_no in
// seed_demo, which picks the flow and the assignee role.
struct Trade {
  std::vector<const char*> titles;
  std::vector<DemoItem> items;
};

// The static table is built on the first call and then returned by reference, so every order
// shares the same vectors.
const std::vector<Trade>& trades() {
  static const std::vector<Trade> t = {
      {{"Nagrobek pojedynczy z granitu", "Nagrobek podwójny Impala", "Blat kuchenny z kwarcu",
        "Parapety z konglomeratu", "Schody zewnętrzne z granitu", "Płyta nagrobna z napisem",
        "Blat łazienkowy z marmuru Carrara", "Okładzina kominka z trawertynu"},
       {{"Płyta granitowa 3 cm", "m²", 68000, 6},
        {"Cokół granitowy", "mb", 18500, 8},
        {"Wycięcie pod zlew", "szt.", 25000, 1},
        {"Szlif i polerowanie krawędzi", "mb", 6500, 12},
        {"Litery z brązu", "szt.", 2400, 30},
        {"Montaż na miejscu", "usł.", 90000, 1}}},
      {{"Zabudowa kuchenna na wymiar", "Szafa wnękowa przesuwna", "Schody dębowe dywanowe",
        "Meble łazienkowe z forniru", "Stół dębowy rozkładany", "Garderoba z półkami"},
       {{"Płyta meblowa 18 mm", "m²", 9800, 20},
        {"Front lakierowany MDF", "m²", 42000, 8},
        {"Okucia Blum (komplet)", "kpl.", 31000, 6},
        {"Blat dębowy olejowany", "mb", 54000, 4},
        {"Stopień dębowy 4 cm", "szt.", 38000, 16},
        {"Montaż mebli", "usł.", 120000, 1}}},
      {{"Kabina prysznicowa walk-in", "Lustro łazienkowe z podświetleniem",
        "Balustrada szklana na taras", "Drzwi szklane przesuwne", "Panel szklany nad blatem"},
       {{"Szkło hartowane 8 mm", "m²", 46000, 6},
        {"Profil aluminiowy", "mb", 8900, 10},
        {"Zawiasy i uchwyty ze stali", "kpl.", 36000, 2},
        {"Lustro 5 mm z fazą", "m²", 29000, 3},
        {"Montaż szkła", "usł.", 70000, 1}}},
  };
  return t;
}

// A deterministic 64-bit linear congruential generator. next() keeps the top 31 bits of the state.
// pick(n) needs n > 0 and returns 0…n-1. chance(30) is true when pick(100) lands on 0…29.
struct Rng {
  std::uint64_t s;
  std::uint64_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return s >> 33;
  }
  int pick(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }
};

// Formats an epoch second as a UTC calendar date, e.g. 0 becomes 1970-01-01. The 16-byte buffer
// holds the 10 characters and the terminator.
std::string day(std::int64_t epoch) {
  std::time_t t = static_cast<std::time_t>(epoch);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// One stage preset, split into its ordinary stages in display order plus its final and cancelled
// stages, each kept as an (id, name) pair. An id of 0 marks a missing final or cancelled stage.
struct Flow {
  std::int64_t preset;
  std::vector<std::pair<std::int64_t, std::string>> ordinary;
  std::pair<std::int64_t, std::string> done, cancelled;
};

// Reads each preset of the company in id order, with its stages sorted by sort_order then id, and
// sorts each stage by its definition's flags. A stage's own label overrides the definition name.
// If several stages are final, the last one read wins.
std::vector<Flow> flows(db::Connection& conn, std::int64_t company) {
  std::vector<Flow> out;
  std::vector<std::int64_t> presets;
  auto st = conn.query("SELECT id FROM stage_presets WHERE company_id = ? ORDER BY id", company);
  while (st.step()) presets.push_back(st.i64(0));
  for (auto p : presets) {
    Flow f{p, {}, {0, ""}, {0, ""}};
    auto s = conn.query(
        "SELECT s.id, coalesce(s.label, d.name), d.is_final, d.is_cancelled FROM preset_stages s"
        " JOIN stage_definitions d ON d.id = s.definition_id WHERE s.preset_id = ?"
        " ORDER BY s.sort_order, s.id",
        p);
    while (s.step()) {
      if (s.boolean(2))
        f.done = {s.i64(0), s.text(1)};
      else if (s.boolean(3))
        f.cancelled = {s.i64(0), s.text(1)};
      else
        f.ordinary.emplace_back(s.i64(0), s.text(1));
    }
    // A preset is kept only if it has at least one ordinary stage and both a final and a cancelled
    // stage, because seed_demo needs all three.
    if (!f.ordinary.empty() && f.done.first && f.cancelled.first) out.push_back(std::move(f));
  }
  return out;
}

// Writes one stage-history row. A null from (the first entry of an order) stores NULL in both from
// columns.
void history(db::Connection& conn, std::int64_t company, std::int64_t order,
             const std::pair<std::int64_t, std::string>* from,
             const std::pair<std::int64_t, std::string>& to, std::int64_t user, std::int64_t when) {
  conn.exec(
      "INSERT INTO order_stage_history (company_id, order_id, from_stage_id, from_stage_name,"
      " to_stage_id, to_stage_name, changed_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      company, order, from ? std::optional(from->first) : std::nullopt,
      from ? std::optional(from->second) : std::nullopt, to.first, to.second, user, when);
}

void payment(db::Connection& conn, std::int64_t company, std::int64_t order, const char* type,
             std::int64_t amount, const char* method, std::int64_t when, std::int64_t user) {
  // order_payments has CHECK (amount > 0), so zero or negative amounts are dropped. For example,
  // an order whose final_total is 0 gets an advance of 0 and no rows.
  if (amount <= 0) return;
  conn.exec(
      "INSERT INTO order_payments (company_id, order_id, type, amount, payment_method, paid_at,"
      " created_by, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
      company, order, type, amount, method, day(when), user, when);
}

}  // namespace

void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  const auto company = seed.company_id;
  std::vector<std::int64_t> customers;
  {
    auto st = conn.query("SELECT id FROM customers WHERE company_id = ? ORDER BY id", company);
    while (st.step()) customers.push_back(st.i64(0));
  }
  const auto all = flows(conn, company);
  // With no usable flow or no customer, nothing is seeded.
  if (all.empty() || customers.empty()) return;
  // The fixed seed repeats the same sequence of random choices on every run.
  Rng rng{20260115};
  const std::int64_t day_s = 86400;
  const auto now = db::now();
  const char* priorities[] = {"low", "normal", "normal", "normal", "high", "urgent"};
  const char* methods[] = {"bank-transfer", "cash", "blik", "credit-card"};
  constexpr int kOrders = 300;
  for (int i = 0; i < kOrders; ++i) {
    // A 50% chance of trade 0. Otherwise a second draw gives trade 1 six times in ten, so overall
    // 30% are trade 1 and 20% are trade 2.
    const int trade_no = rng.pick(10) < 5 ? 0 : (rng.pick(10) < 6 ? 1 : 2);
    // Flows are shared modulo their count. With two usable flows, trade 2 uses flow 0.
    const auto& flow = all[static_cast<std::size_t>(trade_no) % all.size()];
    const auto& trade = trades()[static_cast<std::size_t>(trade_no)];
    // Spaces the orders evenly over the past 365 days, oldest first, minus up to a day of jitter.
    // Order i=0 is about 31,536,000 s old. Order i=299 is about 105,120 s (≈1.2 days) old.
    const std::int64_t created = now - (kOrders - i) * 365 * day_s / kOrders - rng.pick(day_s);
    const double age = static_cast<double>(now - created) / (365.0 * day_s);  // 0 new … 1 old
    const std::string title =
        trade.titles[static_cast<std::size_t>(rng.pick(static_cast<int>(trade.titles.size())))];
    const auto number = next_order_number(conn, company, created);
    // The deadline falls 14 to 73 days after creation.
    const auto deadline = created + (14 + rng.pick(60)) * day_s;
    const bool described = rng.chance(60);
    // The discount of 500 means 5% (hundredths of a percent). The start date is the day after
    // creation, and half of the orders are created by the owner.
    conn.exec(
        "INSERT INTO orders (company_id, order_number, title, priority, currency, payment_method,"
        " description, internal_notes, start_date, deadline, discount_bp, stage_preset_id,"
        " created_by, created_at, updated_at) VALUES (?, ?, ?, ?, 'PLN', ?, ?, ?, ?, ?, ?, ?, ?,"
        " ?, ?)",
        company, number, title, priorities[rng.pick(6)], methods[rng.pick(4)],
        described ? std::optional<std::string>("<p>Wymiary potwierdzone z klientem. Kolor i "
                                               "wykończenie zgodnie z próbką.</p>")
                  : std::nullopt,
        rng.chance(30) ? std::optional<std::string>("<p>Klient prosi o telefon dzień przed "
                                                    "montażem.</p>")
                       : std::nullopt,
        day(created + day_s), day(deadline),
        rng.chance(15) ? std::optional<std::int64_t>(500) : std::nullopt, flow.preset,
        rng.chance(50) ? seed.owner_id : seed.manager_id, created, created);
    const auto id = conn.last_insert_id();
    // Customers are handed out round-robin by order index.
    snapshot_customer(conn, company, id, customers[static_cast<std::size_t>(i) % customers.size()]);
    OrderInput rows;
    rows.has_items = true;
    const int n_items = 1 + rng.pick(4);
    for (int k = 0; k < n_items; ++k) {
      const auto& d =
          trade.items[static_cast<std::size_t>(rng.pick(static_cast<int>(trade.items.size())))];
      ItemInput it;
      it.name = d.name;
      it.unit = d.unit;
      it.unit_price = d.price;
      // Quantity is in thousandths. With max 6, pick 2 and an m² unit with pick 1, it is 3000 +
      // 250 = 3250, i.e. 3.25 m².
      it.quantity = (1 + rng.pick(static_cast<int>(d.max_quantity))) * 1000 +
                    (std::string(d.unit) == "m²" ? rng.pick(4) * 250 : 0);
      it.vat_rate = rng.chance(10) ? "VAT_8" : "VAT_23";
      rows.items.push_back(it);
    }
    // 30% of orders get one transport cost of 15000 to 34000 grosze.
    if (rng.chance(30)) {
      rows.has_costs = true;
      rows.costs.push_back(
          {std::nullopt, "Transport", std::nullopt, 15000 + rng.pick(20) * 1000, "VAT_23"});
    }
    save_rows(conn, company, id, rows);
    // Totals must be computed here because final_total is read back below to size the payments.
    recompute(conn, id);

    // Where the order is now: older orders are mostly handed over.
    const bool cancelled = rng.chance(5);
    // The chance of being done grows with age: the threshold is age×110−10. An order at age 0.5
    // has a 45% chance, while one at age 1 or older is always done unless cancelled. Orders
    // younger than about 0.1 years are never done.
    const bool done = !cancelled && rng.pick(100) < static_cast<int>(age * 110) - 10;
    // reach is the last ordinary stage index to visit. For done it is the stage count, capped by
    // the loop to the last stage. For cancelled it is the last stage or the one before it. For
    // active orders it is a random stage.
    const int reach = done || cancelled ? static_cast<int>(flow.ordinary.size()) -
                                              (cancelled ? 1 + rng.pick(2) : 0)
                                        : rng.pick(static_cast<int>(flow.ordinary.size()));
    std::int64_t when = created;
    // The gap between history entries is the span to the earlier of now and the deadline, split
    // into count+2 parts, but at least half a day. For example, 40 days with 5 stages gives about
    // 5.7 days.
    const auto step = std::max<std::int64_t>(
        day_s / 2, (std::min(now, deadline) - created) /
                       (static_cast<std::int64_t>(flow.ordinary.size()) + 2));
    const std::pair<std::int64_t, std::string>* prev = nullptr;
    for (int s = 0; s <= std::min(reach, static_cast<int>(flow.ordinary.size()) - 1); ++s) {
      history(conn, company, id, prev, flow.ordinary[static_cast<std::size_t>(s)],
              rng.chance(50) ? seed.manager_id : seed.worker_id, when);
      prev = &flow.ordinary[static_cast<std::size_t>(s)];
      // Capping at an hour before now keeps every history entry in the past.
      when = std::min(now - 3600, when + step);
    }
    auto current = *prev;
    std::string status = "active";
    std::optional<std::int64_t> completed;
    if (done || cancelled) {
      current = done ? flow.done : flow.cancelled;
      history(conn, company, id, prev, current, seed.manager_id, when);
      status = done ? "completed" : "cancelled";
      completed = when;
    } else if (rng.chance(8)) {
      status = "on_hold";
    }
    // The stage entry time and updated_at both take the time of the last history entry.
    conn.exec(
        "UPDATE orders SET current_stage_id = ?, stage_entered_at = ?, status = ?,"
        " completed_at = ?, updated_at = ? WHERE id = ?",
        current.first, when, status, completed, when, id);
    std::int64_t final_total = 0;
    {
      auto st = conn.query("SELECT final_total FROM orders WHERE id = ?", id);
      st.step();
      final_total = st.i64(0);
    }
    const char* method = methods[rng.pick(4)];
    // The advance is 30% of final_total, rounded by money::div_round. The product is taken in 128
    // bits. For example, 100000 gives 30000.
    const auto advance = money::div_round(static_cast<__int128>(final_total) * 30, 100);
    const auto adv = static_cast<std::int64_t>(advance);
    // For done orders: 70% pay an advance and the remainder (summing to final_total), 15% pay once
    // in full, 10% pay only the advance, and 5% overpay by 5000 grosze in cash.
    if (done) {
      const int roll = rng.pick(100);
      if (roll < 70) {
        payment(conn, company, id, "advance", adv, method, created + day_s, seed.manager_id);
        payment(conn, company, id, "payment", final_total - adv, method, when, seed.manager_id);
      } else if (roll < 85) {
        payment(conn, company, id, "payment", final_total, method, when, seed.manager_id);
      } else if (roll < 95) {
        payment(conn, company, id, "advance", adv, method, created + day_s, seed.manager_id);
      } else {
        payment(conn, company, id, "payment", final_total + 5000, "cash", when, seed.manager_id);
      }
    } else if (cancelled) {
      // 60% of cancelled orders paid an advance that is then refunded in full at the cancellation
      // time.
      if (rng.chance(60)) {
        payment(conn, company, id, "advance", adv, method, created + day_s, seed.manager_id);
        payment(conn, company, id, "refund", adv, method, when, seed.manager_id);
      }
    } else {
      const int roll = rng.pick(100);
      // Only active orders can become awaiting_advance. An on_hold order with roll < 8 falls
      // through to the "nothing paid yet" branch.
      if (status == "active" && roll < 8) {
        // Waiting for the deposit before production starts.
        conn.exec(
            "UPDATE orders SET status = 'awaiting_advance', required_advance = ? WHERE id = ?", adv,
            id);
        if (rng.chance(50))
          payment(conn, company, id, "advance", adv / 3, method, created + day_s, seed.manager_id);
      } else if (roll < 45) {
        // nothing paid yet
      } else if (roll < 80) {
        payment(conn, company, id, "advance", adv, method, created + day_s, seed.manager_id);
      } else if (roll < 92) {
        payment(conn, company, id, "payment", final_total / 2, method, created + 2 * day_s,
                seed.manager_id);
      } else {
        payment(conn, company, id, "payment", final_total, method, created + 2 * day_s,
                seed.manager_id);
      }
    }
    // Recomputed again now that payment rows exist.
    recompute(conn, id);
    // At most one assignee is added per order, so UNIQUE (order_id, user_id) holds.
    if (rng.chance(40))
      conn.exec(
          "INSERT INTO order_assignees (company_id, order_id, user_id, role, created_at)"
          " VALUES (?, ?, ?, ?, ?)",
          company, id, seed.worker_id,
          trade_no == 0   ? "Kamieniarz"
          : trade_no == 1 ? "Stolarz"
                          : "Szklarz",
          created);
    // Search text is refreshed last so it sees the order's final state.
    refresh_search_text(conn, id);
  }
  // When set, the second company gets a single order at the starting stage of its default preset,
  // which is created first if needed.
  if (seed.second_company_id != 0) {
    const auto preset = stages::ensure_default_preset(conn, seed.second_company_id);
    const auto start = stages::starting_stage(conn, preset);
    conn.exec(
        "INSERT INTO orders (company_id, order_number, title, stage_preset_id, current_stage_id,"
        " created_by, created_at, updated_at) VALUES (?, ?, 'Parapety granitowe', ?, ?, ?, ?, ?)",
        seed.second_company_id, next_order_number(conn, seed.second_company_id, now), preset, start,
        seed.owner_id, now, now);
    refresh_search_text(conn, conn.last_insert_id());
  }
}

}  // namespace kelvane::orders
