// Quotes: schema and registration.
#include "core/db/search.hpp"
#include "quote_store.hpp"
#include "quotes.hpp"

namespace kelvane::quotes {
namespace {

// Money columns hold minor units (grosze); item prices ten-thousandths; quantities
// thousandths; percentages hundredths of a percent. The quote row mirrors its active
// version (status, totals, validity) so lists filter without joins.
const char* kQuotesV1 = R"SQL(
CREATE TABLE quotes (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  reference_number TEXT NOT NULL,
  customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
  current_version_id INTEGER,
  title TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'draft',
  net_total INTEGER NOT NULL DEFAULT 0,
  currency TEXT NOT NULL DEFAULT 'PLN',
  validity_date TEXT,
  is_archived INTEGER NOT NULL DEFAULT 0,
  search_text TEXT NOT NULL DEFAULT '',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (company_id, reference_number)
);
CREATE INDEX quotes_company ON quotes(company_id, is_archived, id);
CREATE INDEX quotes_company_status ON quotes(company_id, status);
CREATE INDEX quotes_customer ON quotes(customer_id);

CREATE TABLE quote_versions (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  quote_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'draft',
  status_before_decision TEXT,
  title TEXT NOT NULL DEFAULT '',
  description TEXT,
  additional_notes TEXT,
  law_notes TEXT,
  validity_date TEXT,
  creation_date TEXT,
  due_date TEXT,
  currency TEXT NOT NULL DEFAULT 'PLN',
  payment_method TEXT,
  show_logo INTEGER,
  contact_email TEXT,
  customer_snapshot TEXT NOT NULL DEFAULT '{}',
  images TEXT NOT NULL DEFAULT '[]',
  margin_bp INTEGER,
  client_budget TEXT,
  client_budget_currency TEXT,
  work_request_id INTEGER,
  work_request_offer_id INTEGER,
  net_total INTEGER NOT NULL DEFAULT 0,
  vat_total INTEGER NOT NULL DEFAULT 0,
  gross_total INTEGER NOT NULL DEFAULT 0,
  sent_at INTEGER,
  converted_to_order_id INTEGER REFERENCES orders(id) ON DELETE SET NULL,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (quote_id, version)
);
CREATE INDEX quote_versions_company ON quote_versions(company_id, id);
CREATE INDEX quote_versions_order ON quote_versions(converted_to_order_id);

CREATE TABLE quote_items (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  version_id INTEGER NOT NULL REFERENCES quote_versions(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  name TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  unit TEXT,
  price INTEGER NOT NULL,
  vat_rate TEXT NOT NULL,
  discount_bp INTEGER,
  margin_bp INTEGER,
  unit_price INTEGER NOT NULL,
  line_net INTEGER NOT NULL,
  line_vat INTEGER NOT NULL,
  line_gross INTEGER NOT NULL
);
CREATE INDEX quote_items_version ON quote_items(version_id, position);

CREATE TABLE quote_counters (
  company_id INTEGER NOT NULL,
  year INTEGER NOT NULL,
  last_number INTEGER NOT NULL,
  PRIMARY KEY (company_id, year)
);
)SQL";

// Files and notes of a quote (kept for the whole quote, whatever its versions).
const char* kQuotesV2 = R"SQL(
ALTER TABLE quotes ADD COLUMN notes TEXT;
CREATE TABLE quote_files (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  quote_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE,
  collection TEXT NOT NULL,
  original_name TEXT NOT NULL,
  stored_name TEXT NOT NULL,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  uploaded_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX quote_files_quote ON quote_files(quote_id, id);
)SQL";

// The company-keyed text index of the quote list's search (title, customer, number).
const std::string kQuotesV3 = db::text_index_schema(quotes_text_index());

// Migrations run by their numbers, 1 to 3: the first creates quotes, their versions, version items
// and a last-number counter per company and year; the second adds quote notes and files; the third
// adds the text index. kQuotesV3 is a std::string defined above this object in the same file, so
// it is built first and c_str() points at live text. Through references, customers learn that
// quotes.customer_id points at them, under the usage key "quotes". The permissions entry pairs
// "quotes" with "sales".
const ModuleRegistration registration{Module{
    .name = "quotes",
    .order = 45,  // after orders: versions point at the order they became
    .migrations = {{1, kQuotesV1}, {2, kQuotesV2}, {3, kQuotesV3.c_str()}},
    .install =
        [](App& app) {
          // Installing the module attaches each route group to the app in turn, and each installer
          // registers its own handlers on app.router. The groups cover the quote list, versions,
          // sending, handoff, PDFs and files. Since they all share one router, a path registered
          // twice by two installers would collide, so new paths must not repeat one already taken
          // by another group.
          install_routes(app);
          install_version_routes(app);
          install_send_routes(app);
          install_handoff_routes(app);
          // Adds the GET route that renders one quote version as a PDF. It is guarded by the
          // quotes view permission, so only users of the company who may view quotes can download
          // it.
          install_pdf_routes(app);
          install_file_routes(app);
        },
    .seed_demo = [](App& app, db::Connection& conn,
                    const DemoSeed& seed) { seed_demo(app, conn, seed); },
    .permissions = {{"quotes", "sales"}},
    .references = {{.target = "customers",
                    .table = "quotes",
                    .column = "customer_id",
                    .usage_key = "quotes"}},
}};

}  // namespace
}  // namespace kelvane::quotes
