// Suppliers and restocking: schema, routes and demo data.
#include "core/db/search.hpp"
#include "suppliers.hpp"

namespace kelvane::suppliers {

// The company-keyed text indexes of the suppliers and restocking orders lists.
const db::TextIndex& suppliers_text_index();          // supplier_routes.cpp
// Both accessors are called while kSuppliersV2 is built during static initialization, to append
// each index's schema to the version 2 migration. The restocking orders accessor returns a
// function-local static, so it is built on its first call whatever order the translation units
// initialize in. kSuppliersV2 must stay defined above the registration, which receives only its
// c_str() pointer. Within one translation unit, namespace-scope objects initialize in order of
// definition, so the string is already built at that point and lives for the rest of the program.
const db::TextIndex& restocking_orders_text_index();  // order_routes.cpp

namespace {

// The suppliers table may already exist in its first, minimal shape (id, company_id,
// name, created_at) from the price lists; everything else is added here.
const char* kSuppliersV1 = R"SQL(
CREATE TABLE IF NOT EXISTS suppliers (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS suppliers_company ON suppliers(company_id, id);
ALTER TABLE suppliers ADD COLUMN vat_id TEXT;
ALTER TABLE suppliers ADD COLUMN status TEXT NOT NULL DEFAULT 'active';
ALTER TABLE suppliers ADD COLUMN email TEXT;
ALTER TABLE suppliers ADD COLUMN contact_person TEXT;
ALTER TABLE suppliers ADD COLUMN phone_code TEXT NOT NULL DEFAULT '48';
ALTER TABLE suppliers ADD COLUMN phone TEXT;
ALTER TABLE suppliers ADD COLUMN address TEXT;
ALTER TABLE suppliers ADD COLUMN postal_code TEXT;
ALTER TABLE suppliers ADD COLUMN city TEXT;
ALTER TABLE suppliers ADD COLUMN country TEXT;
ALTER TABLE suppliers ADD COLUMN contacts TEXT NOT NULL DEFAULT '[]';
ALTER TABLE suppliers ADD COLUMN notes TEXT;
ALTER TABLE suppliers ADD COLUMN internal_notes TEXT;
ALTER TABLE suppliers ADD COLUMN linked_company_id INTEGER REFERENCES companies(id) ON DELETE SET NULL;
ALTER TABLE suppliers ADD COLUMN lead_time_days INTEGER;
ALTER TABLE suppliers ADD COLUMN search_text TEXT NOT NULL DEFAULT '';
ALTER TABLE suppliers ADD COLUMN created_by INTEGER REFERENCES users(id) ON DELETE SET NULL;
ALTER TABLE suppliers ADD COLUMN updated_at INTEGER NOT NULL DEFAULT 0;
UPDATE suppliers SET search_text = lower(name), updated_at = created_at;

-- Quantities and money are kept as integers of 1/10000 (exact decimals).
CREATE TABLE supplier_items (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  supplier_id INTEGER NOT NULL REFERENCES suppliers(id) ON DELETE CASCADE,
  inventory_item_id INTEGER NOT NULL,
  min_stock_level_e4 INTEGER NOT NULL DEFAULT 0,
  reorder_quantity_e4 INTEGER NOT NULL DEFAULT 0,
  unit_cost_e4 INTEGER,
  supplier_sku TEXT,
  lead_time_days INTEGER,
  priority INTEGER,
  declared_stock_e4 INTEGER,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (supplier_id, inventory_item_id)
);
CREATE INDEX supplier_items_item ON supplier_items(company_id, inventory_item_id);

CREATE TABLE restocking_orders (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  order_number TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'pending_approval', 'sent',
    'confirmed', 'partially_received', 'received', 'cancelled', 'rejected')),
  supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
  supplier_name TEXT NOT NULL DEFAULT '',
  notes TEXT,
  internal_notes TEXT,
  supplier_notes TEXT,
  expected_delivery_at TEXT,
  generation_reason TEXT,
  source_order_id INTEGER,
  items_count INTEGER NOT NULL DEFAULT 0,
  total_estimated_e4 INTEGER NOT NULL DEFAULT 0,
  total_confirmed_e4 INTEGER,
  send_email TEXT,
  send_subject TEXT,
  cancel_reason TEXT,
  portal_token_hash TEXT,
  portal_code_hash TEXT,
  search_text TEXT NOT NULL DEFAULT '',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  approved_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  sent_at INTEGER,
  confirmed_at INTEGER,
  received_at INTEGER,
  cancelled_at INTEGER,
  rejected_at INTEGER,
  UNIQUE (company_id, order_number)
);
CREATE INDEX restocking_orders_supplier ON restocking_orders(supplier_id, status);

CREATE TABLE restocking_order_items (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES restocking_orders(id) ON DELETE CASCADE,
  inventory_item_id INTEGER,
  item_name TEXT NOT NULL,
  supplier_sku TEXT,
  quantity_ordered_e4 INTEGER NOT NULL,
  quantity_received_e4 INTEGER NOT NULL DEFAULT 0,
  quantity_returned_e4 INTEGER NOT NULL DEFAULT 0,
  unit_cost_e4 INTEGER,
  confirmed_unit_cost_e4 INTEGER,
  price_confirmed INTEGER NOT NULL DEFAULT 0,
  substitute_status TEXT CHECK (substitute_status IN ('proposed', 'accepted', 'rejected')),
  substitute_name TEXT,
  substitute_sku TEXT,
  substitute_unit_cost_e4 INTEGER,
  substitute_note TEXT,
  original_item_name TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX restocking_order_items_order ON restocking_order_items(order_id, sort_order);

CREATE TABLE restocking_status_history (
  id INTEGER PRIMARY KEY,
  order_id INTEGER NOT NULL REFERENCES restocking_orders(id) ON DELETE CASCADE,
  from_status TEXT,
  to_status TEXT NOT NULL,
  changed_by_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  changed_by_name TEXT,
  changed_by_type TEXT NOT NULL,
  notes TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX restocking_status_history_order ON restocking_status_history(order_id, id);

-- A delivery is taken in once per idempotency key: a repeated submit answers the first
-- delivery again instead of adding stock twice.
CREATE TABLE restocking_deliveries (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  order_id INTEGER NOT NULL REFERENCES restocking_orders(id) ON DELETE CASCADE,
  idempotency_key TEXT,
  notes TEXT,
  answer TEXT NOT NULL DEFAULT '{}',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX restocking_deliveries_key ON restocking_deliveries(company_id, idempotency_key)
  WHERE idempotency_key IS NOT NULL;
CREATE INDEX restocking_deliveries_order ON restocking_deliveries(order_id);

CREATE TABLE restocking_delivery_items (
  id INTEGER PRIMARY KEY,
  delivery_id INTEGER NOT NULL REFERENCES restocking_deliveries(id) ON DELETE CASCADE,
  order_item_id INTEGER NOT NULL REFERENCES restocking_order_items(id) ON DELETE CASCADE,
  quantity_e4 INTEGER NOT NULL,
  discrepancy_type TEXT CHECK (discrepancy_type IN ('shortage', 'damaged', 'wrong_item', 'other')),
  notes TEXT
);
CREATE INDEX restocking_delivery_items_delivery ON restocking_delivery_items(delivery_id);

CREATE TABLE restocking_delivery_photos (
  id INTEGER PRIMARY KEY,
  delivery_item_id INTEGER NOT NULL REFERENCES restocking_delivery_items(id) ON DELETE CASCADE,
  stored_name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  created_at INTEGER NOT NULL
);

CREATE TABLE restocking_returns (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  order_id INTEGER NOT NULL REFERENCES restocking_orders(id) ON DELETE CASCADE,
  return_number TEXT NOT NULL,
  idempotency_key TEXT,
  notes TEXT,
  answer TEXT NOT NULL DEFAULT '{}',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  UNIQUE (company_id, return_number)
);
CREATE UNIQUE INDEX restocking_returns_key ON restocking_returns(company_id, idempotency_key)
  WHERE idempotency_key IS NOT NULL;

CREATE TABLE restocking_return_items (
  id INTEGER PRIMARY KEY,
  return_id INTEGER NOT NULL REFERENCES restocking_returns(id) ON DELETE CASCADE,
  order_item_id INTEGER NOT NULL REFERENCES restocking_order_items(id) ON DELETE CASCADE,
  quantity_e4 INTEGER NOT NULL,
  reason TEXT NOT NULL CHECK (reason IN ('damaged', 'wrong_item', 'excess', 'other')),
  notes TEXT
);

CREATE TABLE restocking_events (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  order_id INTEGER REFERENCES restocking_orders(id) ON DELETE SET NULL,
  supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
  details TEXT NOT NULL DEFAULT '{}',
  created_at INTEGER NOT NULL
);
CREATE INDEX restocking_events_company ON restocking_events(company_id, created_at, id);

-- Codes are random, single-use and expire; the inviting company lists them to pass on.
CREATE TABLE supplier_link_invitations (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  supplier_id INTEGER REFERENCES suppliers(id) ON DELETE CASCADE,
  code TEXT NOT NULL UNIQUE,
  email TEXT,
  message TEXT,
  status TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'accepted', 'rejected', 'cancelled', 'expired')),
  initiated_by TEXT NOT NULL CHECK (initiated_by IN ('client', 'supplier')),
  responder_company_id INTEGER REFERENCES companies(id) ON DELETE SET NULL,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  responded_at INTEGER
);
CREATE INDEX supplier_link_invitations_company ON supplier_link_invitations(company_id, id);
)SQL";

// The suppliers and restocking orders lists on the list runner: a supplier's product and
// order counts kept on the supplier (sortable), and text indexes instead of LIKE scans.
const std::string kSuppliersV2 = std::string(R"SQL(
ALTER TABLE suppliers ADD COLUMN products_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE suppliers ADD COLUMN orders_count INTEGER NOT NULL DEFAULT 0;
UPDATE suppliers SET
  products_count = (SELECT count(*) FROM supplier_items i WHERE i.supplier_id = suppliers.id),
  orders_count = (SELECT count(*) FROM restocking_orders o WHERE o.supplier_id = suppliers.id);
CREATE TRIGGER supplier_items_count_insert AFTER INSERT ON supplier_items BEGIN
  UPDATE suppliers SET products_count = products_count + 1 WHERE id = new.supplier_id;
END;
CREATE TRIGGER supplier_items_count_delete AFTER DELETE ON supplier_items BEGIN
  UPDATE suppliers SET products_count = products_count - 1 WHERE id = old.supplier_id;
END;
CREATE TRIGGER supplier_items_count_move AFTER UPDATE OF supplier_id ON supplier_items
WHEN old.supplier_id IS NOT new.supplier_id BEGIN
  UPDATE suppliers SET products_count = products_count - 1 WHERE id = old.supplier_id;
  UPDATE suppliers SET products_count = products_count + 1 WHERE id = new.supplier_id;
END;
CREATE TRIGGER restocking_orders_count_insert AFTER INSERT ON restocking_orders BEGIN
  UPDATE suppliers SET orders_count = orders_count + 1 WHERE id = new.supplier_id;
END;
CREATE TRIGGER restocking_orders_count_delete AFTER DELETE ON restocking_orders BEGIN
  UPDATE suppliers SET orders_count = orders_count - 1 WHERE id = old.supplier_id;
END;
CREATE TRIGGER restocking_orders_count_move AFTER UPDATE OF supplier_id ON restocking_orders
WHEN old.supplier_id IS NOT new.supplier_id BEGIN
  UPDATE suppliers SET orders_count = orders_count - 1 WHERE id = old.supplier_id;
  UPDATE suppliers SET orders_count = orders_count + 1 WHERE id = new.supplier_id;
END;
)SQL") + db::text_index_schema(suppliers_text_index()) +
                                 db::text_index_schema(restocking_orders_text_index());

// After inventory (the items restocked) and pricing (which first created suppliers).
const ModuleRegistration registration{Module{
    .name = "suppliers",
    .order = 70,
    .migrations = {{1, kSuppliersV1}, {2, kSuppliersV2.c_str()}},
    .install = install_routes,
    .seed_demo = seed_demo,
}};

}  // namespace
}  // namespace kelvane::suppliers
