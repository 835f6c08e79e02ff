// Demo pictures and papers for the machines: a drawn photo tile in the category's colour
// and a one-page operating manual, stored like uploaded files.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>

#include "core/auth/auth.hpp"
#include "demo_files.hpp"
#include "files.hpp"

namespace kelvane::renting {
namespace {

namespace fs = std::filesystem;

struct Rgb {
  double r, g, b;
};

// The lambda runs only after the length check; any colour not seven characters long becomes mid
// grey.
Rgb parse_colour(const std::string& hex) {
  auto part = [&](int i) { return std::stoi(hex.substr(1 + 2 * i, 2), nullptr, 16) / 255.0; };
  if (hex.size() != 7) return {0.4, 0.4, 0.4};
  return {part(0), part(1), part(2)};
}

// The first 32 characters of a random token, plus the extension, give the stored file name.
std::string new_name(const std::string& ext) {
  return auth::random_token().substr(0, 32) + "." + ext;
}

void insert_file(db::Connection& conn, const DemoSeed& seed, std::int64_t equipment_id,
                 const std::string& collection, const std::string& original,
                 const std::string& stored, const std::string& type, const fs::path& path,
                 int position) {
  std::error_code ec;
  // If the size cannot be read, the error code is set and the row records size 0 instead of
  // failing.
  const auto size = static_cast<std::int64_t>(fs::file_size(path, ec));
  conn.exec(
      "INSERT INTO renting_files (company_id, equipment_id, collection, original_name, "
      "stored_name, content_type, size, position, uploaded_by, created_at) VALUES (?, ?, ?, ?, ?, "
      "?, ?, ?, ?, ?)",
      seed.company_id, equipment_id, collection, original, stored, type, ec ? 0 : size, position,
      seed.owner_id, db::now());
}

}  // namespace

void add_demo_photo(const App& app, db::Connection& conn, const DemoSeed& seed,
                    std::int64_t equipment_id, const std::string& name, const std::string& colour,
                    int variant, const std::string& collection) {
  const auto dir = files_dir(app);
  fs::create_directories(dir);
  const auto stored = new_name("png");
  // 800 by 600 pixels; RGB24 has no alpha channel, so the photo is fully opaque.
  const int w = 800, h = 600;
  auto* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  auto* cr = cairo_create(surface);
  const auto c = parse_colour(colour);
  // Backdrop: a workshop floor in the category's colour, lighter towards the top.
  auto* sky = cairo_pattern_create_linear(0, 0, 0, h);
  // The top colour moves the category colour towards light grey: pure red (1, 0, 0) gives (1,
  // 0.55, 0.55) at the top and (0.7, 0, 0) at the bottom.
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.55 + c.r * 0.45, 0.55 + c.g * 0.45, 0.55 + c.b * 0.45);
  cairo_pattern_add_color_stop_rgb(sky, 1, c.r * 0.7, c.g * 0.7, c.b * 0.7);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  // The machine: a body, a cab and wheels, shifted a little per picture.
  const double x = 180 + variant * 40, y = 230;
  cairo_set_source_rgb(cr, 0.16, 0.17, 0.2);
  cairo_rectangle(cr, x, y, 380, 150);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, c.r, c.g, c.b);
  cairo_rectangle(cr, x + 20, y + 20, 220, 110);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.9, 0.92, 0.95);
  cairo_rectangle(cr, x + 260, y + 20, 100, 60);
  cairo_fill(cr);
  // Wheels are centred 160 below the body's top, at y 390, with a radius of 42, so they overhang
  // its lower edge at 380.
  for (double cx : {x + 80, x + 300}) {
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.1);
    cairo_arc(cr, cx, y + 160, 42, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.6, 0.62, 0.66);
    cairo_arc(cr, cx, y + 160, 16, 0, 2 * M_PI);
    cairo_fill(cr);
  }
  // Its name on a plate.
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  // A translucent band covers the bottom 70 pixels, and the name is drawn on it in white, 26
  // pixels above the bottom.
  cairo_rectangle(cr, 0, h - 70, w, 70);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 30);
  cairo_move_to(cr, 28, h - 26);
  cairo_show_text(cr, name.c_str());
  cairo_destroy(cr);
  const auto path = dir / stored;
  // The context is destroyed before writing, and the surface after; if the PNG cannot be written,
  // no row is inserted.
  const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) return;
  // Each variant gets its own original name, numbered from one, and its position, so photos sort
  // in drawing order.
  insert_file(conn, seed, equipment_id, collection,
              "zdjecie-" + std::to_string(variant + 1) + ".png", stored, "image/png", path,
              variant);
}

void add_demo_manual(const App& app, db::Connection& conn, const DemoSeed& seed,
                     std::int64_t equipment_id, const std::string& name) {
  const auto dir = files_dir(app);
  fs::create_directories(dir);
  const auto stored = new_name("pdf");
  const auto path = dir / stored;
  // 595 by 842 points is an A4 page.
  auto* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
  auto* cr = cairo_create(surface);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 20);
  cairo_move_to(cr, 56, 90);
  cairo_show_text(cr, "Instrukcja obsługi");
  cairo_set_font_size(cr, 14);
  cairo_move_to(cr, 56, 120);
  cairo_show_text(cr, name.c_str());
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 11);
  const char* lines[] = {"1. Przed uruchomieniem sprawdź stan techniczny i poziom płynów.",
                         "2. Pracuj w rękawicach i okularach ochronnych.",
                         "3. Po pracy oczyść maszynę i odnotuj usterki w protokole.",
                         "4. Przegląd okresowy co 250 motogodzin."};
  double y = 170;
  for (const char* line : lines) {
    cairo_move_to(cr, 56, y);
    cairo_show_text(cr, line);
    y += 22;
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing the surface flushes the PDF to disk before its status is read, so a write failure
  // shows up in the check below.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  // A failed PDF leaves no database row.
  if (!ok) return;
  insert_file(conn, seed, equipment_id, "documents", "instrukcja-obslugi.pdf", stored,
              "application/pdf", path, 0);
}

}  // namespace kelvane::renting
