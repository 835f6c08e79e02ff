// Customers: schema, routes and demo data.
#include "customers.hpp"

namespace kelvane::customers {
namespace {

const char* kCustomersV1 = R"SQL(
CREATE TABLE customers (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  is_company INTEGER NOT NULL DEFAULT 0 CHECK (is_company IN (0, 1)),
  first_name TEXT,
  last_name TEXT,
  name TEXT,
  email TEXT,
  phone_code TEXT,
  phone TEXT,
  address TEXT,
  zip_code TEXT,
  city TEXT,
  country TEXT,
  vat_id TEXT,
  regon_id TEXT,
  notes TEXT,
  search_text TEXT NOT NULL DEFAULT '',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX customers_company ON customers(company_id, id);
CREATE INDEX customers_company_email ON customers(company_id, email COLLATE NOCASE);
)SQL";

// Substring search through a trigram index over the folded search text, and the
// display name as a sortable, indexed column.
const char* kCustomersV2 = R"SQL(
DROP INDEX customers_company_email;
ALTER TABLE customers ADD COLUMN sort_name TEXT GENERATED ALWAYS AS (
  CASE WHEN is_company = 1 THEN coalesce(name, '')
       ELSE trim(coalesce(first_name, '') || ' ' || coalesce(last_name, '')) END) VIRTUAL;
CREATE INDEX customers_company_sort_name ON customers(company_id, sort_name COLLATE NOCASE);
CREATE VIRTUAL TABLE customers_search USING fts5(
  search_text, content = 'customers', content_rowid = 'id', tokenize = 'trigram');
CREATE TRIGGER customers_search_insert AFTER INSERT ON customers BEGIN
  INSERT INTO customers_search(rowid, search_text) VALUES (new.id, new.search_text);
END;
CREATE TRIGGER customers_search_delete AFTER DELETE ON customers BEGIN
  INSERT INTO customers_search(customers_search, rowid, search_text) VALUES ('delete', old.id, old.search_text);
END;
CREATE TRIGGER customers_search_update AFTER UPDATE OF search_text ON customers BEGIN
  INSERT INTO customers_search(customers_search, rowid, search_text) VALUES ('delete', old.id, old.search_text);
  INSERT INTO customers_search(rowid, search_text) VALUES (new.id, new.search_text);
END;
INSERT INTO customers_search(customers_search) VALUES ('rebuild');
)SQL";

// The list runner creates one company-scoped index per sort column; these are covered.
// One- and two-letter searches (no trigram) are counted from an index holding the search
// text instead of reading every row.
const char* kCustomersV3 = R"SQL(
DROP INDEX customers_company;
DROP INDEX customers_company_sort_name;
CREATE INDEX customers_company_search_text ON customers(company_id, search_text);
)SQL";

// The search reads a text index keyed by company (trigrams, and word prefixes for one
// or two letters) instead of one shared by every company.
const std::string kCustomersV4 = std::string(R"SQL(
DROP TRIGGER customers_search_insert;
DROP TRIGGER customers_search_delete;
DROP TRIGGER customers_search_update;
DROP TABLE customers_search;
DROP INDEX customers_company_search_text;
)SQL") + db::text_index_schema(customers_text_index());

// Before the modules whose records point at customers (orders, quotes, contracts, rentals).
const ModuleRegistration registration{Module{
    .name = "customers",
    .order = 20,
    .migrations =
        {{1, kCustomersV1}, {2, kCustomersV2}, {3, kCustomersV3}, {4, kCustomersV4.c_str()}},
    .install = install_routes,
    .seed_demo = seed_demo,
    .permissions = {{"customers", "sales"}},
    .search_categories =
        {{"customers", "Customers", "bi-people", {"customers", "view"}, search_category}},
}};

}  // namespace
}  // namespace kelvane::customers
