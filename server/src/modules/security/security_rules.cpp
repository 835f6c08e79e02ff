/*
 * Text helpers for the security module that never touch the database: length, trimming and case
 * folding for form fields, validators that return a kebab-case error code or nullopt, address
 * masking, the emergency-code generator with its normaliser and hash, and a user-agent heuristic.
 * The generator, normalize_emergency_code and hash_emergency_code share one alphabet. Because of
 * that, every generated code normalises to the eight characters that get hashed, and the reset
 * flow later looks up that same hash. The validators build function-local static regexes on their
 * first call.
 */
#include "modules/security/security_rules.hpp"

#include "core/auth/auth.hpp"
#include "core/text/email.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <stdexcept>

namespace kelvane::security {

namespace {

// The generator draws from this alphabet and the normaliser rejects anything outside it, so both
// must change together.
constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";  // 31 symbols

bool contains(std::string_view hay, std::string_view needle) {
  return hay.find(needle) != std::string_view::npos;
}

// The text after `key` up to the first of `stops` (or the end).
std::string after(std::string_view hay, std::string_view key, std::string_view stops = " ;)") {
  // An absent key gives an empty string. For example, after("Windows NT 10.0; Win64", "Windows NT
  // ") stops at ';' and returns "10.0".
  auto pos = hay.find(key);
  if (pos == std::string_view::npos) return {};
  pos += key.size();
  auto end = hay.find_first_of(stops, pos);
  return std::string(
      hay.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
}

// "17.4.1" becomes "17". A version without a dot is returned unchanged.
std::string major(const std::string& version) {
  auto dot = version.find('.');
  return dot == std::string::npos ? version : version.substr(0, dot);
}

// iOS user agents write versions as "17_4". This turns them into "17.4" so major() can cut at the
// dot.
std::string underscores_to_dots(std::string v) {
  std::replace(v.begin(), v.end(), '_', '.');
  return v;
}

}  // namespace

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "é" is two
// bytes but counts as 1.
std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string trim(std::string_view s) {
  // Only space, tab, CR and LF are stripped. An input made only of those gives "".
  auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string to_lower_ascii(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which non-ASCII bytes are wherever char is signed.
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> email_error(const std::string& email) {
  if (email.empty()) return "email-is-required";
  // The limit is measured in code points, not bytes.
  if (utf8_length(email) > kEmailMaxLength) return "email-exceeds-maximum-length";
  if (!text::is_valid_email(email)) return "invalid-email-format";
  return std::nullopt;
}

std::string mask_email(std::string_view email) {
  auto at = email.find('@');
  // A missing "@" or an empty local part gives just "***", so nothing of the address is shown.
  if (at == std::string_view::npos || at == 0) return "***";
  std::string local(email.substr(0, at));
  std::string domain(email.substr(at));
  // Keep the first code point of the local part whole.
  std::size_t first = 1;
  while (first < local.size() && (static_cast<unsigned char>(local[first]) & 0xC0) == 0x80) ++first;
  return local.substr(0, first) + "***" + domain;
}

std::optional<std::string> phone_code_error(const std::string& code) {
  // One to four digits with no leading zero. "48" passes; "048" and "12345" fail.
  static const std::regex re(R"(^[1-9][0-9]{0,3}$)");
  if (!std::regex_match(code, re)) return "invalid-phone-code";
  return std::nullopt;
}

std::optional<std::string> phone_error(const std::string& phone) {
  if (phone.empty()) return "phone-is-required";
  if (utf8_length(phone) > kPhoneMaxLength) return "phone-exceeds-maximum-length";
  // The number must start and end with a digit, with digits, blanks, dots or dashes between. "12"
  // fits the pattern but has only two digits, so the digit count rejects it.
  static const std::regex re(R"(^[0-9][0-9 .\-]*[0-9]$)");
  if (!std::regex_match(phone, re) || phone_digits(phone).size() < 3) return "invalid-phone";
  return std::nullopt;
}

std::string phone_digits(std::string_view phone) {
  std::string out;
  for (char c : phone)
    if (c >= '0' && c <= '9') out.push_back(c);
  return out;
}

std::string generate_emergency_code() {
  // randombytes_uniform needs libsodium initialised. sodium_init may be called again after it has
  // already succeeded.
  if (sodium_init() < 0) throw std::runtime_error("libsodium unavailable");
  std::string code;
  // Eight symbols, with a dash pushed before the fifth, giving nine characters in the form
  // "XXXX-XXXX".
  for (int i = 0; i < 8; ++i) {
    if (i == 4) code.push_back('-');
    // randombytes_uniform returns an unbiased index below the alphabet size of 31.
    code.push_back(
        kCodeAlphabet[randombytes_uniform(static_cast<std::uint32_t>(kCodeAlphabet.size()))]);
  }
  return code;
}

std::optional<std::string> normalize_emergency_code(std::string_view input) {
  std::string out;
  for (char c : input) {
    // Dashes, spaces and tabs are skipped wherever they appear, so "abcd efgh" and "ABCD-EFGH"
    // normalise alike.
    if (c == '-' || c == ' ' || c == '\t') continue;
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (kCodeAlphabet.find(u) == std::string_view::npos) return std::nullopt;
    out.push_back(u);
    // Returning on the ninth kept character stops long input from being copied in full.
    if (out.size() > 8) return std::nullopt;
  }
  if (out.size() != 8) return std::nullopt;
  return out;
}

std::string hash_emergency_code(std::int64_t user_id, std::string_view normalized) {
  // The hashed text is the user id, a colon and the code. For example, user 42 with "ABCD2345"
  // hashes "42:ABCD2345".
  return auth::sha256_hex(std::to_string(user_id) + ":" + std::string(normalized));
}

DeviceInfo parse_user_agent(std::string_view ua) {
  DeviceInfo d;
  if (ua.empty()) return d;
  std::string lower = to_lower_ascii(ua);

  // Robot markers are matched on the lower-cased text and only set device_type. The branches below
  // fill name and platform but keep a type that is already set. "node" matches those four letters
  // anywhere in the string.
  if (contains(lower, "bot") || contains(lower, "crawler") || contains(lower, "spider") ||
      contains(lower, "curl/") || contains(lower, "wget/") || contains(lower, "python-") ||
      contains(lower, "headlesschrome") || contains(lower, "node") || contains(lower, "okhttp")) {
    d.device_type = "robot";
  }

  // Platform and device.
  if (contains(ua, "iPad")) {
    d.device_name = "iPad";
    d.platform = "iPadOS";
    if (d.device_type.empty()) d.device_type = "tablet";
  } else if (contains(ua, "iPhone")) {
    d.device_name = "iPhone";
    auto v = underscores_to_dots(after(ua, "iPhone OS "));
    d.platform = v.empty() ? "iOS" : "iOS " + major(v);
    if (d.device_type.empty()) d.device_type = "phone";
  } else if (contains(ua, "Android")) {
    // For example, "Android 14; Pixel" gives the platform "Android 14".
    auto v = after(ua, "Android ", " ;)");
    d.platform = v.empty() ? "Android" : "Android " + major(v);
    // An Android agent without "Mobile" is classed as a tablet.
    bool mobile = contains(ua, "Mobile");
    if (d.device_type.empty()) d.device_type = mobile ? "phone" : "tablet";
    d.device_name = mobile ? "Android phone" : "Android tablet";
  } else if (contains(ua, "Windows NT")) {
    auto v = after(ua, "Windows NT ");
    // Only NT 10.0, 6.3 and 6.1 get a named release. Any other value gives plain "Windows".
    d.platform = (v == "10.0")
                     ? "Windows 10"
                     : (v == "6.3" ? "Windows 8.1" : (v == "6.1" ? "Windows 7" : "Windows"));
    d.device_name = "Windows PC";
    if (d.device_type.empty()) d.device_type = "desktop";
  } else if (contains(ua, "Macintosh") || contains(ua, "Mac OS X")) {
    d.platform = "macOS";
    d.device_name = "Mac";
    if (d.device_type.empty()) d.device_type = "desktop";
  } else if (contains(ua, "CrOS")) {
    d.platform = "ChromeOS";
    d.device_name = "Chromebook";
    if (d.device_type.empty()) d.device_type = "desktop";
  } else if (contains(ua, "Linux") || contains(ua, "X11")) {
    d.platform = "Linux";
    d.device_name = "Linux PC";
    if (d.device_type.empty()) d.device_type = "desktop";
  }

  // Browser; order matters because most engines name the others too.
  auto browser = [&](std::string_view key, std::string_view name) {
    auto v = after(ua, key);
    d.browser = v.empty() ? std::string(name) : std::string(name) + " " + major(v);
  };
  // Edge and Opera agents also contain "Chrome/" and "Safari/", and Chrome agents contain
  // "Safari/", so the specific names are tested first. Safari is recognised only when "Version/"
  // is present.
  if (contains(ua, "Edg/"))
    browser("Edg/", "Edge");
  else if (contains(ua, "OPR/"))
    browser("OPR/", "Opera");
  else if (contains(ua, "Firefox/"))
    browser("Firefox/", "Firefox");
  else if (contains(ua, "HeadlessChrome/"))
    browser("HeadlessChrome/", "Chrome Headless");
  else if (contains(ua, "Chrome/"))
    browser("Chrome/", "Chrome");
  else if (contains(ua, "Safari/") && contains(ua, "Version/"))
    browser("Version/", "Safari");
  else if (contains(ua, "AppleWebKit/"))
    d.browser = "WebKit";
  else if (contains(lower, "curl/"))
    browser("curl/", "curl");
  else if (contains(lower, "node"))
    d.browser = "Node.js";
  // Fields left empty mean unknown. session_json sends them as null.
  return d;
}

}  // namespace kelvane::security
