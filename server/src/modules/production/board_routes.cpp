// The production board: one column per stage of a group, one card per active or on-hold
// order (and orders finished in the last 14 days in the final column), and the move.
//
// Moves are ordered by the server: each runs in one write transaction that reads the
// order's stage as it is then, so two people moving one card end in the state of the
// later move, and both boards reload on its live event.
#include <algorithm>

#include "board.hpp"
#include "core/http/validate.hpp"
#include "modules/orders/order_store.hpp"
#include "production.hpp"

namespace kelvane::production {
namespace {

using http::ApiError;
using http::Context;
using http::FieldErrors;
using http::Response;

// Finished orders stay on a board for this many days after completion; on_board_sql turns it into
// a cutoff of now minus 1,209,600 seconds.
constexpr std::int64_t kRecentDays = 14;

// Builds a URL-style slug from a name. Each listed accented letter becomes its plain lowercase
// letter, and ASCII letters and digits are lowercased. Every other byte, including each byte of an
// unlisted multibyte character, becomes a separator; a run of separators collapses into one
// hyphen, with none at either end. For example "Stół Główny" gives "stol-glowny".
std::string slug_of(const std::string& name) {
  static const std::pair<const char*, char> letters[] = {
      {"ą", 'a'}, {"ć", 'c'}, {"ę", 'e'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'},
      {"ś", 's'}, {"ź", 'z'}, {"ż", 'z'}, {"Ą", 'a'}, {"Ć", 'c'}, {"Ę", 'e'},
      {"Ł", 'l'}, {"Ń", 'n'}, {"Ó", 'o'}, {"Ś", 's'}, {"Ź", 'z'}, {"Ż", 'z'}};
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    bool mapped = false;
    for (const auto& [from, to] : letters) {
      const std::string_view f(from);
      // A listed letter is matched as its whole multibyte sequence at position i, so its bytes
      // never reach the single-byte branch below.
      if (name.compare(i, f.size(), f) == 0) {
        out += to;
        i += f.size();
        mapped = true;
        break;
      }
    }
    if (mapped) continue;
    const auto c = static_cast<unsigned char>(name[i++]);
    // The c < 128 test keeps every non-ASCII byte out whatever the locale, so such bytes only ever
    // act as separators.
    if (std::isalnum(c) && c < 128)
      out += static_cast<char>(std::tolower(c));
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// Which orders sit on a board (the SQL condition over `o`).
std::string on_board_sql(std::int64_t now) {
  // The cutoff is spliced in as an integer literal rather than bound, so the fragment can be
  // concatenated into queries that bind their other values.
  return "(o.status IN ('active', 'on_hold') OR (o.status = 'completed' AND o.completed_at >= " +
         std::to_string(now - kRecentDays * 86400) + "))";
}

// Lists every preset of the company with its count of orders matching on_board_sql and its number
// of stages. The default preset comes first, then the rest by name and id; the slug is derived
// from the name on each call.
Response list_boards(Context& ctx) {
  auto& conn = ctx.db();
  const auto now = clock_now();
  json out = json::array();
  auto st = conn.query(
      "SELECT p.id, p.name, p.color, p.is_default,"
      " (SELECT count(*) FROM orders o WHERE o.stage_preset_id = p.id AND " +
          on_board_sql(now) +
          "),"
          " (SELECT count(*) FROM preset_stages s WHERE s.preset_id = p.id)"
          " FROM stage_presets p WHERE p.company_id = ? ORDER BY p.is_default DESC, p.name, p.id",
      ctx.company_id());
  while (st.step())
    out.push_back({{"id", st.i64(0)},
                   {"name", st.text(1)},
                   {"color", st.text(2)},
                   {"slug", slug_of(st.text(1))},
                   {"is_default", st.boolean(3)},
                   {"orders_on_board", st.i64(4)},
                   {"stages_count", st.i64(5)}});
  return Response::json({{"results", out}});
}

// Reads the presetId path parameter and returns it only when that preset belongs to the caller's
// company; otherwise it throws preset-not-found.
std::int64_t preset_of(Context& ctx) {
  const auto id = ctx.id_param("presetId", "preset-not-found");
  auto st = ctx.db().query("SELECT 1 FROM stage_presets WHERE id = ? AND company_id = ?", id,
                           ctx.company_id());
  if (!st.step()) throw ApiError::not_found("preset-not-found");
  return id;
}

// A column while the board is built: stage_id matches orders to it, stage is the JSON sent for it,
// and cards collects its cards in board order.
struct Column {
  std::int64_t stage_id;
  json stage;
  json cards = json::array();
};

Response get_board(Context& ctx) {
  auto& conn = ctx.db();
  const auto preset = preset_of(ctx);
  const auto now = clock_now();
  {
    // Orders made before their stages were tracked get their progress records here.
    db::Transaction tx(conn);
    // INSERT OR IGNORE leaves existing rows untouched, so repeated loads only add missing (order,
    // stage) rows. It runs before the reads below so that each card can find a progress row for
    // its current stage.
    conn.exec(
        "INSERT OR IGNORE INTO stage_progress (company_id, order_id, stage_id)"
        " SELECT o.company_id, o.id, ps.id FROM orders o JOIN preset_stages ps"
        " ON ps.preset_id = o.stage_preset_id WHERE o.stage_preset_id = ? AND o.company_id = ?",
        preset, ctx.company_id());
    tx.commit();
  }
  std::vector<Column> columns;
  // A stage whose definition is cancelled gets no column.
  auto cs = conn.query(
      "SELECT ps.id, coalesce(ps.label, d.name), d.color, d.is_final FROM preset_stages ps"
      " JOIN stage_definitions d ON d.id = ps.definition_id"
      " WHERE ps.preset_id = ? AND d.is_cancelled = 0 ORDER BY ps.sort_order, ps.id",
      preset);
  while (cs.step())
    columns.push_back({cs.i64(0),
                       {{"id", cs.i64(0)},
                        {"name", cs.text(1)},
                        {"color", cs.text(2)},
                        {"is_final", cs.boolean(3)}}});
  json summary = {{"orders", 0}, {"overdue", 0}, {"blocked", 0}, {"open_issues", 0}};
  // Orders with a saved position come first, by position. Orders without one sort after them
  // because of the large fallback value, and ties go by id.
  auto os = conn.query(
      "SELECT o.id, o.current_stage_id FROM orders o LEFT JOIN board_positions b"
      " ON b.order_id = o.id WHERE o.company_id = ? AND o.stage_preset_id = ? AND " +
          on_board_sql(now) + " ORDER BY coalesce(b.position, 1000000000), o.id",
      ctx.company_id(), preset);
  while (os.step()) {
    const auto stage = os.opt_i64(1);
    auto col = std::find_if(columns.begin(), columns.end(),
                            [&](const Column& c) { return stage && c.stage_id == *stage; });
    // An order with no current stage, or whose stage has no column (such as a cancelled one), is
    // left off the board and out of the summary.
    if (col == columns.end()) continue;
    auto card = card_json(ctx, os.i64(0), now);
    summary["orders"] = summary["orders"].get<int>() + 1;
    if (card["is_overdue"].get<bool>()) summary["overdue"] = summary["overdue"].get<int>() + 1;
    if (card["current_task"].is_object() && card["current_task"]["is_blocked"].get<bool>())
      summary["blocked"] = summary["blocked"].get<int>() + 1;
    // This adds each card's count of unresolved issues, so it counts issues, not orders that have
    // issues.
    summary["open_issues"] =
        summary["open_issues"].get<int>() + card["open_issues_count"].get<int>();
    col->cards.push_back(std::move(card));
  }
  json cols = json::array();
  for (auto& c : columns) cols.push_back({{"stage", c.stage}, {"cards", std::move(c.cards)}});
  return Response::json({{"preset", {{"id", preset}}},
                         {"columns", cols},
                         {"summary", summary},
                         {"can_move_all", can_force(ctx)}});
}

// Puts the order at `position` among the orders of its stage; the others keep their order.
void place_card(db::Connection& conn, std::int64_t preset, std::int64_t stage,
                std::int64_t order_id, std::int64_t position) {
  // Positions are rewritten for every order in the stage, not only the moved one, so they stay a
  // gapless 0..n sequence. Completed orders count here whatever their age.
  std::vector<std::int64_t> ids;
  auto st = conn.query(
      "SELECT o.id FROM orders o LEFT JOIN board_positions b ON b.order_id = o.id"
      " WHERE o.stage_preset_id = ? AND o.current_stage_id = ? AND o.id != ?"
      " AND o.status IN ('active', 'on_hold', 'completed')"
      " ORDER BY coalesce(b.position, 1000000000), o.id",
      preset, stage, order_id);
  while (st.step()) ids.push_back(st.i64(0));
  // Example: the others are [5, 7, 9] and order 3 goes to position 1, giving [5, 3, 7, 9] stored
  // as 0..3. The default 9999 clamps to 3 and appends the card.
  const auto at = static_cast<std::size_t>(
      std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(ids.size())));
  ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(at), order_id);
  for (std::size_t i = 0; i < ids.size(); ++i)
    conn.exec(
        "INSERT INTO board_positions (order_id, position) VALUES (?, ?)"
        " ON CONFLICT (order_id) DO UPDATE SET position = excluded.position",
        ids[i], static_cast<std::int64_t>(i));
}

// Moves a card to a stage and slot. Validation errors are collected first. Then, inside one
// transaction, it checks the preset, order and target stage, checks permission and blockers, and
// closes or finishes the current stage. It then switches the stage, reorders the column, records
// an event, and returns the rebuilt card.
Response move(Context& ctx) {
  const auto body = ctx.body();
  FieldErrors e;
  const auto order_id = http::get_int(body, "order_id", e);
  if (!e.has("order_id") && !order_id) e.add("order_id", "order-id-required");
  const auto stage_id = http::get_int(body, "stage_id", e);
  if (!e.has("stage_id") && !stage_id) e.add("stage_id", "stage-id-required");
  // A missing position defaults to 9999, which place_card clamps to the end of the column.
  const auto position = http::get_int(body, "position", e).value_or(9999);
  if (position < 0) e.add("position", "position-invalid");
  const bool force = http::get_bool(body, "force", false, e);
  const bool complete_current = http::get_bool(body, "complete_current", false, e);
  e.throw_if_any();
  auto& conn = ctx.db();
  // The transaction is opened before any read, so the checks and the writes all see one state of
  // the order.
  db::Transaction tx(conn);
  const auto preset = preset_of(ctx);
  auto order = load_order(conn, ctx.company_id(), *order_id);
  // Only orders of this preset can move, and cancelled or awaiting-advance orders never can.
  if (order.preset != preset || order.status == "cancelled" || order.status == "awaiting_advance")
    throw ApiError::field("order_id", "order-not-on-board");
  auto target = conn.query(
      "SELECT ps.sort_order, coalesce(ps.label, d.name) FROM preset_stages ps"
      " JOIN stage_definitions d ON d.id = ps.definition_id"
      " WHERE ps.id = ? AND ps.preset_id = ? AND d.is_cancelled = 0",
      *stage_id, preset);
  // The target must be a non-cancelled stage of the same preset, so a card cannot land in a column
  // the board does not show.
  if (!target.step()) throw ApiError::field("stage_id", "stage-not-in-order-preset");
  const auto target_sort = target.i64(0);
  const auto target_name = target.text(1);
  // Progress rows are ensured before the current stage's row is read, so the lookup below can find
  // it.
  ensure_progress(conn, ctx.company_id(), order);
  std::optional<std::int64_t> current_progress;
  std::string current_status, current_name;
  // These stay at -1 and empty when the order has no current stage or no progress row for it.
  std::int64_t current_sort = -1;
  if (order.stage) {
    auto cur = conn.query(
        "SELECT p.id, p.status, ps.sort_order, coalesce(ps.label, d.name) FROM stage_progress p"
        " JOIN preset_stages ps ON ps.id = p.stage_id"
        " JOIN stage_definitions d ON d.id = ps.definition_id"
        " WHERE p.order_id = ? AND p.stage_id = ?",
        order.id, *order.stage);
    if (cur.step()) {
      current_progress = cur.i64(0);
      current_status = cur.text(1);
      current_sort = cur.i64(2);
      current_name = cur.text(3);
    }
  }
  // Permission is judged against the current stage's progress row, or none when there is no such
  // row.
  if (!can_work(ctx, order.id, current_progress))
    throw ApiError::forbidden("production-board-move-forbidden");
  const bool same = order.stage && *order.stage == *stage_id;
  const auto now = clock_now();
  bool forced = false;
  // Blockers are consulted only when leaving an unfinished stage, either to a later stage or with
  // complete_current. Moving back to an earlier stage without complete_current skips them.
  if (!same && current_progress && current_status != "done" &&
      (complete_current || target_sort > current_sort)) {
    auto blockers = stage_blockers(conn, *current_progress);
    if (!blockers.empty()) {
      // Without force, or without the right to force, the move is refused with 422 and the blocker
      // list. The transaction is left uncommitted, so nothing written above persists.
      if (!force || !can_force(ctx))
        return Response::json({{"message", "stage-blocked"}, {"blockers", blockers}}, 422);
      forced = true;
    }
  }
  if (!same && current_progress) {
    // complete_current finishes the stage through tracking. Otherwise only its running work is
    // stopped, and the stage keeps its status.
    if (complete_current && current_status != "done")
      apply_tracking(conn, ctx.company_id(), order.id, *current_progress, "finish", ctx.user_id(),
                     now);
    else
      stop_running(conn, *current_progress, now);
    orders::move_to_stage(conn, ctx.company_id(), order.id, order.stage, *stage_id, ctx.user_id());
  } else if (!same) {
    orders::move_to_stage(conn, ctx.company_id(), order.id, std::nullopt, *stage_id, ctx.user_id());
  }
  // This also runs for a drop into the same column, which is how cards are reordered within a
  // stage.
  place_card(conn, preset, *stage_id, order.id, position);
  const json details = {{"stage_name", current_name}, {"next_stage_name", target_name}};
  // The event is stage.forced only when blockers were overridden.
  record_event(ctx, order, forced ? "stage.forced" : "order.moved", details);
  tx.commit();
  // The card is built after commit, so it shows the new stage and position.
  return Response::json({{"card", card_json(ctx, order.id, now)}});
}

}  // namespace

// The move route is guarded only by view permission; whether a user may move a given card is
// decided by can_work inside move.
void install_board_routes(App& app) {
  auto& r = app.router;
  using http::guard::company;
  r.get("companies/orders/production-boards", company("orders", "view"), list_boards);
  r.get("companies/orders/production-board/{presetId}", company("orders", "view"), get_board);
  r.put("companies/orders/production-board/{presetId}/move", company("orders", "view"), move);
}

}  // namespace kelvane::production
