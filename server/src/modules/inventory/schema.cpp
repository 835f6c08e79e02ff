// Tables of the inventory: types, items, the items' types and the stock movements.
#include "inventory.hpp"

namespace kelvane::inventory {

// Quantities, measures and prices are exact decimal text; an item's quantity is the
// balance of its movements and changes only together with a new movement row.
const char* const kInventoryV1 = R"SQL(
CREATE TABLE inventory_types (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  slug TEXT NOT NULL,
  color TEXT,
  sort_order INTEGER NOT NULL DEFAULT 0,
  attributes TEXT NOT NULL DEFAULT '[]',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX inventory_types_company_name ON inventory_types(company_id, name COLLATE NOCASE);
CREATE INDEX inventory_types_company_order ON inventory_types(company_id, sort_order, id);

CREATE TABLE inventory_items (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  listing_number TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'material' CHECK (kind IN ('material', 'recovery')),
  status TEXT NOT NULL DEFAULT 'available',
  sku TEXT,
  description TEXT,
  notes TEXT,
  location TEXT,
  location_changed_at INTEGER,
  condition TEXT,
  unit TEXT NOT NULL DEFAULT 'szt',
  quantity TEXT NOT NULL DEFAULT '0',
  min_stock_level INTEGER,
  length TEXT, width TEXT, height TEXT, weight TEXT, volume TEXT, area TEXT,
  estimated_price TEXT,
  price_currency TEXT NOT NULL DEFAULT 'PLN',
  attributes TEXT NOT NULL DEFAULT '{}',
  supplier_id INTEGER,
  source_type TEXT, source_id INTEGER, source_operation TEXT, source_notes TEXT,
  reference_type TEXT, reference_id INTEGER,
  search_text TEXT NOT NULL DEFAULT '',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX inventory_items_company ON inventory_items(company_id, id);
CREATE INDEX inventory_items_company_search ON inventory_items(company_id, search_text);

CREATE TABLE inventory_item_types (
  item_id INTEGER NOT NULL REFERENCES inventory_items(id) ON DELETE CASCADE,
  type_id INTEGER NOT NULL REFERENCES inventory_types(id) ON DELETE CASCADE,
  PRIMARY KEY (item_id, type_id)
);
CREATE INDEX inventory_item_types_type ON inventory_item_types(type_id);

CREATE TABLE inventory_movements (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  item_id INTEGER NOT NULL REFERENCES inventory_items(id) ON DELETE CASCADE,
  quantity TEXT NOT NULL,
  balance TEXT NOT NULL,
  kind TEXT NOT NULL,
  reference_type TEXT,
  reference_id INTEGER,
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  note TEXT,
  created_at INTEGER NOT NULL
);
CREATE INDEX inventory_movements_item ON inventory_movements(item_id, id);
)SQL";

}  // namespace kelvane::inventory
