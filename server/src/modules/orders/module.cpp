// Orders: schema and registration.
#include "order_store.hpp"
#include "orders.hpp"

namespace kelvane::orders {
namespace {

// Money columns hold minor units (grosze), quantities thousandths, percentages
// hundredths of a percent.
const char* kOrdersV1 = R"SQL(
CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  order_number TEXT NOT NULL,
  title TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  priority TEXT NOT NULL DEFAULT 'normal',
  payment_status TEXT NOT NULL DEFAULT 'unpaid',
  currency TEXT NOT NULL DEFAULT 'PLN',
  payment_method TEXT,
  description TEXT,
  internal_notes TEXT,
  customer_notes TEXT,
  start_date TEXT,
  deadline TEXT,
  completed_at INTEGER,
  discount_bp INTEGER,
  net_total INTEGER NOT NULL DEFAULT 0,
  vat_total INTEGER NOT NULL DEFAULT 0,
  discount_total INTEGER NOT NULL DEFAULT 0,
  final_total INTEGER NOT NULL DEFAULT 0,
  paid_amount INTEGER NOT NULL DEFAULT 0,
  advance_amount INTEGER NOT NULL DEFAULT 0,
  required_advance INTEGER NOT NULL DEFAULT 0,
  customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
  snapshot_customer_name TEXT,
  snapshot_customer_first_name TEXT,
  snapshot_customer_last_name TEXT,
  snapshot_customer_email TEXT,
  snapshot_customer_phone TEXT,
  snapshot_customer_address TEXT,
  stage_preset_id INTEGER REFERENCES stage_presets(id) ON DELETE SET NULL,
  current_stage_id INTEGER REFERENCES preset_stages(id) ON DELETE SET NULL,
  stage_entered_at INTEGER,
  quote_id INTEGER,
  contract_id INTEGER,
  needs_requote INTEGER NOT NULL DEFAULT 0,
  search_text TEXT NOT NULL DEFAULT '',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (company_id, order_number)
);
CREATE INDEX orders_company ON orders(company_id, id);
CREATE INDEX orders_company_deadline ON orders(company_id, deadline);
CREATE INDEX orders_company_status ON orders(company_id, status);
CREATE INDEX orders_stage ON orders(current_stage_id);
CREATE INDEX orders_preset ON orders(stage_preset_id);
CREATE INDEX orders_customer ON orders(customer_id);

CREATE TABLE order_items (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  description TEXT,
  quantity INTEGER NOT NULL,
  unit TEXT,
  unit_price INTEGER NOT NULL,
  vat_rate TEXT NOT NULL,
  discount_bp INTEGER,
  inventory_item_id INTEGER,
  line_net INTEGER NOT NULL,
  line_vat INTEGER NOT NULL,
  line_gross INTEGER NOT NULL
);
CREATE INDEX order_items_order ON order_items(order_id, position);

CREATE TABLE order_costs (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  description TEXT,
  amount INTEGER NOT NULL,
  vat_rate TEXT NOT NULL,
  vat_amount INTEGER NOT NULL,
  total_gross INTEGER NOT NULL
);
CREATE INDEX order_costs_order ON order_costs(order_id, position);

CREATE TABLE order_payments (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  type TEXT NOT NULL CHECK (type IN ('payment', 'advance', 'refund')),
  amount INTEGER NOT NULL CHECK (amount > 0),
  payment_method TEXT,
  paid_at TEXT NOT NULL,
  reference TEXT,
  notes TEXT,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX order_payments_order ON order_payments(order_id, id);

CREATE TABLE order_stage_history (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  from_stage_id INTEGER REFERENCES preset_stages(id) ON DELETE SET NULL,
  from_stage_name TEXT,
  to_stage_id INTEGER REFERENCES preset_stages(id) ON DELETE SET NULL,
  to_stage_name TEXT,
  changed_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX order_stage_history_order ON order_stage_history(order_id, id);
CREATE INDEX order_stage_history_from ON order_stage_history(from_stage_id);
CREATE INDEX order_stage_history_to ON order_stage_history(to_stage_id);

CREATE TABLE order_assignees (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT,
  notes TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (order_id, user_id)
);

CREATE TABLE order_files (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  collection TEXT NOT NULL CHECK (collection IN ('order_files', 'order_images')),
  original_name TEXT NOT NULL,
  stored_name TEXT NOT NULL UNIQUE,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  stage_progress_id INTEGER,
  uploaded_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX order_files_order ON order_files(order_id, id);

CREATE TABLE order_counters (
  company_id INTEGER NOT NULL,
  year INTEGER NOT NULL,
  last_number INTEGER NOT NULL,
  PRIMARY KEY (company_id, year)
);

-- A create retried with the same key answers the order made the first time.
CREATE TABLE order_requests (
  company_id INTEGER NOT NULL,
  idempotency_key TEXT NOT NULL,
  order_id INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (company_id, idempotency_key)
);
)SQL";

// The list search reads a text index keyed by company (the list runner makes the sort
// indexes at start).
const std::string kOrdersV2 = db::text_index_schema(orders_text_index());

// Registers the orders module. Migration 1 creates the tables and migration 2 the text index.
// kOrdersV2 is defined earlier in this file, so it is built before this object and its c_str()
// stays valid. The seed hook forwards to seed_demo. The reference entry lets the customers module
// count orders by customer_id.
const ModuleRegistration registration{Module{
    .name = "orders",
    .order = 40,
    .migrations = {{1, kOrdersV1}, {2, kOrdersV2.c_str()}},
    .install = [](App& app) { install_routes(app); },
    .seed_demo = [](App& app, db::Connection& conn,
                    const DemoSeed& seed) { seed_demo(app, conn, seed); },
    .permissions = {{"orders", "sales"}},
    // Orders count against a customer's delete and show on its page.
    .references = {{.target = "customers",
                    .table = "orders",
                    .column = "customer_id",
                    .usage_key = "orders"}},
}};

}  // namespace
}  // namespace kelvane::orders
