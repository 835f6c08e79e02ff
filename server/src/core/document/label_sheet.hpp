// Printable labels: one page of the label's exact size per copy, a barcode scaled into the
// printable area, the code in plain text under it and an optional title above.
#pragma once

#include <string>

#include "barcode.hpp"

namespace kelvane::document {

struct LabelSheet {
  double width_mm = 60, height_mm = 40;
  double margin_top_mm = 2, margin_right_mm = 2, margin_bottom_mm = 2, margin_left_mm = 2;
  Symbology symbology = Symbology::qr_code;
  std::string code;   // encoded in the barcode and printed as text
  std::string title;  // may be empty
};

// A PDF of `copies` identical pages. Throws std::invalid_argument for a code the
// symbology cannot hold or for margins that leave no printable area.
std::string label_pdf(const LabelSheet& sheet, int copies);

// One label as a PNG at `dpi` dots per inch (white background).
std::string label_png(const LabelSheet& sheet, double dpi);

}  // namespace kelvane::document
