#pragma once
// Company register and address suggestions behind one adapter. The provider is a
// setting (KELVANE_REGISTRY_PROVIDER); "local" (the default) answers from the
// dataset shipped in server/data so that the forms work offline.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tax_numbers.hpp"

namespace kelvane::registry {

struct RegistryCompany {
  std::string name;
  std::string vat_id;
  std::string regon_id;
  std::string address;
  std::string postal_code;
  std::string city;
  std::string country;
  std::optional<std::string> activity_end_date;
};

struct AddressSuggestion {
  std::string display;  // one line: street and number, postal code and town
  std::string address;  // street and house number (empty for a bare town)
  std::string city;
  std::string zip_code;
  std::string country_code;
};

struct AddressQuery {
  std::string text;
  std::string country;   // ISO 3166 alpha-2, may be empty
  std::string language;  // base language, may be empty
  std::size_t limit = 8;
};

class LookupProvider {
 public:
  virtual ~LookupProvider() = default;
  // The number has passed its checksum. nullopt means "not in the register".
  // Throws std::runtime_error when the register cannot be asked.
  virtual std::optional<RegistryCompany> find_company(const ClassifiedNumber& number) = 0;
  virtual std::vector<AddressSuggestion> suggest_addresses(const AddressQuery& query) = 0;
};

// Answers from the dataset compiled in from server/data.
class LocalLookupProvider final : public LookupProvider {
 public:
  LocalLookupProvider();
  std::optional<RegistryCompany> find_company(const ClassifiedNumber& number) override;
  std::vector<AddressSuggestion> suggest_addresses(const AddressQuery& query) override;

 private:
  struct Street {
    std::string street, city, zip, country;
    std::string folded_street, folded_city;
  };
  std::vector<RegistryCompany> companies_;
  std::vector<Street> streets_;
};

// Provider chosen by the KELVANE_REGISTRY_PROVIDER setting; built once.
LookupProvider& lookup_provider();

}  // namespace kelvane::registry
