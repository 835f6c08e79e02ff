// Exact decimal amounts for prices, quantities, percents and totals.
//
// A Decimal is a signed 128-bit integer mantissa with a decimal scale
// (value = mantissa / 10^scale). Addition, subtraction and multiplication are
// exact; nothing rounds until round(), to_fixed() or to_units() is asked to,
// with an explicit rule:
//   - Rounding::half_up   — half away from zero (1.005 -> 1.01, -1.005 -> -1.01);
//                           the rule of every displayed or stored money amount;
//   - Rounding::half_even — banker's rounding (1.005 -> 1.00, 1.015 -> 1.02);
//   - Rounding::down      — toward zero.
// Binary floating point never enters: parse() reads the decimal text, and
// from_json() reads a JSON number by its shortest round-trip text.
//
//   auto net = *Decimal::parse("209");
//   net.to_fixed(2, Rounding::half_up)        // "209.00"
//   net.to_units(2, Rounding::half_up)        // 20900 (minor units)
//   Decimal::from_units(20900, 2).to_string() // "209"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvane::money {

enum class Rounding { half_up, half_even, down };

class Decimal {
 public:
  static constexpr int kMaxScale = 24;  // finer results are rounded half-even to this scale

  Decimal() = default;
  static Decimal from_int(std::int64_t v) { return Decimal(v, 0); }
  // `units` minor units of `scale` decimals: from_units(1234, 2) is 12.34.
  static Decimal from_units(std::int64_t units, int scale) { return Decimal(units, scale); }
  // "12", "-0.5", "+3.250", ".5"; at most 18 integer and 18 fraction digits; nothing else.
  static std::optional<Decimal> parse(std::string_view text);
  // A JSON number or numeric string; nullopt for anything else (or a non-finite number).
  static std::optional<Decimal> from_json(const nlohmann::json& value);

  // Shortest exact text: "12.5", "-3", "0".
  std::string to_string() const;
  // Rounded to `places` decimals, always that many: to_fixed(2) of 12.5 is "12.50".
  std::string to_fixed(int places, Rounding mode = Rounding::half_up) const;
  Decimal round(int places, Rounding mode = Rounding::half_up) const;
  // Rounded to `places` decimals and given as an integer count of 10^-places.
  std::int64_t to_units(int places, Rounding mode = Rounding::half_up) const;
  double to_double() const;
  // A JSON number (through the exact text, so 0.1 stays 0.1).
  nlohmann::json to_json() const;

  int sign() const { return v_ > 0 ? 1 : (v_ < 0 ? -1 : 0); }
  bool is_zero() const { return v_ == 0; }
  int scale() const { return scale_; }
  // Number of fraction digits actually used (12.50 -> 1).
  int fraction_digits() const;

  Decimal operator-() const { return Decimal(-v_, scale_); }
  friend Decimal operator+(const Decimal& a, const Decimal& b);
  friend Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }
  friend Decimal operator*(const Decimal& a, const Decimal& b);
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
  Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
  Decimal& operator*=(const Decimal& o) { return *this = *this * o; }
  friend int compare(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) { return compare(a, b) == 0; }
  friend bool operator<(const Decimal& a, const Decimal& b) { return compare(a, b) < 0; }
  friend bool operator<=(const Decimal& a, const Decimal& b) { return compare(a, b) <= 0; }
  friend bool operator>(const Decimal& a, const Decimal& b) { return compare(a, b) > 0; }
  friend bool operator>=(const Decimal& a, const Decimal& b) { return compare(a, b) >= 0; }

  // a / b rounded to `places` decimals; throws std::domain_error when b is zero.
  static Decimal divide(const Decimal& a, const Decimal& b, int places,
                        Rounding mode = Rounding::half_up);

 private:
  Decimal(__int128 v, int scale) : v_(v), scale_(scale) {}
  static Decimal normalized(__int128 v, int scale);
  __int128 v_ = 0;
  int scale_ = 0;
};

}  // namespace kelvane::money
