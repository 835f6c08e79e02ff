// The printable file of a label: a PDF with one page per copy and a PNG preview, stored
// under an unguessable name that changes with every generation.
#include <sodium.h>

#include <filesystem>
#include <fstream>

#include "core/http/message.hpp"
#include "labels.hpp"

namespace kelvane::labels {
namespace {

namespace fs = std::filesystem;

// The folder where every label's PDF and PNG live. The open file route in routes.cpp builds the
// same path by hand, so the two must stay in step.
fs::path files_dir(App& app) {
  return fs::path(app.uploads_dir()) / "labels";
}

// Turns 16 random bytes from libsodium into 32 lowercase hex characters. This is exactly the shape
// the file route's pattern accepts before it looks up a token.
std::string new_token() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Truncates any existing file. A failed open or write leaves the stream in a failed state, and the
// throw stops generation before the database row is updated.
void write_file(const fs::path& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("label-file-not-written");
}

}  // namespace

// Loads the label, picks its print format and renders both files in memory. It then writes them
// under a fresh token, points the row at that token, and only then deletes the previous token's
// files. This order means the stored token always names files that were fully written.
void generate_label_file(App& app, db::Connection& conn, std::int64_t company_id,
                         std::int64_t label_id, std::optional<std::int64_t> printer_setting_id,
                         int copies) {
  auto l = conn.query(
      "SELECT code, label_format, coalesce(title, ''), labelable_name, file_token, "
      "printer_setting_id FROM labels WHERE id = ? AND company_id = ?",
      label_id, company_id);
  if (!l.step()) throw http::ApiError::not_found("label-not-found");
  document::LabelSheet sheet;
  sheet.code = l.text(0);
  sheet.symbology = symbology_of(l.text(1));
  sheet.title = l.text(2).empty() ? l.text(3) : l.text(2);
  const auto old_token = l.opt_text(4);
  // When the caller picks no format, the format used for the label's last generation is reused. A
  // label generated with no format still carries a NULL here, which falls through to the company
  // default.
  if (!printer_setting_id) printer_setting_id = l.opt_i64(5);
  // The chosen format, else the company's default one, else 60 × 40 mm.
  auto f = conn.query(
      "SELECT label_width, label_height, unit, margin_top, margin_right, margin_bottom, "
      "margin_left FROM label_printer_settings WHERE company_id = ? AND (id = ? OR (? IS NULL "
      "AND is_default = 1)) LIMIT 1",
      company_id, printer_setting_id, printer_setting_id);
  // If neither a matching id nor a default row exists, the sheet keeps its own built-in sizes. An
  // explicit id that matches nothing in the company is reported as a field error instead.
  if (f.step()) {
    const std::string unit = f.text(2);
    sheet.width_mm = to_mm(f.f64(0), unit);
    sheet.height_mm = to_mm(f.f64(1), unit);
    sheet.margin_top_mm = to_mm(f.f64(3), unit);
    sheet.margin_right_mm = to_mm(f.f64(4), unit);
    sheet.margin_bottom_mm = to_mm(f.f64(5), unit);
    sheet.margin_left_mm = to_mm(f.f64(6), unit);
  } else if (printer_setting_id) {
    throw http::ApiError::field("printer_setting_id",
                                "printer-setting-not-found-or-not-in-company");
  }
  std::string pdf, png;
  try {
    pdf = document::label_pdf(sheet, copies);
    png = document::label_png(sheet, 200);
  } catch (const std::invalid_argument& e) {
    throw http::ApiError(422, e.what());
  }
  const auto dir = files_dir(app);
  fs::create_directories(dir);
  const auto token = new_token();
  write_file(dir / (token + ".pdf"), pdf);
  write_file(dir / (token + ".png"), png);
  // The row is updated inside the caller's transaction. If that transaction is not committed, the
  // new files stay on disk while the row keeps its old token.
  conn.exec(
      "UPDATE labels SET file_token = ?, file_copies = ?, generated_at = ?, printer_setting_id = "
      "?, updated_at = ? WHERE id = ?",
      token, copies, db::now(), printer_setting_id, db::now(), label_id);
  // Removal errors are swallowed through the error_code. A file that cannot be deleted is left
  // behind, but it never fails the request.
  if (old_token) {
    std::error_code ec;
    fs::remove(dir / (*old_token + ".pdf"), ec);
    fs::remove(dir / (*old_token + ".png"), ec);
  }
}

}  // namespace kelvane::labels
