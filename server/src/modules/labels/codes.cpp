// Label codes and the limits of print formats.
#include <sodium.h>

#include <cmath>
#include <ctime>

#include "labels.hpp"

namespace kelvane::labels {
namespace {

// Searches every company's labels, so a code is only handed out when no label anywhere already
// uses it.
bool code_taken(db::Connection& conn, const std::string& code) {
  auto st = conn.query("SELECT 1 FROM labels WHERE code = ?", code);
  return st.step();
}

// randombytes_uniform picks each index without modulo bias, so every alphabet character is equally
// likely. n characters from an alphabet of size k give k^n possible codes.
std::string random_text(std::size_t n, std::string_view alphabet) {
  std::string out(n, ' ');
  for (auto& c : out)
    c = alphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet.size()))];
  return out;
}

}  // namespace

bool is_label_format(const std::string& f) {
  return f == "qr_code" || f == "barcode_128" || f == "barcode_ean13" || f == "datamatrix";
}

// Any name other than the three listed, including unknown ones, falls back to QR code.
document::Symbology symbology_of(const std::string& f) {
  if (f == "barcode_128") return document::Symbology::code128;
  if (f == "barcode_ean13") return document::Symbology::ean13;
  if (f == "datamatrix") return document::Symbology::datamatrix;
  return document::Symbology::qr_code;
}

std::string new_label_code(db::Connection& conn, const std::string& format) {
  // Inside the caller's write transaction: the check and the insert cannot interleave
  // with another writer, and the UNIQUE column guards the rest.
  if (format == "barcode_ean13") {
    // Retries until a free code turns up. Only 11 digits are random, since the first is fixed at 2
    // and the last is the check digit, which gives 10^11 candidates.
    for (;;) {
      // 2x: the range kept for a company's own numbering, never a retail product.
      std::string code = random_text(13, "0123456789");
      code[0] = '2';
      code[12] = static_cast<char>('0' + document::ean13_check_digit(code));
      if (!code_taken(conn, code)) return code;
    }
  }
  // Other formats get a prefix built from the current UTC year and month, shaped "LBL-YYYY-MM-",
  // followed by a random tail.
  const std::time_t now = db::now();
  std::tm tm{};
  gmtime_r(&now, &tm);
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "LBL-%04d-%02d-", tm.tm_year + 1900, tm.tm_mon + 1);
  for (int attempt = 0;; ++attempt) {
    // The alphabet has 32 characters and leaves out I, O, 0 and 1. After 20 taken attempts the
    // tail grows from 5 to 8 characters, widening the space from 32^5 to 32^8 codes.
    std::string code =
        prefix + random_text(attempt < 20 ? 5 : 8, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    if (!code_taken(conn, code)) return code;
  }
}

// The three units describe the same physical range: the cm values are the mm values divided by
// ten, and 0.4 in is about 10 mm. An unknown unit gives nullopt, which check_print_format reports
// as invalid.
std::optional<UnitLimits> unit_limits(const std::string& unit) {
  if (unit == "mm") return UnitLimits{10, 500, 100};
  if (unit == "cm") return UnitLimits{1, 50, 10};
  if (unit == "in") return UnitLimits{0.4, 20, 4};
  return std::nullopt;
}

// Any unit other than cm or in is returned unchanged, as millimetres.
double to_mm(double v, const std::string& unit) {
  if (unit == "cm") return v * 10;
  if (unit == "in") return v * 25.4;
  return v;
}

// Collects every field error instead of stopping at the first. Size and margin bounds are checked
// only when the unit is valid, since the bounds depend on it.
http::FieldErrors check_print_format(const json& body) {
  http::FieldErrors e;
  const auto name = body.value("name", json(nullptr));
  // The 255 limit counts bytes, so a name with multibyte characters reaches it sooner.
  if (!name.is_string() || name.get<std::string>().find_first_not_of(" \t") == std::string::npos) {
    e.add("name", "name-is-required");
  } else if (name.get<std::string>().size() > 255) {
    e.add("name", "name-exceeds-maximum-length");
  }
  const auto type = body.value("printer_type", json(nullptr));
  if (type.is_null()) {
    e.add("printer_type", "printer-type-is-required");
  } else if (type != "thermal" && type != "laser" && type != "inkjet") {
    e.add("printer_type", "invalid-printer-type");
  }
  const auto unit = body.value("unit", json(nullptr));
  std::optional<UnitLimits> limits;
  if (unit.is_null()) {
    e.add("unit", "unit-is-required");
  } else if (!unit.is_string() || !(limits = unit_limits(unit.get<std::string>()))) {
    e.add("unit", "invalid-unit");
  }
  // Accepts JSON numbers, and strings that parse in full to finite numbers. "60" passes; "60mm",
  // "inf" and "nan" do not.
  auto number = [&](const char* key) -> std::optional<double> {
    const auto v = body.value(key, json(nullptr));
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
      try {
        std::size_t used = 0;
        double d = std::stod(v.get<std::string>(), &used);
        if (used == v.get<std::string>().size() && std::isfinite(d)) return d;
      } catch (...) {
      }
    }
    return std::nullopt;
  };
  std::optional<double> size[2];
  const char* size_keys[2] = {"label_width", "label_height"};
  const char* size_codes[2] = {"label-width", "label-height"};
  for (int i = 0; i < 2; ++i) {
    const auto v = body.value(size_keys[i], json(nullptr));
    size[i] = number(size_keys[i]);
    const std::string code = size_codes[i];
    if (v.is_null()) {
      e.add(size_keys[i], code + "-is-required");
    } else if (!size[i]) {
      e.add(size_keys[i], code + "-must-be-a-number");
    } else if (limits && *size[i] < limits->min_size - 1e-9) {
      e.add(size_keys[i], code + "-below-minimum");
    } else if (limits && *size[i] > limits->max_size + 1e-9) {
      e.add(size_keys[i], code + "-above-maximum");
    }
  }
  const auto dpi = body.value("dpi", json(nullptr));
  if (dpi.is_null()) {
    e.add("dpi", "dpi-is-required");
  } else if (!dpi.is_number_integer()) {
    e.add("dpi", "dpi-must-be-an-integer");
  } else if (dpi.get<std::int64_t>() < 72) {
    e.add("dpi", "dpi-below-minimum");
  } else if (dpi.get<std::int64_t>() > 1200) {
    e.add("dpi", "dpi-above-maximum");
  }
  // A margin that is left out or null stays at 2, the same default that values_of stores.
  double margin[4] = {2, 2, 2, 2};
  const char* margin_keys[4] = {"margin_top", "margin_right", "margin_bottom", "margin_left"};
  const char* margin_codes[4] = {"margin-top", "margin-right", "margin-bottom", "margin-left"};
  bool margins_ok = true;
  for (int i = 0; i < 4; ++i) {
    if (!body.contains(margin_keys[i]) || body.at(margin_keys[i]).is_null()) continue;
    auto m = number(margin_keys[i]);
    const std::string code = margin_codes[i];
    if (!m) {
      e.add(margin_keys[i], code + "-must-be-a-number");
      margins_ok = false;
    } else if (*m < 0) {
      e.add(margin_keys[i], code + "-cannot-be-negative");
      margins_ok = false;
    } else if (limits && *m > limits->max_margin + 1e-9) {
      e.add(margin_keys[i], code + "-above-maximum");
      margins_ok = false;
    } else {
      margin[i] = *m;
    }
  }
  // A format whose margins leave nothing to print on is refused, not saved.
  if (margins_ok && size[0] && size[1] &&
      (*size[0] - margin[1] - margin[3] <= 1e-9 || *size[1] - margin[0] - margin[2] <= 1e-9))
    e.add("margin_top", "margins-exceed-label");
  return e;
}

}  // namespace kelvane::labels
