// Demo labels: the popular print formats, and labels on the demo stock in every status.
#include "labels.hpp"

namespace kelvane::labels {

// Inserts three 203-dpi thermal formats, then one label for each plan whose SKU exists in the
// company's stock. Each label's file is generated with the first format before the label is moved
// to its target status.
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed) {
  const auto now = db::now();
  struct Format {
    const char* name;
    double w, h;
    int dpi;
    const char* type;
  };
  const Format formats[] = {{"Standard (60×40mm)", 60, 40, 203, "thermal"},
                            {"Large (100×60mm)", 100, 60, 203, "thermal"},
                            {"Small (40×25mm)", 40, 25, 203, "thermal"}};
  std::vector<std::int64_t> format_ids;
  for (const auto& f : formats) {
    conn.exec(
        "INSERT INTO label_printer_settings (company_id, name, printer_type, label_width, "
        "label_height, unit, dpi, is_default, created_at, updated_at) VALUES (?, ?, ?, ?, ?, "
        "'mm', ?, ?, ?, ?)",
        seed.company_id, f.name, f.type, f.w, f.h, f.dpi, format_ids.empty(), now, now);
    format_ids.push_back(conn.last_insert_id());
  }
  struct Plan {
    const char* sku;
    const char* format;
    const char* status;
    const char* title;
  };
  // GRA-IMP-30 appears twice, so that one item carries both a revoked old label and an active
  // replacement.
  const Plan plans[] = {
      {"MDF-18-2800", "qr_code", "active", "MDF 18 mm — regał 1"},
      {"SKL-BRZ-15", "barcode_128", "active", "Sklejka brzozowa 15 mm"},
      {"DAB-40", "barcode_ean13", "active", ""},
      {"GRA-IMP-30", "qr_code", "revoked", "Granit Impala — stara etykieta"},
      {"GRA-IMP-30", "qr_code", "active", "Granit Impala 30 mm"},
      {"NARZ-PF-01", "datamatrix", "active", "Pilarka formatowa"},
      {"NARZ-WK-18", "qr_code", "expired", "Wkrętarki — przegląd"},
  };
  for (const auto& p : plans) {
    auto item = conn.query(
        "SELECT id, name, listing_number FROM inventory_items WHERE company_id = ? AND sku = ?",
        seed.company_id, p.sku);
    // A plan whose SKU is not in the company's inventory is skipped without error.
    if (!item.step()) continue;
    const auto item_id = item.i64(0);
    const auto name = item.text(1);
    const auto code = new_label_code(conn, p.format);
    // Every label starts active with no expiry, and an empty title becomes NULL. search_text joins
    // the code, the item name and the listing number.
    conn.exec(
        "INSERT INTO labels (company_id, code, status, label_format, title, printer_setting_id, "
        "expires_at, labelable_type, labelable_id, labelable_name, search_text, created_by, "
        "created_at, updated_at) VALUES (?, ?, 'active', ?, ?, ?, ?, 'inventory_item', ?, ?, ?, "
        "?, ?, ?)",
        seed.company_id, code, p.format,
        *p.title ? std::optional<std::string>(p.title) : std::nullopt, format_ids[0],
        std::optional<std::int64_t>(), item_id, name, code + " " + name + " " + item.text(2),
        seed.owner_id, now, now);
    const auto id = conn.last_insert_id();
    generate_label_file(app, conn, seed.company_id, id, format_ids[0], 1);
    // The status changes only after the file is generated, so revoked and expired labels still
    // have a file.
    if (std::string(p.status) == "revoked") {
      conn.exec("UPDATE labels SET status = 'revoked' WHERE id = ?", id);
    } else if (std::string(p.status) == "expired") {
      // Expired labels get an expiry three days in the past (259200 seconds).
      conn.exec("UPDATE labels SET status = 'expired', expires_at = ? WHERE id = ?",
                now - 86400 * 3, id);
    } else {
      // Active labels get one scan by the worker an hour earlier. scan_count and last_scanned_at
      // are set to match that scan.
      conn.exec(
          "INSERT INTO label_scans (company_id, label_id, user_id, ip, scanned_at) VALUES (?, ?, "
          "?, '127.0.0.1', ?)",
          seed.company_id, id, seed.worker_id, now - 3600);
      conn.exec("UPDATE labels SET scan_count = 1, last_scanned_at = ? WHERE id = ?", now - 3600,
                id);
    }
  }
}

}  // namespace kelvane::labels
