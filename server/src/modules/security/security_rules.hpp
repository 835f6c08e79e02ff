// Account security rules that need no database: address checks, masking,
// emergency-code format and hashing, and the user-agent heuristic behind the
// sessions list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvane::security {

inline constexpr std::size_t kEmailMaxLength = 255;
inline constexpr std::size_t kPasswordMaxLength = 255;
inline constexpr std::size_t kPhoneMaxLength = 20;
inline constexpr int kEmergencyCodeCount = 10;
inline constexpr int kConfirmationCodeDigits = 6;
// A confirmation code lives this long and takes this many wrong guesses.
inline constexpr std::int64_t kConfirmationCodeTtlSeconds = 15 * 60;
inline constexpr int kConfirmationCodeMaxAttempts = 5;
// Minimum gap between two mails with a new code for the same purpose.
inline constexpr std::int64_t kResendGapSeconds = 30;

// Number of Unicode code points; invalid bytes count one each.
std::size_t utf8_length(std::string_view s);
std::string trim(std::string_view s);
std::string to_lower_ascii(std::string_view s);

// An e-mail field: nullopt when fine, else the kebab-case code.
std::optional<std::string> email_error(const std::string& email);

// "j***@example.com"; a one-letter local part keeps its letter.
std::string mask_email(std::string_view email);

// Calling code: 1 to 4 digits, no leading zero. Number: digits with optional
// blanks, dashes or dots, 3 to kPhoneMaxLength characters once trimmed.
std::optional<std::string> phone_code_error(const std::string& code);
std::optional<std::string> phone_error(const std::string& phone);
// The number as stored: digits only.
std::string phone_digits(std::string_view phone);

// Emergency codes look like "A1B2-C3D4": eight characters from an alphabet
// without look-alikes (no 0/O, 1/I/L), a dash in the middle.
std::string generate_emergency_code();
// Upper-cases, drops blanks and dashes; nullopt unless exactly eight alphabet
// characters remain (so "a1b2c3d4" and " A1B2-C3D4 " are the same code).
std::optional<std::string> normalize_emergency_code(std::string_view input);
// The stored form the password-reset flow looks codes up by: SHA-256 of the
// user id and the normalised code (each user's codes hash differently).
std::string hash_emergency_code(std::int64_t user_id, std::string_view normalized);

// Device details guessed from a User-Agent header.
struct DeviceInfo {
  std::string device_type;  // "desktop", "phone", "tablet", "robot" or "" (unknown)
  std::string device_name;  // e.g. "iPhone", "Windows PC"; may be empty
  std::string platform;     // e.g. "Windows 10", "Android 14", "macOS"
  std::string browser;      // e.g. "Chrome 124", "Firefox 126"
};
DeviceInfo parse_user_agent(std::string_view ua);

}  // namespace kelvane::security
