/*
 * Validates and normalises the values the settings routes accept; each function turns raw client
 * input into a stored form or a rejection. Language and currency codes are case-folded and matched
 * against fixed tables. Time zones pass either by the offered list or by a shape check followed by
 * a lookup in the system zone database. The advance percent is read from JSON into a value or an
 * error code. The only state is constant tables and regexes compiled once on first use.
 */
#include "modules/settings/settings_rules.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <regex>

namespace kelvane::settings {

namespace {

// These six codes must match the keys of kLocaleOf in routes.cpp, which maps a normalised code
// with at().
constexpr std::array<std::string_view, 6> kLanguages = {"en", "pl", "de", "fr", "it", "nl"};

// Active ISO 4217 codes.
constexpr std::string_view kCurrencies =
    "AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BRL BSD BTN BWP "
    "BYN BZD CAD CDF CHF CLP CNY COP CRC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR FJD FKP GBP "
    "GEL GHS GIP GMD GNF GTQ GYD HKD HNL HTG HUF IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR "
    "KMF KPW KRW KWD KYD KZT LAK LBP LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP MRU MUR MVR MWK "
    "MXN MYR MZN NAD NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR "
    "SBD SCR SDG SEK SGD SHP SLE SOS SRD SSP STN SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH "
    "UGX USD UYU UZS VES VND VUV WST XAF XCD XOF XPF YER ZAR ZMW ZWL";

constexpr std::array<std::string_view, 20> kOfferedZones = {
    "Europe/Warsaw",   "Europe/Berlin",  "Europe/Amsterdam", "Europe/Brussels", "Europe/Paris",
    "Europe/Rome",     "Europe/Madrid",  "Europe/Vienna",    "Europe/Prague",   "Europe/Bratislava",
    "Europe/Budapest", "Europe/Vilnius", "Europe/Riga",      "Europe/Tallinn",  "Europe/Bucharest",
    "Europe/Kiev",     "Europe/London",  "Europe/Dublin",    "Europe/Lisbon",   "UTC"};

}  // namespace

bool is_supported_language(std::string_view code) {
  return std::find(kLanguages.begin(), kLanguages.end(), code) != kLanguages.end();
}

// Lower-cases everything up to the first '-' or '_'. Examples: 'DE' gives de; 'de_AT' gives de;
// 'deu' has three letters and is refused; 'de-' has nothing after the separator and is refused.
std::optional<std::string> normalize_language(std::string_view input) {
  std::string lang;
  for (char c : input) {
    if (c == '-' || c == '_') break;
    lang.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  if (lang.size() != 2 || !is_supported_language(lang)) return std::nullopt;
  // What follows the language part must look like a region ("de-DE", "pt_BR").
  if (lang.size() < input.size()) {
    // The separator sits at index 2, so the region starts at index 3.
    std::string rest(input.substr(3));
    static const std::regex region(R"(^[A-Za-z]{2}$)");
    if (input.size() < 4 || !std::regex_match(rest, region)) return std::nullopt;
  }
  return lang;
}

std::optional<std::string> normalize_currency(std::string_view input) {
  if (input.size() != 3) return std::nullopt;
  std::string code;
  for (char c : input) {
    if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
    code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  // Codes sit every four characters, three letters and a space: pos 0 is AED, pos 4 is AFN, and so
  // on. Example: 'pln' is upper-cased to PLN, found, and returned.
  for (std::size_t pos = 0; pos + 3 <= kCurrencies.size(); pos += 4) {
    if (kCurrencies.substr(pos, 3) == code) return code;
  }
  return std::nullopt;
}

bool is_valid_theme(std::string_view theme) {
  return theme == "light" || theme == "dark" || theme == "system";
}

bool is_valid_timezone(std::string_view zone) {
  if (std::find(kOfferedZones.begin(), kOfferedZones.end(), zone) != kOfferedZones.end())
    return true;
  // Area/Location[/Sub]; no dots, so nothing can climb out of the zone folder.
  static const std::regex shape(R"(^[A-Z][A-Za-z_]+(/[A-Z][A-Za-z0-9_+\-]+){1,2}$)");
  // The 64-character cap and the shape test both come before any file lookup.
  if (zone.size() > 64 || !std::regex_match(zone.begin(), zone.end(), shape)) return false;
  std::error_code ec;
  // The error_code overload answers false instead of throwing when the path is missing or cannot
  // be read.
  return std::filesystem::is_regular_file(
      std::filesystem::path("/usr/share/zoneinfo") / std::string(zone), ec);
}

AdvanceResult parse_advance_percent(const nlohmann::json& value) {
  AdvanceResult r;
  if (value.is_null()) return r;
  std::optional<long long> n;
  if (value.is_number_integer()) {
    n = value.get<long long>();
  } else if (value.is_number_float()) {
    double d = value.get<double>();
    // A float counts only when it is finite and whole, and the 1e9 bound keeps the cast to long
    // long in range. So 30.0 gives 30, and 30.5 is invalid.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 1e9) n = static_cast<long long>(d);
  }
  // Example: 0, 101 and strings all give invalid-advance-percent. Null returned earlier with
  // neither a value nor an error, which clears the threshold.
  if (!n || *n < 1 || *n > 100) {
    r.error = "invalid-advance-percent";
    return r;
  }
  r.value = static_cast<int>(*n);
  return r;
}

}  // namespace kelvane::settings
