// Drawing of a label with cairo; shared by the PDF and the PNG preview.
#include "label_sheet.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace kelvane::document {
namespace {

// 72 points per inch over 25.4 mm per inch; a 60 mm label is about 170.08 points wide.
constexpr double kPointsPerMm = 72.0 / 25.4;

cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// One line of text centred in `width`, shrunk until it fits; answers the height used.
double centred_line(cairo_t* cr, const std::string& text, double x, double y, double width,
                    double size, bool bold) {
  PangoLayout* l = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
  if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  int w = 0, h = 0;
  // Cuts the size by a tenth on each pass until the text's natural width fits or the size drops
  // below 3, so a line too wide at 11 and at 9.9 points is drawn at 8.91; whatever still overflows
  // at that point is cut with an ellipsis.
  for (;; size *= 0.9) {
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(l, font);
    pango_layout_set_text(l, text.c_str(), static_cast<int>(text.size()));
    pango_layout_get_size(l, &w, &h);
    if (w / double(PANGO_SCALE) <= width || size < 3) break;
  }
  pango_layout_set_width(l, static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_ellipsize(l, PANGO_ELLIPSIZE_END);
  pango_layout_set_alignment(l, PANGO_ALIGN_CENTER);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, l);
  pango_font_description_free(font);
  g_object_unref(l);
  // The height comes from the last size measured, before the width limit was set.
  return h / double(PANGO_SCALE);
}

// Draws the label in points with (0, 0) at the page's top left corner.
void draw(cairo_t* cr, const LabelSheet& s, const BarcodeShape& shape) {
  const double left = s.margin_left_mm * kPointsPerMm, top = s.margin_top_mm * kPointsPerMm;
  const double width = (s.width_mm - s.margin_left_mm - s.margin_right_mm) * kPointsPerMm;
  const double height = (s.height_mm - s.margin_top_mm - s.margin_bottom_mm) * kPointsPerMm;
  cairo_set_source_rgb(cr, 0, 0, 0);
  // Text is 11% of the printable height, kept between 4 and 11 points; a 40 mm label with 2 mm
  // margins has 36 mm ≈ 102 pt, which gives 11.2, clamped to 11.
  const double text_size = std::clamp(height * 0.11, 4.0, 11.0);
  double y = top, bottom = top + height;
  // A title is drawn only when the printable height is above 40 points, and it pushes the barcode
  // box down.
  if (!s.title.empty() && height > 40)
    y += centred_line(cr, s.title, left, y, width, text_size, true);
  // The code's text line at the foot.
  const double code_height = text_size * 1.3;
  centred_line(cr, s.code, left, bottom - code_height, width, text_size, false);
  bottom -= code_height;
  const double box_w = width, box_h = std::max(bottom - y, 1.0);
  // A symbol less than half as tall as it is wide counts as linear.
  const bool linear = shape.height < shape.width / 2;
  double sx = box_w / shape.width, sy = box_h / shape.height;
  // 2D symbols keep square modules; linear ones may use the full height.
  if (!linear) sx = sy = std::min(sx, sy);
  // Linear bars stretch vertically, but their drawn height stays at most 0.6 of their drawn width.
  if (linear) sy = std::min(sy, sx * 0.6 * shape.width / shape.height);
  // Centres the scaled symbol in the box on both axes.
  const double ox = left + (box_w - shape.width * sx) / 2;
  const double oy = y + (box_h - shape.height * sy) / 2;
  for (const auto& b : shape.bars) {
    cairo_rectangle(cr, ox + b.x * sx, oy + b.y * sy, b.width * sx, b.height * sy);
  }
  // One fill paints all the bar rectangles.
  cairo_fill(cr);
}

// Rejects margins that leave zero or negative width or height to print in.
void check(const LabelSheet& s) {
  if (s.width_mm - s.margin_left_mm - s.margin_right_mm <= 0 ||
      s.height_mm - s.margin_top_mm - s.margin_bottom_mm <= 0)
    throw std::invalid_argument("margins-exceed-label");
}

}  // namespace

std::string label_pdf(const LabelSheet& sheet, int copies) {
  check(sheet);
  const auto shape = encode_barcode(sheet.symbology, sheet.code);
  std::string out;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(
      append, &out, sheet.width_mm * kPointsPerMm, sheet.height_mm * kPointsPerMm);
  cairo_t* cr = cairo_create(surface);
  // Copies below 1 still give one page.
  for (int i = 0; i < std::max(copies, 1); ++i) {
    draw(cr, sheet, shape);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

std::string label_png(const LabelSheet& sheet, double dpi) {
  check(sheet);
  const auto shape = encode_barcode(sheet.symbology, sheet.code);
  const double scale = dpi / 72.0;
  // Pixel size is rounded to the nearest whole pixel; a 60 mm width at 300 dpi is 170.08 × 4.167 =
  // 708.7, so 709.
  const int w = std::max(1, static_cast<int>(sheet.width_mm * kPointsPerMm * scale + 0.5));
  const int h = std::max(1, static_cast<int>(sheet.height_mm * kPointsPerMm * scale + 0.5));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(surface);
  // Paints the white background first, since draw only paints the dark text and bars.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // The scale lets draw work in points at any dpi.
  cairo_scale(cr, scale, scale);
  draw(cr, sheet, shape);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(surface, append, &out);
  cairo_surface_destroy(surface);
  return out;
}

}  // namespace kelvane::document
