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

// Before the modules whose records point at customers (orders, quotes, contracts, rentals).
const ModuleRegistration registration{Module{
    "customers",
    20,
    {{1, kCustomersV1}},
    [](App& app) { install_routes(app); },
    [](App& app, db::Connection& conn, const DemoSeed& seed) { seed_demo(app, conn, seed); },
}};

}  // namespace
}  // namespace kelvane::customers
