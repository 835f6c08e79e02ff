#pragma once
// Polish tax and business registration numbers: NIP (10 digits) and REGON (9 or 14 digits).
#include <optional>
#include <string>
#include <string_view>

namespace kelvane::registry {

enum class NumberKind { nip, regon };

struct ClassifiedNumber {
  NumberKind kind;
  std::string digits;
};

// Keeps only the ASCII digits of the input.
std::string digits_only(std::string_view input);

bool is_valid_nip(std::string_view digits);
bool is_valid_regon9(std::string_view digits);
bool is_valid_regon14(std::string_view digits);
bool is_valid_regon(std::string_view digits);

// A valid NIP first, then a valid REGON; nothing when neither checksum passes.
std::optional<ClassifiedNumber> classify_number(std::string_view input);

}  // namespace kelvane::registry
