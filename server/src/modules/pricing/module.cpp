// Pricing: schema, routes and demo data.
#include "pricing.hpp"

namespace kelvane::pricing {

// Optional `_e4` integers, such as an item's effective price, go out as null when absent rather
// than as zero. A present value goes out as from_e4's decimal in its own JSON form.
json e4_json(const std::optional<std::int64_t>& v) {
  if (!v) return nullptr;
  return from_e4(*v).to_json();
}

// Declared here because kPricingV4 calls it while namespace-scope strings are initialized. Its
// definition keeps the index in a function-local static, so the call works in whatever order the
// translation units are initialized.
const db::TextIndex& price_lists_text_index();  // price_list_routes.cpp

namespace {

// The first, minimal shape of the suppliers table (id and name are what price lists
// read); the suppliers module owns and extends it.
const char* kPricingV1 = R"SQL(
CREATE TABLE IF NOT EXISTS suppliers (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  created_at INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS suppliers_company ON suppliers(company_id, id);

CREATE TABLE price_lists (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  currency TEXT NOT NULL,
  kind TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  description TEXT,
  supplier_id INTEGER REFERENCES suppliers(id) ON DELETE SET NULL,
  search_text TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX price_lists_company ON price_lists(company_id, id);

CREATE TABLE price_list_versions (
  id INTEGER PRIMARY KEY,
  price_list_id INTEGER NOT NULL REFERENCES price_lists(id) ON DELETE CASCADE,
  number INTEGER NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('draft', 'published', 'archived')),
  source TEXT NOT NULL CHECK (source IN ('import', 'manual', 'restore', 'legacy')),
  note TEXT,
  valid_from TEXT,
  published_at INTEGER,
  publisher_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  base_version_id INTEGER REFERENCES price_list_versions(id) ON DELETE SET NULL,
  source_version_id INTEGER REFERENCES price_list_versions(id) ON DELETE SET NULL,
  document_name TEXT,
  items_count INTEGER NOT NULL DEFAULT 0,
  summary TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (price_list_id, number)
);
CREATE UNIQUE INDEX price_list_versions_one_draft ON price_list_versions(price_list_id) WHERE status = 'draft';
CREATE UNIQUE INDEX price_list_versions_one_current ON price_list_versions(price_list_id) WHERE status = 'published';

CREATE TABLE price_list_items (
  id INTEGER PRIMARY KEY,
  version_id INTEGER NOT NULL REFERENCES price_list_versions(id) ON DELETE CASCADE,
  catalog_number TEXT,
  name TEXT NOT NULL,
  variant TEXT,
  unit TEXT,
  unit_price_e4 INTEGER,
  price_with_processing_e4 INTEGER,
  discount_percent_e4 INTEGER,
  quantity_available_e4 INTEGER,
  effective_price_e4 INTEGER,
  inventory_item_id INTEGER,
  search_text TEXT NOT NULL DEFAULT '',
  sort_order INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX price_list_items_version ON price_list_items(version_id, sort_order, id);

-- Only the items of current versions of active lists are searchable: this table holds
-- exactly those, kept in step on publish, discard, activation and deletion.
CREATE TABLE price_search (
  item_id INTEGER PRIMARY KEY REFERENCES price_list_items(id) ON DELETE CASCADE,
  company_id INTEGER NOT NULL,
  price_list_id INTEGER NOT NULL,
  search_text TEXT NOT NULL
);
CREATE INDEX price_search_company ON price_search(company_id, item_id);
CREATE INDEX price_search_list ON price_search(price_list_id);
CREATE VIRTUAL TABLE price_search_fts USING fts5(
  search_text, content = 'price_search', content_rowid = 'item_id', tokenize = 'trigram');
CREATE TRIGGER price_search_insert AFTER INSERT ON price_search BEGIN
  INSERT INTO price_search_fts(rowid, search_text) VALUES (new.item_id, new.search_text);
END;
CREATE TRIGGER price_search_delete AFTER DELETE ON price_search BEGIN
  INSERT INTO price_search_fts(price_search_fts, rowid, search_text) VALUES ('delete', old.item_id, old.search_text);
END;

-- Euro reference rates: units of `currency` one euro buys.
CREATE TABLE currency_rates (
  currency TEXT PRIMARY KEY,
  per_euro_e6 INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
INSERT INTO currency_rates (currency, per_euro_e6, updated_at) VALUES
  ('EUR', 1000000, 1765843200), ('PLN', 4230000, 1765843200), ('USD', 1174000, 1765843200),
  ('GBP', 878000, 1765843200), ('CHF', 936000, 1765843200), ('CZK', 24310000, 1765843200),
  ('SEK', 10950000, 1765843200), ('NOK', 11830000, 1765843200), ('DKK', 7469000, 1765843200),
  ('HUF', 385600000, 1765843200), ('JPY', 182300000, 1765843200);

CREATE TABLE calculations (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT,
  status TEXT NOT NULL DEFAULT 'draft' CHECK (status IN ('draft', 'finalized', 'archived')),
  currency TEXT NOT NULL,
  margin_percent_e4 INTEGER NOT NULL DEFAULT 0,
  client_budget_e4 INTEGER,
  client_budget_currency TEXT,
  items_count INTEGER NOT NULL DEFAULT 0,
  total_net_e4 INTEGER NOT NULL DEFAULT 0,
  total_vat_e4 INTEGER NOT NULL DEFAULT 0,
  total_gross_e4 INTEGER NOT NULL DEFAULT 0,
  search_text TEXT NOT NULL DEFAULT '',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX calculations_company ON calculations(company_id, id);

CREATE TABLE calculation_items (
  id INTEGER PRIMARY KEY,
  calculation_id INTEGER NOT NULL REFERENCES calculations(id) ON DELETE CASCADE,
  sort_order INTEGER NOT NULL,
  name TEXT NOT NULL,
  price_list_item_id INTEGER,
  supplier_name TEXT,
  unit TEXT,
  quantity_e4 INTEGER NOT NULL,
  unit_price_e4 INTEGER NOT NULL,
  discount_percent_e4 INTEGER NOT NULL DEFAULT 0,
  margin_percent_e4 INTEGER NOT NULL DEFAULT 0,
  vat_rate TEXT NOT NULL
);
CREATE INDEX calculation_items_calculation ON calculation_items(calculation_id, sort_order);
)SQL";

// "Find a price" walks the company's current items cheapest first (prices compared
// in euro at the reference rates) and stops at the first page of matches.
const char* kPricingV2 = R"SQL(
ALTER TABLE price_search ADD COLUMN sort_key INTEGER NOT NULL DEFAULT 9000000000000000000;
ALTER TABLE price_search ADD COLUMN kind TEXT NOT NULL DEFAULT '';
ALTER TABLE price_search ADD COLUMN supplier_id INTEGER;
UPDATE price_search SET
  sort_key = coalesce((SELECT i.effective_price_e4 * 1000 / (coalesce(r.per_euro_e6, 1000000) / 1000)
                       FROM price_list_items i JOIN price_lists p ON p.id = price_search.price_list_id
                       LEFT JOIN currency_rates r ON r.currency = p.currency
                       WHERE i.id = price_search.item_id), 9000000000000000000),
  kind = (SELECT kind FROM price_lists WHERE id = price_search.price_list_id),
  supplier_id = (SELECT supplier_id FROM price_lists WHERE id = price_search.price_list_id);
CREATE INDEX price_search_company_price ON price_search(company_id, sort_key, item_id);
)SQL";

// "Find a price" reads a text index keyed by company instead of one shared by every
// company.
const std::string kPricingV3 = std::string(R"SQL(
DROP TRIGGER price_search_insert;
DROP TRIGGER price_search_delete;
DROP TABLE price_search_fts;
)SQL") + db::text_index_schema(price_text_index()) +
                               db::text_index_schema(calculations_text_index());

// The price lists list on the list runner: the current version's item count kept on the
// list (sortable), and a text index instead of a LIKE scan.
const std::string kPricingV4 = std::string(R"SQL(
ALTER TABLE price_lists ADD COLUMN current_items_count INTEGER NOT NULL DEFAULT 0;
UPDATE price_lists SET current_items_count = coalesce((SELECT items_count FROM price_list_versions v
  WHERE v.price_list_id = price_lists.id AND v.status = 'published'), 0);
CREATE TRIGGER price_lists_current_count_insert AFTER INSERT ON price_list_versions
WHEN new.status = 'published' BEGIN
  UPDATE price_lists SET current_items_count = new.items_count WHERE id = new.price_list_id;
END;
CREATE TRIGGER price_lists_current_count_update AFTER UPDATE OF status, items_count ON price_list_versions
BEGIN
  UPDATE price_lists SET current_items_count = coalesce((SELECT items_count FROM price_list_versions v
    WHERE v.price_list_id = new.price_list_id AND v.status = 'published'), 0)
  WHERE id = new.price_list_id;
END;
CREATE TRIGGER price_lists_current_count_delete AFTER DELETE ON price_list_versions
WHEN old.status = 'published' BEGIN
  UPDATE price_lists SET current_items_count = 0 WHERE id = old.price_list_id;
END;
DROP INDEX price_lists_company;
)SQL") + db::text_index_schema(price_lists_text_index());

// After customers and before quotes, which read price lists and calculations.
const ModuleRegistration registration{Module{
    .name = "pricing",
    .order = 30,
    .migrations =
        {{1, kPricingV1}, {2, kPricingV2}, {3, kPricingV3.c_str()}, {4, kPricingV4.c_str()}},
    .install =
        [](App& app) {
          // Adds the price list routes and first makes sure the sort indexes used by the list's
          // sort columns exist.
          install_price_list_routes(app);
          install_version_routes(app);
          install_search_routes(app);
          install_calculation_routes(app);
        },
    .seed_demo = [](App& app, db::Connection& conn,
                    const DemoSeed& seed) { seed_demo(app, conn, seed); },
    .permissions = {{"pricing", "sales"}},
}};

}  // namespace
}  // namespace kelvane::pricing
