/*
 * Builds an A4 PDF in memory by moving a single cursor down the page: each Pdf method lays its
 * text out with pango, draws it through cairo at the current y, then advances y. Most methods
 * first call ensure with the height they need, which starts a new page when the block would cross
 * the bottom margin; table instead breaks between rows and draws its header again. The PDF surface
 * streams its bytes into Impl::out through append, so the string is complete only once finish has
 * finished the surface, and finish must come last because it destroys the cairo context.
 * plain_text stands apart and flattens stored HTML into lines.
 */
#include "core/document/document.hpp"

#include "core/document/image.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kelvane::document {
namespace {

// Page geometry is in PDF points (1/72 inch); kContent is the usable width, 595.28 - 84 = 511.28.
constexpr double kWidth = 595.28;  // A4 in points
constexpr double kHeight = 841.89;
constexpr double kMargin = 42;
constexpr double kContent = kWidth - 2 * kMargin;

// cairo's write callback appends each chunk the PDF surface emits to the std::string given as
// closure, and it always reports success.
cairo_status_t append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Owns the cairo surface and context for the whole document; y is the top of the next block, in
// points from the page's top edge, and goes back to kMargin on every new page.
struct Pdf::Impl {
  std::string out;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  double y = kMargin;
  bool finished = false;

  Impl() {
    surface = cairo_pdf_surface_create_for_stream(append, &out, kWidth, kHeight);
    cr = cairo_create(surface);
    // cairo_create carries a failed surface's error into the context's status, so this one check
    // covers both calls.
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS)
      throw std::runtime_error("cairo: cannot start a PDF");
  }
  ~Impl() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }

  // Returns a new layout that the caller must g_object_unref; it wraps at word boundaries, or
  // inside a word when one word is too wide, and the text is set as plain text, so markup
  // characters print literally.
  PangoLayout* layout(const std::string& text, double size, bool bold, double width,
                      PangoAlignment align = PANGO_ALIGN_LEFT) {
    PangoLayout* l = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
    pango_font_description_set_size(font, static_cast<gint>(size * PANGO_SCALE));
    if (bold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
    pango_layout_set_font_description(l, font);
    pango_font_description_free(font);
    pango_layout_set_width(l, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_alignment(l, align);
    pango_layout_set_text(l, text.c_str(), static_cast<int>(text.size()));
    return l;
  }

  // Pango measures in PANGO_SCALE units; this converts the laid-out height to points.
  static double height_of(PangoLayout* l) {
    int w = 0, h = 0;
    pango_layout_get_size(l, &w, &h);
    return static_cast<double>(h) / PANGO_SCALE;
  }

  // Starts a new page when a block of `needed` points would pass the bottom margin at 841.89 - 42
  // = 799.89; with y at 780, a 25-point block moves to the next page at y 42.
  void ensure(double needed) {
    if (y + needed <= kHeight - kMargin) return;
    cairo_show_page(cr);
    y = kMargin;
  }

  // pango draws with the layout's top-left corner at the current point, so y is the block's top
  // edge.
  void draw(PangoLayout* l, double x) {
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, l);
  }

  void paragraph(const std::string& text, double size, bool bold) {
    PangoLayout* l = layout(text, size, bold, kContent);
    const double h = height_of(l);
    ensure(h);
    draw(l, kMargin);
    g_object_unref(l);
    y += h + 3;
  }
};

Pdf::Pdf() : impl_(std::make_unique<Impl>()) {}
Pdf::~Pdf() = default;

void Pdf::title(const std::string& text) {
  impl_->paragraph(text, 16, true);
}
void Pdf::heading(const std::string& text) {
  // The 6 points are added before the page check, so on a page break they are dropped by the reset
  // to kMargin.
  impl_->y += 6;
  impl_->ensure(40);  // a heading never ends a page alone
  impl_->paragraph(text, 11.5, true);
}
void Pdf::text(const std::string& text, double size, bool bold) {
  // Empty text adds nothing, not even the 3-point gap after a paragraph.
  if (!text.empty()) impl_->paragraph(text, size, bold);
}
void Pdf::space(double points) {
  // No page check here; the next block's ensure handles a y pushed past the margin.
  impl_->y += points;
}

// Labels take the first 150 points in grey at 9 pt, and values start 160 points in at 10 pt and
// wrap in the rest; an empty value prints a dash, and the line advances by the taller of the two.
void Pdf::field(const std::string& label, const std::string& value) {
  auto& d = *impl_;
  PangoLayout* l = d.layout(label, 9, false, 150);
  PangoLayout* v = d.layout(value.empty() ? "—" : value, 10, false, kContent - 160);
  const double h = std::max(Impl::height_of(l), Impl::height_of(v));
  d.ensure(h);
  cairo_set_source_rgb(d.cr, 0.4, 0.4, 0.4);
  d.draw(l, kMargin);
  cairo_set_source_rgb(d.cr, 0, 0, 0);
  d.draw(v, kMargin + 160);
  g_object_unref(l);
  g_object_unref(v);
  d.y += h + 2;
}

void Pdf::table(const std::vector<Column>& columns,
                const std::vector<std::vector<std::string>>& rows) {
  auto& d = *impl_;
  // A row is as tall as its tallest cell plus 3 points of padding above and below; cells missing
  // from a short row count as empty, and cells beyond the last column are ignored.
  auto row_height = [&](const std::vector<std::string>& cells, bool bold) {
    double h = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      PangoLayout* l = d.layout(i < cells.size() ? cells[i] : "", 9, bold, columns[i].width - 6);
      h = std::max(h, Impl::height_of(l));
      g_object_unref(l);
    }
    return h + 6;
  };
  // The bold header row gets a light background; every row gets a grey line along its bottom edge,
  // and x advances by each column's width.
  auto draw_row = [&](const std::vector<std::string>& cells, bool bold, double h) {
    if (bold) {
      cairo_set_source_rgb(d.cr, 0.93, 0.94, 0.96);
      cairo_rectangle(d.cr, kMargin, d.y, kContent, h);
      cairo_fill(d.cr);
      cairo_set_source_rgb(d.cr, 0, 0, 0);
    }
    double x = kMargin;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      PangoLayout* l = d.layout(i < cells.size() ? cells[i] : "", 9, bold, columns[i].width - 6,
                                columns[i].right ? PANGO_ALIGN_RIGHT : PANGO_ALIGN_LEFT);
      cairo_move_to(d.cr, x + 3, d.y + 3);
      pango_cairo_show_layout(d.cr, l);
      g_object_unref(l);
      x += columns[i].width;
    }
    cairo_set_source_rgb(d.cr, 0.8, 0.8, 0.8);
    cairo_set_line_width(d.cr, 0.5);
    cairo_move_to(d.cr, kMargin, d.y + h);
    cairo_line_to(d.cr, kMargin + kContent, d.y + h);
    cairo_stroke(d.cr);
    cairo_set_source_rgb(d.cr, 0, 0, 0);
    d.y += h;
  };
  std::vector<std::string> header;
  for (const auto& c : columns) header.push_back(c.title);
  const double header_h = row_height(header, true);
  // Leaves room for the header and about one row of the same height, so a header does not end a
  // page alone.
  d.ensure(header_h * 2);
  draw_row(header, true, header_h);
  for (const auto& r : rows) {
    const double h = row_height(r, false);
    // Rows break here rather than through ensure, because the new page needs the header drawn
    // before the row; a row is never split across pages.
    if (d.y + h > kHeight - kMargin) {
      cairo_show_page(d.cr);
      d.y = kMargin;
      draw_row(header, true, header_h);  // the header again on every page
    }
    draw_row(r, false, h);
  }
  d.y += 6;
}

void Pdf::signatures(const std::string& left, const std::string& right) {
  auto& d = *impl_;
  // Leaves 40 points of gap, then two lines, each 20 points short of half the content width with
  // 40 points between them, and the captions 4 points below in 8.5 pt.
  d.ensure(70);
  d.y += 40;
  cairo_set_source_rgb(d.cr, 0, 0, 0);
  cairo_set_line_width(d.cr, 0.6);
  for (double x : {kMargin, kMargin + kContent / 2 + 20}) {
    cairo_move_to(d.cr, x, d.y);
    cairo_line_to(d.cr, x + kContent / 2 - 20, d.y);
  }
  cairo_stroke(d.cr);
  d.y += 4;
  PangoLayout* l = d.layout(left, 8.5, false, kContent / 2 - 20);
  PangoLayout* r = d.layout(right, 8.5, false, kContent / 2 - 20);
  d.draw(l, kMargin);
  d.draw(r, kMargin + kContent / 2 + 20);
  g_object_unref(l);
  g_object_unref(r);
  d.y += 20;
}

std::string Pdf::finish() {
  auto& d = *impl_;
  // Finishing the surface flushes the last page into out; the flag makes a second call return the
  // same bytes.
  if (!d.finished) {
    cairo_destroy(d.cr);
    d.cr = nullptr;
    cairo_surface_finish(d.surface);
    cairo_surface_destroy(d.surface);
    d.surface = nullptr;
    d.finished = true;
  }
  return d.out;
}

// Works in one pass with an in-tag state: tag names are gathered lowercased, and entities are
// decoded only outside tags. Example: "<p>A&amp;B</p><ul><li>x</li></ul>" gives "A&B\n• x" once
// the trailing newline is trimmed.
std::string plain_text(const std::string& html) {
  std::string out;
  bool in_tag = false;
  std::string tag;
  for (std::size_t i = 0; i < html.size(); ++i) {
    const char c = html[i];
    if (in_tag) {
      if (c == '>') {
        in_tag = false;
        // Matched by prefix: "/h" covers </h1> to </h6>, and "br" covers <br/> and <br />; a break
        // is added only when the output does not already end with one.
        const bool block = tag.rfind("/p", 0) == 0 || tag.rfind("br", 0) == 0 ||
                           tag.rfind("/li", 0) == 0 || tag.rfind("/h", 0) == 0 ||
                           tag.rfind("/div", 0) == 0;
        if (block && !out.empty() && out.back() != '\n') out += '\n';
        if (tag.rfind("li", 0) == 0) out += "• ";
      } else {
        tag += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      continue;
    }
    if (c == '<') {
      in_tag = true;
      tag.clear();
      continue;
    }
    if (c == '&') {
      static const std::pair<const char*, const char*> entities[] = {
          {"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
          {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
      bool done = false;
      for (const auto& [from, to] : entities) {
        // Only the six listed entities are decoded; any other & is copied as is.
        if (html.compare(i, std::strlen(from), from) == 0) {
          out += to;
          // Skips the rest of the entity, and the loop's ++i steps past its last character.
          i += std::strlen(from) - 1;
          done = true;
          break;
        }
      }
      if (done) continue;
    }
    out += c;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace kelvane::document

namespace kelvane::document {

void Pdf::letterhead(std::string_view logo, const std::vector<std::string>& left,
                     const std::vector<std::string>& right) {
  auto& d = *impl_;
  const double top = d.y;
  double left_y = top;
  // 600 pixels on the long side print sharp at the logo's size; a picture that does not
  // decode is left out and the company name stands alone.
  if (cairo_surface_t* img = logo.empty() ? nullptr : decode_image(logo, 600)) {
    const double w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
    // The logo fits inside 140 by 48 points with its ratio kept; a 600×200 picture scales by
    // min(0.233, 0.24) = 0.233 and is drawn at 140×46.7 points.
    const double scale = std::min(140.0 / w, 48.0 / h);
    cairo_save(d.cr);
    cairo_translate(d.cr, kMargin, top);
    cairo_scale(d.cr, scale, scale);
    cairo_set_source_surface(d.cr, img, 0, 0);
    cairo_paint(d.cr);
    cairo_restore(d.cr);
    // The left column starts 6 points under the logo, while the right column starts at the top
    // beside it.
    left_y += h * scale + 6;
    cairo_surface_destroy(img);
  }
  const double half = kContent / 2 - 10;
  // Draws each non-empty line and moves down by its height plus 1; the first non-empty line is
  // bold 12 pt and the rest are 9 pt, and the y under the last line is returned.
  auto column = [&](const std::vector<std::string>& lines, double x, double y,
                    PangoAlignment align) {
    bool first = true;
    for (const auto& line : lines) {
      if (line.empty()) continue;
      PangoLayout* l = d.layout(line, first ? 12 : 9, first, half, align);
      cairo_move_to(d.cr, x, y);
      pango_cairo_show_layout(d.cr, l);
      y += Impl::height_of(l) + 1;
      g_object_unref(l);
      first = false;
    }
    return y;
  };
  const double ly = column(left, kMargin, left_y, PANGO_ALIGN_LEFT);
  const double ry = column(right, kMargin + kContent - half, top, PANGO_ALIGN_RIGHT);
  // The rule goes 8 points under whichever column ends lower.
  d.y = std::max(ly, ry) + 8;
  rule();
}

void Pdf::two_blocks(const std::string& left_caption, const std::vector<std::string>& left,
                     const std::string& right_caption, const std::vector<std::string>& right) {
  auto& d = *impl_;
  const double half = kContent / 2 - 10;
  // Measures with the same layouts that draw uses (index 0 is the caption, later indices are
  // lines[i - 1]), so ensure can keep both blocks on one page.
  auto height = [&](const std::string& caption, const std::vector<std::string>& lines) {
    double h = 0;
    for (std::size_t i = 0; i <= lines.size(); ++i) {
      PangoLayout* l = d.layout(i == 0 ? caption : lines[i - 1], i == 0 ? 10 : 9, i == 0, half);
      h += Impl::height_of(l) + 1;
      g_object_unref(l);
    }
    return h;
  };
  const double h = std::max(height(left_caption, left), height(right_caption, right));
  d.ensure(h);
  auto draw = [&](const std::string& caption, const std::vector<std::string>& lines, double x) {
    double y = d.y;
    for (std::size_t i = 0; i <= lines.size(); ++i) {
      PangoLayout* l = d.layout(i == 0 ? caption : lines[i - 1], i == 0 ? 10 : 9, i == 0, half);
      // Captions in grey 0.3, lines in black.
      cairo_set_source_rgb(d.cr, i == 0 ? 0.3 : 0, i == 0 ? 0.3 : 0, i == 0 ? 0.3 : 0);
      cairo_move_to(d.cr, x, y);
      pango_cairo_show_layout(d.cr, l);
      y += Impl::height_of(l) + 1;
      g_object_unref(l);
    }
    cairo_set_source_rgb(d.cr, 0, 0, 0);
  };
  draw(left_caption, left, kMargin);
  draw(right_caption, right, kMargin + kContent / 2 + 10);
  d.y += h + 6;
}

void Pdf::total_line(const std::string& label, const std::string& value, bool bold) {
  auto& d = *impl_;
  PangoLayout* l = d.layout(label, bold ? 10.5 : 9.5, bold, 200, PANGO_ALIGN_RIGHT);
  PangoLayout* v = d.layout(value, bold ? 10.5 : 9.5, bold, 120, PANGO_ALIGN_RIGHT);
  const double h = std::max(Impl::height_of(l), Impl::height_of(v));
  d.ensure(h);
  // The label box spans 200 points and ends 130 points from the right edge; the value box fills
  // the last 120 points, which leaves a 10-point gap between them.
  cairo_move_to(d.cr, kMargin + kContent - 330, d.y);
  pango_cairo_show_layout(d.cr, l);
  cairo_move_to(d.cr, kMargin + kContent - 120, d.y);
  pango_cairo_show_layout(d.cr, v);
  g_object_unref(l);
  g_object_unref(v);
  d.y += h + 2;
}

void Pdf::rule() {
  auto& d = *impl_;
  d.ensure(6);
  cairo_set_source_rgb(d.cr, 0.75, 0.75, 0.75);
  cairo_set_line_width(d.cr, 0.6);
  cairo_move_to(d.cr, kMargin, d.y);
  cairo_line_to(d.cr, kMargin + kContent, d.y);
  cairo_stroke(d.cr);
  cairo_set_source_rgb(d.cr, 0, 0, 0);
  d.y += 6;
}

}  // namespace kelvane::document
