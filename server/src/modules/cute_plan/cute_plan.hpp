#pragma once
// Stored cut plans: the plan document (payload) kept verbatim with the figures the
// lists show, links to a customer, an order and a quote of the same company, and
// the offcuts already handed over to inventory.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/http/list_runner.hpp"

namespace kelvane::cute_plan {

// Largest stored plan document (text of the payload).
inline constexpr std::size_t kMaxPayloadBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxNameChars = 200;

struct PlanInput {
  std::string name;
  json payload;  // an object; stored as its text
  std::optional<std::int64_t> customer_id, order_id, quote_id;
  std::int64_t part_count = 0, sheet_count = 0;
  double total_cost = 0, waste_percent = 0;
  std::optional<std::string> primary_material, primary_sheet_size;
  std::optional<std::int64_t> version;  // the version the client edited (conflict check)
};

// Reads and checks a plan body; links are checked to belong to the caller's company.
PlanInput read_plan(http::Context& ctx, const json& body);

const db::Table& plans_table();
void install_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

// Inserts a checked plan inside the caller's transaction; answers its id.
std::int64_t insert_plan(db::Connection& conn, std::int64_t company_id, const PlanInput& in,
                         std::optional<std::int64_t> created_by);

// One offcut handed over to inventory.
struct RemnantItem {
  std::int64_t company_id = 0, plan_id = 0;
  std::optional<std::int64_t> user_id, type_id;
  std::string name, description, material;
  double length = 0, width = 0, thickness = 0, area = 0, estimated_price = 0;
  int sheet = 0;
  double x = 0, y = 0;
};
// Creates the inventory item of one offcut inside the caller's transaction; answers its id.
std::int64_t create_remnant_item(db::Connection& conn, const RemnantItem& item);

}  // namespace kelvane::cute_plan
