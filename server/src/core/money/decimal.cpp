/*
 * Implements Decimal as a signed 128-bit mantissa over a power-of-ten scale. Parsing and
 * arithmetic results pass through normalized, which caps the scale at kMaxScale and strips
 * trailing zeros. Every rounding step goes through shift_down. Every widening of the scale goes
 * through scale_up, which throws on overflow. render turns a mantissa and scale into text.
 * Addition first aligns both operands to the larger scale, multiplication multiplies mantissas and
 * adds scales, and divide works one guard digit past the wanted places before rounding.
 */
#include "core/money/decimal.hpp"

#include <stdexcept>

namespace kelvane::money {
namespace {

using i128 = __int128;

// 10^n by repeated multiplication; 10^38 is the largest power of ten that fits in a signed 128-bit
// value.
i128 pow10(int n) {
  i128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

i128 abs128(i128 v) {
  return v < 0 ? -v : v;
}

// v / 10^drop, rounded by `mode`.
i128 shift_down(i128 v, int drop, Rounding mode) {
  // 10^39 exceeds every 128-bit mantissa, so the quotient is below one half and rounds to 0 under
  // every mode.
  if (drop <= 0) return v;
  if (drop > 38) return 0;
  const i128 d = pow10(drop);
  i128 q = v / d;
  // Taken as a magnitude because C++ division truncates toward zero and leaves the remainder with
  // v's sign.
  const i128 r = abs128(v % d);
  if (r == 0 || mode == Rounding::down) return q;
  const i128 twice = r * 2;
  // Doubling the remainder avoids fractions. For 1.005 to 2 places, v=1005, d=10 and r=5, so twice
  // equals d: half_up gives 101, while half_even keeps 100 because q=100 is even.
  bool away = twice > d || (twice == d && (mode == Rounding::half_up || (q % 2 != 0)));
  // Away from zero means a negative quotient moves down: -1005 gives q=-100, which becomes -101.
  if (away) q += v < 0 ? -1 : 1;
  return q;
}

i128 scale_up(i128 v, int by) {
  i128 out;
  if (__builtin_mul_overflow(v, pow10(by), &out)) throw std::overflow_error("decimal overflow");
  return out;
}

// Decimal digits of a non-negative value, at least `min_digits` of them (zero-padded).
std::string digits_of(i128 v, std::size_t min_digits) {
  // Digits are written least significant first into buf and reversed at the end; the do-while
  // makes a value of 0 give "0".
  char buf[64];
  std::size_t n = 0;
  do {
    buf[n++] = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v > 0 && n < sizeof buf);
  while (n < min_digits && n < sizeof buf) buf[n++] = '0';
  std::string out;
  out.reserve(n);
  while (n > 0) out.push_back(buf[--n]);
  return out;
}

std::string render(i128 v, int scale) {
  const std::size_t frac = scale > 0 ? static_cast<std::size_t>(scale) : 0;
  // Asking for at least frac+1 digits guarantees an integer digit: v=5 at scale 2 pads to "005"
  // and renders as "0.05".
  const std::string digits = digits_of(abs128(v), frac + 1);
  std::string out = v < 0 ? "-" : "";
  out.append(digits, 0, digits.size() - frac);
  if (frac > 0) {
    out.push_back('.');
    out.append(digits, digits.size() - frac, frac);
  }
  return out;
}

}  // namespace

Decimal Decimal::normalized(i128 v, int scale) {
  if (scale > kMaxScale) {
    v = shift_down(v, scale - kMaxScale, Rounding::half_even);
    scale = kMaxScale;
  }
  // Strips trailing zeros: 12.50, stored as 1250 at scale 2, becomes 125 at scale 1.
  while (scale > 0 && v % 10 == 0) {
    v /= 10;
    --scale;
  }
  if (v == 0) scale = 0;
  return Decimal(v, scale);
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  i128 v = 0;
  int int_digits = 0, frac_digits = 0;
  bool seen_point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    if (seen_point) {
      // With at most 18 digits on each side, v stays below 10^36, well inside 128 bits.
      if (++frac_digits > 18) return std::nullopt;
    } else if (++int_digits > 18) {
      return std::nullopt;
    }
    v = v * 10 + (c - '0');
  }
  // Empty text, a lone sign or a lone point has no digits and is refused.
  if (int_digits + frac_digits == 0) return std::nullopt;
  return normalized(negative ? -v : v, frac_digits);
}

std::optional<Decimal> Decimal::from_json(const nlohmann::json& value) {
  if (value.is_number_integer()) return from_int(value.get<std::int64_t>());
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    return Decimal(static_cast<i128>(u), 0);
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // d != d holds only for NaN; the bounds also shut out both infinities.
    if (d != d || d > 1e18 || d < -1e18) return std::nullopt;
    // nlohmann writes the shortest text that reads back as the same double.
    std::string s = value.dump();
    const auto e = s.find_first_of("eE");
    if (e != std::string::npos) {
      // Exponent form: mantissa × 10^exp, exact.
      auto mant = parse(s.substr(0, e));
      if (!mant) return std::nullopt;
      const int exp = std::stoi(s.substr(e + 1));
      if (exp >= 0) {
        if (exp > 18) return std::nullopt;
        // Positive exponent: 1.5e3 is mantissa 15 at scale 1 with exp 3, giving 15000 at scale 1,
        // that is 1500.
        return Decimal(scale_up(mant->v_, exp), mant->scale_);
      }
      if (mant->scale_ - exp > kMaxScale + 12) return from_int(0);
      // A negative exponent only lengthens the scale: 2.5e-3 becomes 25 at scale 1+3=4, that is
      // 0.0025.
      return normalized(mant->v_, mant->scale_ - exp);
    }
    return parse(s);
  }
  if (value.is_string()) {
    const auto& s = value.get_ref<const std::string&>();
    return parse(s);
  }
  return std::nullopt;
}

std::string Decimal::to_string() const {
  return render(v_, scale_);
}

Decimal Decimal::round(int places, Rounding mode) const {
  // Already as coarse as requested or coarser, so there is nothing to round.
  if (places >= scale_) return *this;
  return normalized(shift_down(v_, scale_ - places, mode), places);
}

std::string Decimal::to_fixed(int places, Rounding mode) const {
  // Widens exactly with scale_up (which may throw) or narrows with shift_down (which rounds). 12.5
  // to 2 places is 125 × 10 = 1250, rendered as "12.50".
  const i128 units =
      places >= scale_ ? scale_up(v_, places - scale_) : shift_down(v_, scale_ - places, mode);
  return render(units, places);
}

std::int64_t Decimal::to_units(int places, Rounding mode) const {
  const i128 units =
      places >= scale_ ? scale_up(v_, places - scale_) : shift_down(v_, scale_ - places, mode);
  if (units > INT64_MAX || units < INT64_MIN) throw std::overflow_error("decimal overflow");
  return static_cast<std::int64_t>(units);
}

double Decimal::to_double() const {
  // Goes through the exact decimal text so the double is the one nearest to the stored value.
  return std::stod(to_string());
}

nlohmann::json Decimal::to_json() const {
  // Whole values within int64 range stay JSON integers; every other value becomes a double.
  if (scale_ == 0 && v_ <= INT64_MAX && v_ >= INT64_MIN) return static_cast<std::int64_t>(v_);
  return to_double();
}

int Decimal::fraction_digits() const {
  return scale_;
}

Decimal operator+(const Decimal& a, const Decimal& b) {
  // Aligns to the larger scale: 1.5 + 0.25 becomes 150 + 25 = 175 at scale 2, which is 1.75.
  const int s = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
  i128 out;
  if (__builtin_add_overflow(scale_up(a.v_, s - a.scale_), scale_up(b.v_, s - b.scale_), &out))
    throw std::overflow_error("decimal overflow");
  return Decimal::normalized(out, s);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
  i128 out;
  if (__builtin_mul_overflow(a.v_, b.v_, &out)) throw std::overflow_error("decimal overflow");
  // Scales add: 1.5 × 0.25 is 15 × 25 = 375 at scale 3, which is 0.375. Anything finer than
  // kMaxScale is rounded by normalized.
  return Decimal::normalized(out, a.scale_ + b.scale_);
}

int compare(const Decimal& a, const Decimal& b) {
  // The difference is exact, so values that differ only far down in the fraction still compare
  // unequal; it can throw on overflow.
  const auto d = a - b;
  return d.sign();
}

Decimal Decimal::divide(const Decimal& a, const Decimal& b, int places, Rounding mode) {
  if (b.v_ == 0) throw std::domain_error("division by zero");
  // a / b = (a.v × 10^(places + 1 + b.scale − a.scale)) / b.v, one guard digit, then round.
  int shift = places + 1 + b.scale_ - a.scale_;
  i128 num = a.v_, den = b.v_;
  if (shift >= 0)
    num = scale_up(num, shift);
  else
    den = scale_up(den, -shift);
  // Exact quotient to places+1 digits plus the sign of the remainder decides the rounding.
  i128 q = num / den;
  const i128 r = num % den;
  // Fold the remainder into the guard digit so that "exactly half" is recognised.
  q *= 10;
  // A nonzero remainder nudges the extra digit one step in the quotient's direction, so a value
  // just above half is not mistaken for an exact half. Continuing the example, q = 3331, and
  // shift_down by 2 gives 33, that is 0.33.
  if (r != 0) q += ((r < 0) != (den < 0)) ? -1 : 1;
  return normalized(shift_down(q, 2, mode), places);
}

}  // namespace kelvane::money
