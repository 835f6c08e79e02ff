// Tables of labels, their print formats and their scans.
#include "labels.hpp"

namespace kelvane::labels {

// Three tables for labels. label_printer_settings holds one company's page sizes, margins (default
// 2 in the row's unit), dpi and a default flag. labels ties each label, by a unique code, to an
// object through labelable_type and labelable_id. Each label also has a status limited by CHECK to
// active, revoked or expired, cached name and search text, the generated file and a scan counter.
// label_scans records each scan. Deleting a company cascades through all three tables. Deleting a
// printer setting or a user only nulls the label's or scan's reference. Times are integer columns.
const char* const kLabelsV1 = R"SQL(
CREATE TABLE label_printer_settings (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  printer_type TEXT NOT NULL,
  label_width REAL NOT NULL,
  label_height REAL NOT NULL,
  unit TEXT NOT NULL,
  dpi INTEGER NOT NULL,
  margin_top REAL NOT NULL DEFAULT 2,
  margin_right REAL NOT NULL DEFAULT 2,
  margin_bottom REAL NOT NULL DEFAULT 2,
  margin_left REAL NOT NULL DEFAULT 2,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX label_printer_settings_company ON label_printer_settings(company_id, id);

CREATE TABLE labels (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  code TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'revoked', 'expired')),
  label_format TEXT NOT NULL,
  title TEXT,
  description TEXT,
  printer_setting_id INTEGER REFERENCES label_printer_settings(id) ON DELETE SET NULL,
  expires_at INTEGER,
  labelable_type TEXT NOT NULL,
  labelable_id INTEGER NOT NULL,
  labelable_name TEXT NOT NULL DEFAULT '',
  search_text TEXT NOT NULL DEFAULT '',
  file_token TEXT,
  file_copies INTEGER,
  generated_at INTEGER,
  scan_count INTEGER NOT NULL DEFAULT 0,
  last_scanned_at INTEGER,
  created_by INTEGER REFERENCES users(id) ON DELETE SET NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX labels_company ON labels(company_id, id);
CREATE INDEX labels_object ON labels(company_id, labelable_type, labelable_id, status);

CREATE TABLE label_scans (
  id INTEGER PRIMARY KEY,
  company_id INTEGER NOT NULL REFERENCES companies(id) ON DELETE CASCADE,
  label_id INTEGER NOT NULL REFERENCES labels(id) ON DELETE CASCADE,
  user_id INTEGER REFERENCES users(id) ON DELETE SET NULL,
  ip TEXT,
  scanned_at INTEGER NOT NULL
);
CREATE INDEX label_scans_label ON label_scans(label_id, id);
CREATE INDEX label_scans_company_time ON label_scans(company_id, scanned_at);
)SQL";

}  // namespace kelvane::labels
