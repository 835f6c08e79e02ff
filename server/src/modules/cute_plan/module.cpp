// Cut plans: schema and registration.
#include "cute_plan.hpp"

namespace kelvane::cute_plan {
namespace {

// Each plan keeps its full layout as JSON text in payload. Alongside it are summary columns filled
// from the request, so lists and filters never parse the payload. search_text holds the folded
// plan name and customer name for the list search. In cute_plan_remnants, the primary key
// (plan_id, remnant_key) lets each offcut of a plan be recorded once, and its rows are deleted
// with their plan. quote_id has no REFERENCES clause, unlike customer_id and order_id.
const char* kCutePlansV1 = R"SQL(
CREATE TABLE cute_plans (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  payload TEXT NOT NULL,
  preview_sheet TEXT,
  customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
  order_id INTEGER REFERENCES orders(id) ON DELETE SET NULL,
  quote_id INTEGER,
  part_count INTEGER NOT NULL DEFAULT 0,
  sheet_count INTEGER NOT NULL DEFAULT 0,
  total_cost REAL NOT NULL DEFAULT 0,
  waste_percent REAL NOT NULL DEFAULT 0,
  primary_material TEXT,
  primary_sheet_size TEXT,
  search_text TEXT NOT NULL DEFAULT '',
  version INTEGER NOT NULL DEFAULT 1,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  updated_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX cute_plans_customer ON cute_plans(customer_id);
CREATE INDEX cute_plans_order ON cute_plans(order_id);

-- An offcut (sheet number and rounded position and size) goes to inventory once.
CREATE TABLE cute_plan_remnants (
  plan_id INTEGER NOT NULL REFERENCES cute_plans(id) ON DELETE CASCADE,
  remnant_key TEXT NOT NULL,
  item_id INTEGER,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (plan_id, remnant_key)
);
)SQL";

// Registers the module at order 60 with schema version 1 and one permission group. It declares the
// two columns that point at customers and orders, both under the usage key "cute_plans".
const ModuleRegistration registration{Module{
    .name = "cute_plan",
    .order = 60,
    .migrations = {{1, kCutePlansV1}},
    .install = install_routes,
    .seed_demo = seed_demo,
    .permissions = {{"cute_plan", "operations"}},
    .references = {{.target = "customers",
                    .table = "cute_plans",
                    .column = "customer_id",
                    .usage_key = "cute_plans"},
                   {.target = "orders",
                    .table = "cute_plans",
                    .column = "order_id",
                    .usage_key = "cute_plans"}},
}};

}  // namespace
}  // namespace kelvane::cute_plan
