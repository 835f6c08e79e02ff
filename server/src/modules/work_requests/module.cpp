// Work requests: schema and registration.
#include "work_requests.hpp"

namespace kelvane::work_requests {
namespace {

// Version 1 schema. company_types gets six fixed ids that requests refer to by number.
// urgency_rank is computed from urgency (urgent 4, high 3, medium 2, anything else 1) and drives
// the urgency sort. UNIQUE (work_request_id, company_id) allows one offer per company per request.
// The partial unique index lets at most one offer per request be in accepted, quote_created or
// order_created at a time.
const char* kWorkRequestsV1 = R"SQL(
CREATE TABLE company_types (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE
);
INSERT INTO company_types (id, name) VALUES
  (1, 'stone-masonry'), (2, 'carpentry'), (3, 'glazing'), (4, 'metalworking'),
  (5, 'construction'), (6, 'wholesale');
CREATE TABLE work_requests (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  company_type_id INTEGER NOT NULL REFERENCES company_types(id),
  title TEXT NOT NULL,
  short_description TEXT,
  description TEXT NOT NULL,
  additional_information TEXT,
  budget_cents INTEGER,
  budget_currency TEXT NOT NULL DEFAULT 'PLN',
  budget_type TEXT NOT NULL DEFAULT 'fixed',
  urgency TEXT NOT NULL DEFAULT 'medium',
  urgency_rank INTEGER GENERATED ALWAYS AS (
    CASE urgency WHEN 'urgent' THEN 4 WHEN 'high' THEN 3 WHEN 'medium' THEN 2 ELSE 1 END) VIRTUAL,
  country TEXT NOT NULL,
  city TEXT NOT NULL,
  district TEXT NOT NULL,
  address TEXT,
  phone TEXT,
  phone_code TEXT,
  email TEXT,
  execution_mode TEXT NOT NULL,
  execution_deadline TEXT,
  expiry_date TEXT NOT NULL,
  images TEXT NOT NULL DEFAULT '[]',
  documents TEXT NOT NULL DEFAULT '[]',
  status TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open', 'closed')),
  search_text TEXT NOT NULL DEFAULT '',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
-- The browse list reads the open requests of every company, newest first.
CREATE INDEX work_requests_open ON work_requests(status, created_at, id);
CREATE TABLE work_request_offers (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  work_request_id INTEGER NOT NULL REFERENCES work_requests(id) ON DELETE CASCADE,
  price_cents INTEGER,
  price_currency TEXT,
  note TEXT,
  private_note TEXT,
  estimated_duration INTEGER,
  available_from TEXT,
  status TEXT NOT NULL CHECK (status IN ('pending', 'accepted', 'rejected', 'canceled',
                                         'quote_created', 'order_created', 'request_rejected')),
  -- The acceptance that rejected this offer automatically; reverting it restores only these.
  rejected_by_offer_id INTEGER,
  search_text TEXT NOT NULL DEFAULT '',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (work_request_id, company_id)
);
-- A request has at most one accepted offer, whatever races the writers run.
CREATE UNIQUE INDEX work_request_offers_one_taken ON work_request_offers(work_request_id)
  WHERE status IN ('accepted', 'quote_created', 'order_created');
)SQL";

// Version 2 adds the text index schema for both search_text columns. It is a std::string built at
// run time. It is defined above registration in the same file, so it is initialised first and the
// c_str() pointer taken there stays valid.
const std::string kWorkRequestsV2 =
    db::text_index_schema(requests_text_index()) + db::text_index_schema(offers_text_index());

// After customers and quotes (a quote may carry the offer it came from).
const ModuleRegistration registration{Module{
    .name = "work_requests",
    .order = 70,
    .migrations = {{1, kWorkRequestsV1}, {2, kWorkRequestsV2.c_str()}},
    .install =
        [](App& app) {
          install_browse_routes(app);
          install_offer_routes(app);
          install_request_routes(app);
        },
    .seed_demo = seed_demo,
    .permissions = {{"work_requests", "operations"}},
    .search_categories = {{"work_requests",
                           "Work requests",
                           "bi-briefcase",
                           {"work_requests", "view"},
                           search_category}},
}};

}  // namespace

// A function-local static is built on its first call. That makes these definitions usable from the
// static initialisation of kWorkRequestsV2 and from other files, whatever order files are
// initialised in.
const db::TextIndex& requests_text_index() {
  static const db::TextIndex index{"work_requests_text", "work_requests", "search_text"};
  return index;
}

// The same pattern, for the offers' search_text column.
const db::TextIndex& offers_text_index() {
  static const db::TextIndex index{"work_request_offers_text", "work_request_offers",
                                   "search_text"};
  return index;
}

}  // namespace kelvane::work_requests
