#include "lookup.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>

namespace kelvane::registry {
namespace {

constexpr const char* kCompaniesJson =
#include "../../../data/registry_companies.inc"
    ;

constexpr const char* kAddressesJson =
#include "../../../data/addresses_pl.inc"
    ;

std::string str_or_empty(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

// Splits folded text into words of letters and digits.
std::vector<std::string> words_of(std::string_view folded) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : folded) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      cur.push_back(c);
    } else if (!cur.empty()) {
      out.push_back(std::move(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

bool has_digit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

bool word_prefix_match(const std::vector<std::string>& words, std::string_view token) {
  for (const auto& w : words)
    if (w.starts_with(token)) return true;
  return false;
}

}  // namespace

std::string fold_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      continue;
    }
    if (i + 1 < s.size()) {
      const unsigned cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
      char folded = 0;
      switch (cp) {
        case 0x104:
        case 0x105:
          folded = 'a';
          break;  // ą
        case 0x106:
        case 0x107:
          folded = 'c';
          break;  // ć
        case 0x118:
        case 0x119:
          folded = 'e';
          break;  // ę
        case 0x141:
        case 0x142:
          folded = 'l';
          break;  // ł
        case 0x143:
        case 0x144:
          folded = 'n';
          break;  // ń
        case 0xD3:
        case 0xF3:
          folded = 'o';
          break;  // ó
        case 0x15A:
        case 0x15B:
          folded = 's';
          break;  // ś
        case 0x179:
        case 0x17A:
        case 0x17B:
        case 0x17C:
          folded = 'z';
          break;  // ź ż
        default:
          break;
      }
      if (folded != 0 && (c & 0xE0u) == 0xC0u) {
        out.push_back(folded);
        ++i;
        continue;
      }
    }
    out.push_back(' ');  // other non-ASCII bytes separate words
  }
  return out;
}

LocalLookupProvider::LocalLookupProvider() {
  for (const auto& j : nlohmann::json::parse(kCompaniesJson)) {
    RegistryCompany c{str_or_empty(j, "name"),        str_or_empty(j, "vat_id"),
                      str_or_empty(j, "regon_id"),    str_or_empty(j, "address"),
                      str_or_empty(j, "postal_code"), str_or_empty(j, "city"),
                      str_or_empty(j, "country"),     std::nullopt};
    if (auto end = str_or_empty(j, "activity_end_date"); !end.empty()) c.activity_end_date = end;
    companies_.push_back(std::move(c));
  }
  for (const auto& j : nlohmann::json::parse(kAddressesJson)) {
    Street s{str_or_empty(j, "street"),
             str_or_empty(j, "city"),
             str_or_empty(j, "zip_code"),
             str_or_empty(j, "country_code"),
             {},
             {}};
    s.folded_street = fold_text(s.street);
    s.folded_city = fold_text(s.city);
    streets_.push_back(std::move(s));
  }
}

std::optional<RegistryCompany> LocalLookupProvider::find_company(const ClassifiedNumber& number) {
  for (const auto& c : companies_) {
    const std::string& key = number.kind == NumberKind::nip ? c.vat_id : c.regon_id;
    if (key == number.digits) return c;
    // A 14-digit REGON of a local unit starts with its company's 9-digit REGON.
    if (number.kind == NumberKind::regon && number.digits.size() == 14 &&
        number.digits.starts_with(c.regon_id))
      return c;
  }
  return std::nullopt;
}

std::vector<AddressSuggestion> LocalLookupProvider::suggest_addresses(const AddressQuery& query) {
  std::vector<AddressSuggestion> out;
  if (!query.country.empty() && fold_text(query.country) != "pl") return out;
  const auto tokens = words_of(fold_text(query.text));
  std::string house;
  std::vector<std::string> name_tokens;
  for (const auto& t : tokens) {
    if (has_digit(t) && house.empty() && !name_tokens.empty()) {
      // "3 maja" names a street; a number after a word is the house number.
      house = t;
    } else if (t != "ul" && t != "al" && t != "pl" && t != "os") {
      name_tokens.push_back(t);
    }
  }
  if (name_tokens.empty()) return out;
  for (const auto& s : streets_) {
    auto street_words = words_of(s.folded_street);
    auto city_words = words_of(s.folded_city);
    bool all = true;
    for (const auto& t : name_tokens) {
      if (!word_prefix_match(street_words, t) && !word_prefix_match(city_words, t)) {
        all = false;
        break;
      }
    }
    if (!all) continue;
    AddressSuggestion a;
    if (!s.street.empty()) a.address = house.empty() ? s.street : s.street + " " + house;
    a.city = s.city;
    a.zip_code = s.zip;
    a.country_code = s.country;
    a.display = (a.address.empty() ? "" : a.address + ", ") + s.zip + " " + s.city;
    out.push_back(std::move(a));
    if (out.size() >= query.limit) break;
  }
  return out;
}

LookupProvider& lookup_provider() {
  static std::unique_ptr<LookupProvider> provider = [] {
    const char* name = std::getenv("KELVANE_REGISTRY_PROVIDER");
    std::string_view chosen = name ? name : "";
    if (!chosen.empty() && chosen != "local")
      std::cerr << "kelvane-server: registry provider \"" << chosen
                << "\" is not available in this build; using the local dataset\n";
    return std::unique_ptr<LookupProvider>(std::make_unique<LocalLookupProvider>());
  }();
  return *provider;
}

}  // namespace kelvane::registry
