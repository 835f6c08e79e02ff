// Demo production: every demo order's stages get their work history (stretches of work by
// several shop-floor workers over the past weeks), checklists, people, a few issues,
// quality checks, comments and the event log, so the board and monitoring look lived in.
#include <algorithm>
#include <array>
#include <vector>

#include "production.hpp"

namespace kelvane::production {
namespace {

// Spans in seconds, matching the epoch-second times that tracking stores.
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kDay = 24 * kHour;

// Small deterministic generator: each pick advances a 64-bit linear congruential state and reduces
// its high bits, so a fixed seed replays the same sequence of picks.
struct Rng {
  std::uint64_t s;
  // Returns a value in [0, n); n must be positive, because n of zero would divide by zero. The
  // multiply wraps on overflow, as unsigned arithmetic does.
  int pick(int n) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((s >> 33) % static_cast<std::uint64_t>(n));
  }
  // True for picks 0 to percent-1 out of 100, e.g. chance(15) is true for picks 0 through 14.
  bool chance(int percent) { return pick(100) < percent; }
};

// Creates a user whose login equals its email and makes it a member of the company with the given
// role, not owner and not suspended. Returns the new user id; the membership insert relies on
// last_insert_id still naming the user row, so no statement may run between the two.
std::int64_t add_worker(db::Connection& conn, std::int64_t company, std::int64_t role,
                        const char* email, const char* first, const char* last, std::int64_t now) {
  conn.exec(
      "INSERT INTO users (email, login, first_name, last_name, language, created_at, updated_at)"
      " VALUES (?, ?, ?, ?, 'pl-PL', ?, ?)",
      email, email, first, last, now, now);
  const auto id = conn.last_insert_id();
  conn.exec(
      "INSERT INTO memberships (company_id, user_id, role_id, is_owner, is_suspended, joined_at)"
      " VALUES (?, ?, ?, 0, 0, ?)",
      company, id, role, now);
  return id;
}

// Checklist labels, indexed by (order id + position) % 8, so the array must keep eight entries or
// that index must change with it.
const std::array<const char*, 8> kTodos = {
    "Sprawdzić wymiary z rysunkiem",  "Przygotować materiał",       "Zabezpieczyć krawędzie",
    "Zrobić zdjęcia do dokumentacji", "Uzgodnić termin z klientem", "Oczyścić stanowisko",
    "Sprawdzić kolor z próbką",       "Spakować elementy"};

// Comment bodies, chosen with rng.pick(6), which must match the array length.
const std::array<const char*, 6> kComments = {"Materiał dojechał, można zaczynać.",
                                              "Klient prosi o kontakt przed montażem.",
                                              "Płyta ma drobną rysę przy krawędzi — do obejrzenia.",
                                              "Zrobione, czeka na odbiór.",
                                              "Brakuje jednego okucia, zamówione.",
                                              "Wymiary potwierdzone telefonicznie."};

// A problem template whose type and severity strings are stored as given in production_issues.
struct Issue {
  const char* title;
  const char* type;
  const char* severity;
};
// Chosen with rng.pick(5). Only the entry of type blocker is reported by stage_blockers while it
// is unresolved.
const std::array<Issue, 5> kIssues = {{
    {"Brak płyty granitowej na magazynie", "material_shortage", "high"},
    {"Piła mostowa do serwisu", "machine", "critical"},
    {"Klient zmienia wymiary blatu", "blocker", "medium"},
    {"Opóźniona dostawa okleiny", "delay", "medium"},
    {"Odprysk na krawędzi parapetu", "defect", "low"},
}};

}  // namespace

// Writes nothing and returns when the company has no role named Worker, because the added workers
// need that role.
void seed_demo(App&, db::Connection& conn, const DemoSeed& seed) {
  const auto company = seed.company_id;
  const auto now = db::now();
  auto rs = conn.query("SELECT id FROM roles WHERE company_id = ? AND name = 'Worker'", company);
  std::optional<std::int64_t> role;
  if (rs.step()) role = rs.i64(0);
  if (!role) return;
  // Four people: the seed's worker and three new accounts. pick_worker indexes this with pick(4),
  // so it must keep exactly four entries.
  const std::vector<std::int64_t> workers = {
      seed.worker_id,
      add_worker(conn, company, *role, "kamil.wojcik@demo.kelvane.test", "Kamil", "Wójcik", now),
      add_worker(conn, company, *role, "jan.kowalski@demo.kelvane.test", "Jan", "Kowalski", now),
      add_worker(conn, company, *role, "piotr.nowak@demo.kelvane.test", "Piotr", "Nowak", now),
  };
  // Fixed seed, so the same database rows produce the same draws. Every rng call shifts all later
  // values, so adding or removing a call changes the whole demo.
  Rng rng{20260516};
  const auto pick_worker = [&] { return workers[static_cast<std::size_t>(rng.pick(4))]; };
  // Counts current stages given an open session across all orders. Once it reaches 8, any further
  // stage drawn as running is made paused instead.
  int running = 0;
  std::vector<std::int64_t> orders;
  {
    // Only orders that have a stage preset and are not cancelled, taken in id order so the random
    // draws fall on the same orders on every run.
    auto os = conn.query(
        "SELECT id FROM orders WHERE company_id = ? AND stage_preset_id IS NOT NULL"
        " AND status != 'cancelled' ORDER BY id",
        company);
    while (os.step()) orders.push_back(os.i64(0));
  }
  for (const auto order_id : orders) {
    const auto order = load_order(conn, company, order_id);
    // Creates the progress rows first so that progress_at below finds a row for each stage of the
    // preset.
    ensure_progress(conn, company, order);
    // Stages the order went through, with the time it entered each.
    struct Step {
      std::int64_t stage, entered;
      bool terminal;
    };
    std::vector<Step> steps;
    // Each history row marks entry into a stage, in time order with ties broken by id. The third
    // column flags final or cancelled stages, which get no tracking data.
    auto hs = conn.query(
        "SELECT h.to_stage_id, h.created_at, d.is_final OR d.is_cancelled"
        " FROM order_stage_history h JOIN preset_stages ps ON ps.id = h.to_stage_id"
        " JOIN stage_definitions d ON d.id = ps.definition_id"
        " WHERE h.order_id = ? ORDER BY h.created_at, h.id",
        order_id);
    while (hs.step()) steps.push_back({hs.i64(0), hs.i64(1), hs.boolean(2)});
    // Only orders whose last move is within the past 42 days get event-log entries at the end of
    // the loop.
    const bool recent = !steps.empty() && steps.back().entered > now - 42 * kDay;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const auto& step = steps[i];
      if (step.terminal) continue;
      const auto progress = progress_at(conn, order_id, step.stage);
      // A history stage with no progress row, meaning one outside the stages ensure_progress
      // covered, is skipped.
      if (!progress) continue;
      // The last history entry is the stage the order is in now, and its stay runs to now. Earlier
      // stays end when the next stage was entered.
      const bool current = i + 1 == steps.size();
      const auto until = current ? now : steps[i + 1].entered;
      // Floored at one hour so the slots below stay positive even when two entries share a time.
      // E.g. a 10-day stay gives span = 864000.
      const auto span = std::max<std::int64_t>(kHour, until - step.entered);
      const auto worker = pick_worker();
      // OR IGNORE because (progress_id, user_id) is unique, so assigning the same worker again
      // adds no row.
      conn.exec(
          "INSERT OR IGNORE INTO stage_assignees (company_id, progress_id, user_id, role)"
          " VALUES (?, ?, ?, ?)",
          company, *progress, worker, rng.chance(50) ? "Wykonanie" : "Kontrola");
      // Planned start is the entry day and planned end is 2 to 9 days later, both as local
      // calendar dates. Current stages whose planned end has passed therefore show as overdue.
      conn.exec(
          "UPDATE stage_progress SET planned_start_date = date(?, 'unixepoch', 'localtime'),"
          " planned_end_date = date(?, 'unixepoch', 'localtime') WHERE id = ?",
          step.entered, step.entered + (2 + rng.pick(8)) * kDay, *progress);
      // Stretches of work inside the stay at the stage, by one or two people.
      int mode = current ? (order.status == "active" ? rng.pick(3) : rng.pick(2)) : 3;
      // Modes: 0 is untouched, 1 is some work then paused, 2 is running now (drawn only for active
      // orders), and 3 is used for past stages. The cap of 8 turns any further running draw into
      // paused.
      if (mode == 2 && running >= 8) mode = 1;
      // No stretches in mode 0, otherwise 1 to 3.
      const int stretches = mode == 0 ? 0 : 1 + rng.pick(3);
      std::int64_t t = step.entered + kHour;
      std::int64_t last_end = t;
      std::int64_t last_worker = worker;
      // The stay is split into stretches+2 equal slots, and stretch k starts at slot k+1. E.g. a
      // 10-day span with 2 stretches gives 2.5-day slots, with starts 2.5 and 5 days after entry.
      const auto slot = span / (stretches + 2);
      for (int k = 0; k < stretches; ++k) {
        const auto start = step.entered + slot * (k + 1);
        // Capped at 60% of a slot, so one stretch ends before the next begins, and otherwise 1 to
        // 5 hours. E.g. a 2-hour slot caps the length at 72 minutes.
        const auto length = std::min<std::int64_t>(slot * 6 / 10, (1 + rng.pick(5)) * kHour);
        // The first stretch always belongs to the assigned worker; each later one switches to a
        // random worker 40% of the time.
        const auto who = k > 0 && rng.chance(40) ? pick_worker() : worker;
        // A stretch that would reach now is dropped together with all later ones, so no closed
        // session ends in the future.
        if (start + length >= now) break;
        // The length is floored at 60 seconds, which keeps ended_at at or after started_at as the
        // table's check requires.
        conn.exec(
            "INSERT INTO stage_work_sessions (company_id, order_id, progress_id, user_id,"
            " started_at, ended_at) VALUES (?, ?, ?, ?, ?, ?)",
            company, order_id, *progress, who, start, start + std::max<std::int64_t>(60, length));
        t = start;
        last_end = start + std::max<std::int64_t>(60, length);
        last_worker = who;
        // coalesce keeps the earliest start, so only the first stretch written sets started_at.
        conn.exec("UPDATE stage_progress SET started_at = coalesce(started_at, ?) WHERE id = ?",
                  start, *progress);
      }
      (void)t;
      // A past stage is closed as done by whoever worked last, at the earlier of its last stretch
      // end and the next stage's entry. With no stretches that is entry plus one hour (or the next
      // entry if sooner), and started_at falls back to entry.
      if (!current) {
        conn.exec(
            "UPDATE stage_progress SET status = 'done', completed_at = ?, completed_by = ?,"
            " started_at = coalesce(started_at, ?) WHERE id = ?",
            std::min(last_end, until), last_worker, step.entered, *progress);
        // About 15% of done stages get a quality check dated at completion, which passes 85% of
        // the time.
        if (rng.chance(15))
          conn.exec(
              "INSERT INTO quality_checks (company_id, order_id, progress_id, result, checklist,"
              " user_id, created_at) VALUES (?, ?, ?, ?, '[]', ?, ?)",
              company, order_id, *progress, rng.chance(85) ? "passed" : "failed", last_worker,
              std::min(last_end, until));
        // Checklists, issues and comments below go only to the current stage.
        continue;
      }
      // The current stage: not started, paused after some work, or running now.
      if (mode == 1 && stretches > 0)
        conn.exec("UPDATE stage_progress SET status = 'paused' WHERE id = ?", *progress);
      // A running stage gets one open session, started 1 to 3 hours ago by the assigned worker.
      // The unique index on open sessions allows only one per progress row, and every stretch
      // written above is already closed.
      if (mode == 2) {
        const auto start = now - (1 + rng.pick(3)) * kHour;
        conn.exec(
            "INSERT INTO stage_work_sessions (company_id, order_id, progress_id, user_id,"
            " started_at) VALUES (?, ?, ?, ?, ?)",
            company, order_id, *progress, worker, start);
        conn.exec(
            "UPDATE stage_progress SET status = 'in_progress', started_at = coalesce(started_at, ?)"
            " WHERE id = ?",
            start, *progress);
        ++running;
      }
      // Completed orders get no checklist, issues or comments on their last stage.
      if (order.status == "completed") continue;
      // Between 2 and 4 points, of which the first `done` (0 up to all of them) are ticked.
      const int todos = 2 + rng.pick(3);
      const int done = rng.pick(todos + 1);
      // The label index moves with the order id, so neighbouring orders show different points.
      for (int k = 0; k < todos; ++k)
        conn.exec(
            "INSERT INTO stage_todos (company_id, progress_id, label, is_done, position)"
            " VALUES (?, ?, ?, ?, ?)",
            company, *progress, kTodos[static_cast<std::size_t>((order_id + k) % 8)], k < done,
            k + 1);
      // About one current stage in five gets an issue, reported by the stage's worker and assigned
      // to the seed's manager. It is dated 1 to 10 days ago but never before the stage was
      // entered, and its issue.created event uses the same time.
      if (rng.chance(20)) {
        const auto& issue = kIssues[static_cast<std::size_t>(rng.pick(5))];
        const auto when = std::max(step.entered, now - (1 + rng.pick(10)) * kDay);
        conn.exec(
            "INSERT INTO production_issues (company_id, order_id, progress_id, title, type,"
            " severity, reported_by, assigned_to, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            company, order_id, *progress, issue.title, issue.type, issue.severity, worker,
            seed.manager_id, when);
        conn.exec(
            "INSERT INTO production_events (company_id, order_id, action, details, user_id,"
            " created_at) VALUES (?, ?, 'issue.created', ?, ?, ?)",
            company, order_id, json({{"title", issue.title}}).dump(), worker, when);
      }
      // A quarter of the current stages get a comment from a random worker within the last 72
      // hours, again never before entry.
      if (rng.chance(25)) {
        const auto when = std::max(step.entered, now - (1 + rng.pick(72)) * kHour);
        conn.exec(
            "INSERT INTO production_comments (company_id, order_id, progress_id, user_id, body,"
            " created_at) VALUES (?, ?, ?, ?, ?, ?)",
            company, order_id, *progress, pick_worker(),
            kComments[static_cast<std::size_t>(rng.pick(6))], when);
      }
    }
    // The log of recent moves.
    if (!recent) continue;
    // Starts at 1 because each event names the previous stage as well. Each move within the last
    // 42 days becomes one event, named from the stage labels or their definition names and dated
    // when the new stage was entered.
    for (std::size_t i = 1; i < steps.size(); ++i) {
      if (steps[i].entered < now - 42 * kDay) continue;
      auto names = conn.query(
          "SELECT coalesce(a.label, da.name), coalesce(b.label, db.name) FROM preset_stages a"
          " JOIN stage_definitions da ON da.id = a.definition_id, preset_stages b"
          " JOIN stage_definitions db ON db.id = b.definition_id WHERE a.id = ? AND b.id = ?",
          steps[i - 1].stage, steps[i].stage);
      // Skipped when either preset stage row no longer exists.
      if (!names.step()) continue;
      conn.exec(
          "INSERT INTO production_events (company_id, order_id, action, details, user_id,"
          " created_at) VALUES (?, ?, ?, ?, ?, ?)",
          company, order_id, rng.chance(60) ? "stage.advanced" : "order.moved",
          json({{"stage_name", names.text(0)}, {"next_stage_name", names.text(1)}}).dump(),
          pick_worker(), steps[i].entered);
    }
  }
}

}  // namespace kelvane::production
