// libzint does the encoding; we only take its rectangles.
#include "barcode.hpp"

#include <zint.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace kelvane::document {

// EAN-13 weights the first 12 digits alternately 1 and 3 from the left and picks the digit that
// brings the sum to a multiple of ten; "400638133393" sums to 89, so (10 - 9) % 10 = 1. at()
// throws std::out_of_range for fewer than 12 characters.
int ean13_check_digit(const std::string& digits) {
  int sum = 0;
  for (std::size_t i = 0; i < 12; ++i) sum += (digits.at(i) - '0') * (i % 2 == 0 ? 1 : 3);
  return (10 - sum % 10) % 10;
}

BarcodeShape encode_barcode(Symbology symbology, const std::string& data) {
  // ZBarcode_Delete releases the symbol on every exit, including the throws below.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (!symbol) throw std::runtime_error("barcode-encoder-unavailable");
  std::string input = data;
  switch (symbology) {
    case Symbology::qr_code:
      symbol->symbology = BARCODE_QRCODE;
      symbol->option_1 = 2;  // error correction M
      break;
    case Symbology::datamatrix:
      symbol->symbology = BARCODE_DATAMATRIX;
      symbol->option_3 = DM_SQUARE;
      break;
    case Symbology::code128:
      symbol->symbology = BARCODE_CODE128;
      symbol->height = 40;
      break;
    case Symbology::ean13: {
      // Only 12 or 13 digits pass; a 13th must match the computed check digit and is then dropped,
      // since zint computes it again.
      if (input.size() < 12 || input.size() > 13 ||
          input.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument("ean13-needs-12-or-13-digits");
      if (input.size() == 13 && input[12] - '0' != ean13_check_digit(input))
        throw std::invalid_argument("ean13-check-digit-mismatch");
      input.resize(12);  // zint adds the check digit itself
      symbol->symbology = BARCODE_EANX;
      symbol->height = 50;
      break;
    }
  }
  symbol->show_hrt = 0;  // the label prints the code as text of its own
  symbol->output_options |= BARCODE_QUIET_ZONES;
  symbol->input_mode = DATA_MODE;
  const int rc = ZBarcode_Encode_and_Buffer_Vector(
      symbol.get(), reinterpret_cast<const unsigned char*>(input.data()),
      static_cast<int>(input.size()), 0);
  // Results below ZINT_ERROR, warnings included, go ahead; an error becomes an exception carrying
  // zint's own message.
  if (rc >= ZINT_ERROR) throw std::invalid_argument(symbol->errtxt);
  BarcodeShape shape;
  shape.width = symbol->vector->width;
  shape.height = symbol->vector->height;
  // The vector output is a linked list of rectangles in the symbol's units; only those whose
  // colour field is -1 or 7 are kept as bars.
  for (auto* r = symbol->vector->rectangles; r; r = r->next) {
    if (r->colour == -1 || r->colour == 7) shape.bars.push_back({r->x, r->y, r->width, r->height});
  }
  return shape;
}

}  // namespace kelvane::document
