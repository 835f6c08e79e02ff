// Renting: schema and registration.
#include "categories.hpp"
#include "files.hpp"
#include "renting.hpp"

namespace kelvane::renting {
namespace {

// Money columns hold minor units; instants are UTC seconds. Internal usages keep the
// local date and times they were planned with, and their UTC instants for overlap checks.
const char* kRentingV1 = R"SQL(
CREATE TABLE renting_equipment (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT,
  category_name TEXT,
  category_color TEXT,
  quantity_available INTEGER NOT NULL DEFAULT 1,
  status TEXT NOT NULL DEFAULT 'active',
  status_before_sale TEXT,
  images TEXT NOT NULL DEFAULT '[]',
  documents TEXT NOT NULL DEFAULT '[]',
  is_available_for_rent INTEGER NOT NULL DEFAULT 0,
  price_per_hour INTEGER,
  price_per_day INTEGER,
  price_currency TEXT NOT NULL DEFAULT 'PLN',
  deposit_amount INTEGER,
  min_rental_hours INTEGER,
  max_rental_days INTEGER,
  requires_manual_confirmation INTEGER NOT NULL DEFAULT 0,
  owner_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  search_text TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX renting_equipment_company ON renting_equipment(company_id, id);

CREATE TABLE renting_slots (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  equipment_id INTEGER NOT NULL REFERENCES renting_equipment(id) ON DELETE CASCADE,
  day_of_week INTEGER NOT NULL,
  start_time TEXT NOT NULL,
  end_time TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  UNIQUE (equipment_id, day_of_week)
);

CREATE TABLE renting_sale_listings (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  equipment_id INTEGER NOT NULL UNIQUE REFERENCES renting_equipment(id) ON DELETE CASCADE,
  status TEXT NOT NULL,
  sale_price INTEGER NOT NULL,
  sale_currency TEXT NOT NULL,
  sale_description TEXT,
  sale_images TEXT NOT NULL DEFAULT '[]',
  sale_documents TEXT NOT NULL DEFAULT '[]',
  listed_at INTEGER NOT NULL,
  listed_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  sold_price INTEGER,
  sold_currency TEXT,
  sold_at INTEGER,
  sold_to_customer_name TEXT,
  notes TEXT,
  search_text TEXT NOT NULL DEFAULT '',
  updated_at INTEGER NOT NULL
);
CREATE INDEX renting_sale_listings_company ON renting_sale_listings(company_id, id);

CREATE TABLE renting_sale_history (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  equipment_id INTEGER NOT NULL REFERENCES renting_equipment(id) ON DELETE CASCADE,
  action TEXT NOT NULL,
  old_status TEXT,
  new_status TEXT,
  price INTEGER,
  currency TEXT,
  notes TEXT,
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX renting_sale_history_equipment ON renting_sale_history(equipment_id, id);

CREATE TABLE renting_reservations (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  equipment_id INTEGER NOT NULL REFERENCES renting_equipment(id) ON DELETE CASCADE,
  reservation_number TEXT NOT NULL,
  status TEXT NOT NULL,
  customer_id INTEGER REFERENCES customers(id) ON DELETE SET NULL,
  customer_name TEXT NOT NULL,
  customer_email TEXT,
  customer_phone TEXT,
  quantity INTEGER NOT NULL,
  rental_start INTEGER NOT NULL,
  rental_end INTEGER NOT NULL,
  price_currency TEXT NOT NULL,
  hourly_rate INTEGER NOT NULL,
  daily_rate INTEGER,
  hours INTEGER NOT NULL,
  days INTEGER NOT NULL,
  base_price INTEGER NOT NULL,
  discount_amount INTEGER NOT NULL DEFAULT 0,
  final_price INTEGER NOT NULL,
  deposit_amount INTEGER NOT NULL DEFAULT 0,
  deposit_paid INTEGER NOT NULL DEFAULT 0,
  company_notes TEXT,
  customer_notes TEXT,
  cancellation_reason TEXT,
  search_text TEXT NOT NULL DEFAULT '',
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  UNIQUE (company_id, reservation_number)
);
CREATE INDEX renting_reservations_company ON renting_reservations(company_id, id);
CREATE INDEX renting_reservations_equipment ON renting_reservations(equipment_id, rental_start);
CREATE INDEX renting_reservations_company_start ON renting_reservations(company_id, rental_start);
CREATE INDEX renting_reservations_customer ON renting_reservations(customer_id);

CREATE TABLE renting_reservation_history (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL,
  reservation_id INTEGER NOT NULL REFERENCES renting_reservations(id) ON DELETE CASCADE,
  old_status TEXT,
  new_status TEXT NOT NULL,
  notes TEXT,
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX renting_reservation_history_reservation ON renting_reservation_history(reservation_id, id);

CREATE TABLE renting_internal_usages (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  equipment_id INTEGER NOT NULL REFERENCES renting_equipment(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  description TEXT,
  notes TEXT,
  usage_date TEXT NOT NULL,
  start_time TEXT NOT NULL,
  end_time TEXT NOT NULL,
  starts_at INTEGER NOT NULL,
  ends_at INTEGER NOT NULL,
  quantity INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'scheduled',
  assigned_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX renting_internal_usages_equipment ON renting_internal_usages(equipment_id, starts_at);
CREATE INDEX renting_internal_usages_company ON renting_internal_usages(company_id, starts_at);
)SQL";

// Categories and files get their own tables; a machine's single category moves over.
const char* kRentingV2 = R"SQL(
CREATE TABLE renting_categories (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  color TEXT NOT NULL DEFAULT '#6c757d',
  search_text TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL
);
CREATE INDEX renting_categories_company ON renting_categories(company_id, id);

CREATE TABLE renting_equipment_categories (
  equipment_id INTEGER NOT NULL REFERENCES renting_equipment(id) ON DELETE CASCADE,
  category_id INTEGER NOT NULL REFERENCES renting_categories(id) ON DELETE CASCADE,
  PRIMARY KEY (equipment_id, category_id)
);
CREATE INDEX renting_equipment_categories_category ON renting_equipment_categories(category_id);

INSERT INTO renting_categories (company_id, name, color, search_text, created_at)
  SELECT company_id, category_name, COALESCE(MAX(category_color), '#6c757d'),
         lower(category_name), CAST(strftime('%s', 'now') AS INTEGER)
  FROM renting_equipment WHERE category_name IS NOT NULL AND category_name <> ''
  GROUP BY company_id, category_name;
INSERT INTO renting_equipment_categories (equipment_id, category_id)
  SELECT e.id, c.id FROM renting_equipment e JOIN renting_categories c
    ON c.company_id = e.company_id AND c.name = e.category_name;

CREATE TABLE renting_files (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  equipment_id INTEGER NOT NULL REFERENCES renting_equipment(id) ON DELETE CASCADE,
  collection TEXT NOT NULL,
  original_name TEXT NOT NULL,
  stored_name TEXT NOT NULL UNIQUE,
  content_type TEXT NOT NULL,
  size INTEGER NOT NULL,
  position INTEGER NOT NULL DEFAULT 0,
  uploaded_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL
);
CREATE INDEX renting_files_equipment ON renting_files(equipment_id, collection, position);
)SQL";

// Registers the routes of each renting area on the app: equipment, sales, reservations, internal
// usages, categories and file downloads. The module registration below calls it through its
// install member.
void install(App& app) {
  install_equipment_routes(app);
  install_sale_routes(app);
  install_reservation_routes(app);
  install_usage_routes(app);
  install_category_routes(app);
  // Adds the single GET route that serves stored machine and listing files.
  install_file_routes(app);
}

}  // namespace

namespace {
// After customers: reservations point at customer cards.
const ModuleRegistration registration{Module{
    .name = "renting",
    .order = 60,
    .migrations = {{1, kRentingV1}, {2, kRentingV2}},
    .install = install,
    .seed_demo = seed_demo,
    .permissions = {{"renting", "operations"}},
    // Reservations count against a customer's delete and show on its page.
    .references = {{.target = "customers",
                    .table = "renting_reservations",
                    .column = "customer_id",
                    .usage_key = "rentals",
                    .rows = &reservations_rows()}},
}};
}  // namespace

}  // namespace kelvane::renting
