// Sparse card ranks within a section (see place_card in boards.hpp).
#include <algorithm>

#include "boards.hpp"
#include "core/db/db.hpp"

namespace kelvane::boards {

std::optional<std::int64_t> rank_between(std::optional<std::int64_t> before,
                                         std::optional<std::int64_t> after) {
  if (!before && !after) return kRankStep;
  if (!after) return *before + kRankStep;
  if (!before) {
    // Room in front of the first card: halve towards zero, keep ranks positive.
    if (*after > 1) return *after / 2;
    return std::nullopt;
  }
  if (*after - *before < 2) return std::nullopt;
  return *before + (*after - *before) / 2;
}

std::int64_t rank_after_last(db::Connection& conn, std::int64_t section_id) {
  auto st = conn.query("SELECT MAX(rank) FROM board_cards WHERE section_id = ?", section_id);
  st.step();
  return st.is_null(0) ? kRankStep : st.i64(0) + kRankStep;
}

namespace {

// The section's other cards in order (the moved card left out).
std::vector<std::pair<std::int64_t, std::int64_t>> others(db::Connection& conn,
                                                          std::int64_t section_id,
                                                          std::int64_t card_id) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  auto st = conn.query(
      "SELECT id, rank FROM board_cards WHERE section_id = ? AND id <> ? ORDER BY rank, id",
      section_id, card_id);
  while (st.step()) out.emplace_back(st.i64(0), st.i64(1));
  return out;
}

}  // namespace

Placement place_card(db::Connection& conn, std::int64_t section_id, std::int64_t card_id,
                     std::int64_t index) {
  auto rest = others(conn, section_id, card_id);
  const auto at =
      static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, std::int64_t(rest.size())));
  std::optional<std::int64_t> before, after;
  if (at > 0) before = rest[at - 1].second;
  if (at < rest.size()) after = rest[at].second;
  Placement p;
  if (auto r = rank_between(before, after)) {
    p.rank = *r;
    return p;
  }
  // No gap: renumber the section with the moved card in its place.
  rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), {card_id, 0});
  std::int64_t rank = kRankStep;
  for (auto& [id, old_rank] : rest) {
    if (id == card_id) {
      p.rank = rank;
    } else if (old_rank != rank) {
      conn.exec("UPDATE board_cards SET rank = ? WHERE id = ?", rank, id);
      p.renumbered.push_back(id);
    }
    rank += kRankStep;
  }
  return p;
}

}  // namespace kelvane::boards
