/*
 * Checks Polish NIP and REGON numbers (9 or 14 digits) by their weighted modulo-11 check digit,
 * and classifies raw input as one of them after dropping every non-digit character.
 */
#include "tax_numbers.hpp"

#include <array>
#include <cstddef>

namespace kelvane::registry {
namespace {

bool all_digits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

template <std::size_t N>
int weighted_sum(std::string_view digits, const std::array<int, N>& weights) {
  int sum = 0;
  // Only the first N digits are weighted; the callers have checked that the string is one digit
  // longer, so that last digit is the check digit.
  for (std::size_t i = 0; i < N; ++i) sum += (digits[i] - '0') * weights[i];
  return sum;
}

}  // namespace

std::string digits_only(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (char c : input)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

bool is_valid_nip(std::string_view d) {
  static constexpr std::array<int, 9> w{6, 5, 7, 2, 3, 4, 5, 6, 7};
  if (d.size() != 10 || !all_digits(d)) return false;
  const int check = weighted_sum(d, w) % 11;
  // For NIP a remainder of 10 cannot be a check digit, so such a number is always invalid.
  return check != 10 && check == d[9] - '0';
}

bool is_valid_regon9(std::string_view d) {
  static constexpr std::array<int, 8> w{8, 9, 2, 3, 4, 5, 6, 7};
  if (d.size() != 9 || !all_digits(d)) return false;
  // For REGON, a remainder of 10 becomes check digit 0 through the extra % 10.
  const int check = weighted_sum(d, w) % 11 % 10;
  return check == d[8] - '0';
}

bool is_valid_regon14(std::string_view d) {
  static constexpr std::array<int, 13> w{2, 4, 8, 5, 0, 9, 7, 3, 6, 1, 2, 4, 8};
  if (d.size() != 14 || !all_digits(d)) return false;
  const int check = weighted_sum(d, w) % 11 % 10;
  return check == d[13] - '0';
}

bool is_valid_regon(std::string_view d) {
  return is_valid_regon9(d) || is_valid_regon14(d);
}

std::optional<ClassifiedNumber> classify_number(std::string_view input) {
  std::string d = digits_only(input);
  // A 10-digit input can only be a NIP, since REGON needs 9 or 14 digits, so trying NIP first
  // leaves nothing for REGON to match.
  if (is_valid_nip(d)) return ClassifiedNumber{NumberKind::nip, std::move(d)};
  if (is_valid_regon(d)) return ClassifiedNumber{NumberKind::regon, std::move(d)};
  return std::nullopt;
}

}  // namespace kelvane::registry
