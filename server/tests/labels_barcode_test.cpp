// Barcodes and label sheets: EAN-13 check digits, codes a symbology cannot hold, and
// formats whose margins leave nothing to print on.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/document/barcode.hpp"
#include "core/document/label_sheet.hpp"

using namespace kelvane::document;

// Each case pairs the first 12 digits with the expected check digit.
TEST(Barcode, Ean13CheckDigit) {
  const std::pair<const char*, int> cases[] = {
      {"590123412345", 7}, {"400638133393", 1}, {"200000000000", 8}, {"000000000000", 0}};
  for (const auto& [digits, check] : cases) EXPECT_EQ(ean13_check_digit(digits), check) << digits;
}

// 5901234123457 carries the right check digit from the first case, so only the last digit changes
// in the refused 5901234123458. The other symbologies take the alphanumeric code and must yield
// more than ten bars and a positive width.
TEST(Barcode, RefusesWhatTheSymbologyCannotHold) {
  EXPECT_NO_THROW(encode_barcode(Symbology::ean13, "5901234123457"));
  EXPECT_THROW(encode_barcode(Symbology::ean13, "5901234123458"), std::invalid_argument);
  EXPECT_THROW(encode_barcode(Symbology::ean13, "LBL-2026-01-AB"), std::invalid_argument);
  EXPECT_THROW(encode_barcode(Symbology::ean13, "12345"), std::invalid_argument);
  for (auto s : {Symbology::qr_code, Symbology::datamatrix, Symbology::code128}) {
    const auto shape = encode_barcode(s, "LBL-2026-01-AB3CD");
    EXPECT_GT(shape.bars.size(), 10u);
    EXPECT_GT(shape.width, 0);
  }
}

// More copies must give a larger PDF; the PNG check reads bytes 1 to 3 of the file signature.
TEST(LabelSheet, PagesPerCopyAndNoPrintableArea) {
  LabelSheet sheet;
  sheet.code = "LBL-2026-01-AB3CD";
  const auto one = label_pdf(sheet, 1);
  const auto three = label_pdf(sheet, 3);
  EXPECT_EQ(one.rfind("%PDF", 0), 0u);
  EXPECT_GT(three.size(), one.size());
  EXPECT_EQ(label_png(sheet, 96).substr(1, 3), "PNG");
  sheet.margin_top_mm = sheet.margin_bottom_mm = 20;  // 40 mm tall label
  EXPECT_THROW(label_pdf(sheet, 1), std::invalid_argument);
}
