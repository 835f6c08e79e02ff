#pragma once
// Stage catalogue and stage groups ("presets") of a company: the production flow every
// order runs through. The orders module reads flows through the functions below.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app.hpp"

namespace kelvane::stages {

void install_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

// A stage placed in a group, as orders need it.
struct StageRef {
  std::int64_t id = 0;
  std::int64_t preset_id = 0;
  std::string name;  // the group's label, else the catalogue name
  bool is_final = false;
  bool is_cancelled = false;
};

// The company's default group; creates a small default flow when the company has none.
// Runs inside the caller's transaction.
std::int64_t ensure_default_preset(db::Connection& conn, std::int64_t company_id);
bool preset_exists(db::Connection& conn, std::int64_t company_id, std::int64_t preset_id);
// The group's starting stage: the one marked so, else the first in order.
std::optional<std::int64_t> starting_stage(db::Connection& conn, std::int64_t preset_id);
std::optional<StageRef> find_stage(db::Connection& conn, std::int64_t company_id,
                                   std::int64_t stage_id);
// The group's stages as the order page shows them (id, name, color, sort_order, flags).
json preset_stage_list(db::Connection& conn, std::int64_t preset_id);
json preset_summary(db::Connection& conn, std::int64_t preset_id);  // id, name, color or null

// Statuses that close an order (shared with the counts here).
inline constexpr const char* kOpenOrderSql = "status NOT IN ('completed', 'cancelled')";

}  // namespace kelvane::stages
