#pragma once
// Labels: codes tied to a company's objects, their print formats, the printable files
// and the resolving of scanned codes.
#include <cstdint>
#include <optional>
#include <string>

#include "core/app.hpp"
#include "core/document/label_sheet.hpp"
#include "core/http/list_runner.hpp"

namespace kelvane::labels {

extern const char* const kLabelsV1;

void install_routes(App& app);
void install_format_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

// A new unique code for a label of `format`: "LBL-2026-09-NV6VD", or for EAN-13 thirteen
// digits (in-store prefix 2, random body, check digit). Call inside a write transaction.
std::string new_label_code(db::Connection& conn, const std::string& format);
bool is_label_format(const std::string& format);
document::Symbology symbology_of(const std::string& format);

// What a print format's unit allows.
struct UnitLimits {
  double min_size, max_size, max_margin;
};
std::optional<UnitLimits> unit_limits(const std::string& unit);
double to_mm(double value, const std::string& unit);

// Field errors of a print format body (name, printer type, sizes, unit, dpi, margins).
http::FieldErrors check_print_format(const json& body);

// The object a label points at, in the caller's company.
struct Labelable {
  std::string name, identifier, location, status_label;
  json additional_info = json::object();
};
std::optional<Labelable> find_labelable(db::Connection& conn, std::int64_t company_id,
                                        const std::string& type, std::int64_t id);

// Renders the label's PDF (`copies` pages) and PNG preview with `printer_setting_id` (or the
// company's default format, else 60 × 40 mm) and records the new file.
void generate_label_file(App& app, db::Connection& conn, std::int64_t company_id,
                         std::int64_t label_id, std::optional<std::int64_t> printer_setting_id,
                         int copies);

// The label as the screens read it; null when not in the company.
json label_json(App& app, db::Connection& conn, std::int64_t company_id, std::int64_t label_id,
                bool with_history);

}  // namespace kelvane::labels
