/*
 * Loads two JSON datasets compiled into the binary, register companies and streets, and answers
 * company lookups and address suggestions from them by scanning them in order. The constructor
 * parses both once and stores a folded copy of each street and town name, so a query only has to
 * fold its own text. find_company compares the classified number with each company's VAT or REGON
 * id. suggest_addresses splits the query into words, sets one house number aside, and keeps the
 * streets whose street or town words begin with every remaining word. lookup_provider builds one
 * provider on first use and returns that same object afterwards.
 */
#include "lookup.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "core/text/fold.hpp"

namespace kelvane::registry {
namespace {

constexpr const char* kCompaniesJson =
#include "../../../data/registry_companies.inc"
    ;

constexpr const char* kAddressesJson =
#include "../../../data/addresses_pl.inc"
    ;

// A missing key or a non-string value gives an empty string, so a sparse record loads with blank
// fields instead of throwing.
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

LocalLookupProvider::LocalLookupProvider() {
  // A malformed dataset makes parse throw here, and lookup_provider runs this at start, not on the
  // first request.
  for (const auto& j : nlohmann::json::parse(kCompaniesJson)) {
    RegistryCompany c{str_or_empty(j, "name"),        str_or_empty(j, "vat_id"),
                      str_or_empty(j, "regon_id"),    str_or_empty(j, "address"),
                      str_or_empty(j, "postal_code"), str_or_empty(j, "city"),
                      str_or_empty(j, "country"),     std::nullopt};
    // An end date that is absent or empty stays nullopt.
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
    s.folded_street = text::fold_text(s.street);
    s.folded_city = text::fold_text(s.city);
    streets_.push_back(std::move(s));
  }
}

std::optional<RegistryCompany> LocalLookupProvider::find_company(const ClassifiedNumber& number) {
  for (const auto& c : companies_) {
    // The first match in dataset order wins. For a 14-digit REGON, the exact comparison against
    // the stored id is tried before the prefix rule below.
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
  // The dataset is Polish only, so any other country gives an empty list. An empty country applies
  // no filter.
  if (!query.country.empty() && text::fold_text(query.country) != "pl") return out;
  const auto tokens = words_of(text::fold_text(query.text));
  std::string house;
  std::vector<std::string> name_tokens;
  for (const auto& t : tokens) {
    // For "3 maja 10", "3" comes before any name word and is kept as part of the name, "maja" is a
    // name word, and "10" becomes the house number. Only the first such number is set aside; later
    // words with digits stay name words. The abbreviations ul, al, pl and os are dropped.
    if (has_digit(t) && house.empty() && !name_tokens.empty()) {
      // "3 maja" names a street; a number after a word is the house number.
      house = t;
    } else if (t != "ul" && t != "al" && t != "pl" && t != "os") {
      name_tokens.push_back(t);
    }
  }
  // A query made only of abbreviations has nothing left to match and gives an empty list.
  if (name_tokens.empty()) return out;
  for (const auto& s : streets_) {
    // Each name word may match either the street or the town, and both word lists are rebuilt for
    // every street on every query.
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
    // A record without a street is a bare town: address stays empty and display starts with the
    // postal code.
    if (!s.street.empty()) a.address = house.empty() ? s.street : s.street + " " + house;
    a.city = s.city;
    a.zip_code = s.zip;
    a.country_code = s.country;
    a.display = (a.address.empty() ? "" : a.address + ", ") + s.zip + " " + s.city;
    out.push_back(std::move(a));
    // Results come in dataset order with no ranking, and the scan stops once the limit is reached.
    if (out.size() >= query.limit) break;
  }
  return out;
}

LookupProvider& lookup_provider() {
  // The function-local static is initialised once, and C++ makes that initialisation thread-safe.
  // A setting other than empty or "local" is only logged, and the local provider is built anyway.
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
