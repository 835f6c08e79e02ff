#pragma once
// Team boards: boards with a three-letter key, sections, tickets (cards) with
// their comments, checklists, team, customers and history.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/files/stored_files.hpp"
#include "core/http/context.hpp"

namespace kelvane::boards {

using http::Context;

void install_board_routes(App& app);
void install_section_routes(App& app);
void install_card_routes(App& app);
void install_card_part_routes(App& app);
void install_media_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

// Limits shared by validation and the demo data.
inline constexpr std::size_t kTitleMax = 255;
inline constexpr std::size_t kBoardDescriptionMax = 255;
inline constexpr std::size_t kCardDescriptionMax = 10000;
inline constexpr std::size_t kLabelMax = 50;
inline constexpr std::size_t kCommentMax = 5000;

// Loaders that answer 404 unless the record belongs to the caller's company (and,
// for nested records, to the board or card named in the path).
std::int64_t board_in_company(Context& ctx, std::int64_t board_id);
struct CardRef {
  std::int64_t id;
  std::int64_t board_id;
  std::int64_t section_id;
};
CardRef card_in_company(Context& ctx, std::int64_t card_id);
CardRef card_param(Context& ctx);

// JSON of a card as shown on the board (the ticket summary).
json card_summary(db::Connection& conn, std::int64_t card_id);
// JSON of the ticket detail.
json card_detail(db::Connection& conn, std::int64_t card_id);
// The board's sections with their cards, in order.
json board_sections(db::Connection& conn, std::int64_t board_id);

// Stores the request's files on a card (or one of its comments) inside the caller's
// transaction; `collection` "images" takes pictures only. Answers the stored file names
// so that the caller can remove them if its transaction fails.
std::vector<std::string> attach_files(Context& ctx, const CardRef& card,
                                      std::optional<std::int64_t> comment_id,
                                      const std::string& collection,
                                      const std::vector<files::Incoming>& incoming);
std::filesystem::path media_dir(const App& app);
// Stored names of the files matching `condition` on board_media (e.g. "card_id = ?"), read
// before a delete so the files can go once it has committed.
std::vector<std::string> stored_media(db::Connection& conn, const std::string& condition,
                                      std::int64_t id);
// The files of a card (comment_id null) or of one comment, as the client shows them.
json media_json(db::Connection& conn, std::int64_t card_id, std::optional<std::int64_t> comment_id,
                const std::string& collection);

// History entry of a card.
void log_card(db::Connection& conn, std::int64_t card_id, std::optional<std::int64_t> user_id,
              const std::string& action, const json& properties);
// Marks the board as active now (its "last activity").
void touch_board(db::Connection& conn, std::int64_t board_id);
// Queues ".card.updated" on the board's channel (sent after commit).
void publish_card(Context& ctx, std::int64_t board_id, const std::string& action,
                  std::int64_t card_id, const json& card);

// Card positions are sparse integers (a new card goes `kRankStep` after the last), so a
// move only rewrites the moved card; when two neighbours leave no gap the section is
// renumbered. Answers the moved card's new rank and the cards renumbered on the way.
inline constexpr std::int64_t kRankStep = 1024;
struct Placement {
  std::int64_t rank = 0;
  std::vector<std::int64_t> renumbered;
};
Placement place_card(db::Connection& conn, std::int64_t section_id, std::int64_t card_id,
                     std::int64_t index);
std::int64_t rank_after_last(db::Connection& conn, std::int64_t section_id);

// Pure part of the ranking: the rank for a card inserted between `before` and `after`
// (either may be absent); nullopt when there is no integer gap left.
std::optional<std::int64_t> rank_between(std::optional<std::int64_t> before,
                                         std::optional<std::int64_t> after);

}  // namespace kelvane::boards
