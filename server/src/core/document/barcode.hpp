// Barcodes as vector shapes (libzint), ready to be drawn at any size.
#pragma once

#include <string>
#include <vector>

namespace kelvane::document {

enum class Symbology { qr_code, datamatrix, code128, ean13 };

struct Bar {
  double x, y, width, height;  // in the symbol's own units (X-dimensions)
};

struct BarcodeShape {
  double width = 0, height = 0;  // the whole symbol with its quiet zones
  std::vector<Bar> bars;         // dark rectangles
};

// Encodes `data`; throws std::invalid_argument when the symbology cannot hold it
// (EAN-13 takes 12 or 13 digits; a 13th digit must be the right check digit).
BarcodeShape encode_barcode(Symbology symbology, const std::string& data);

// The EAN-13 check digit of the first 12 digits.
int ean13_check_digit(const std::string& twelve_digits);

}  // namespace kelvane::document
