// Company register lookup and address suggestions for the company forms.
#include <stdexcept>

#include "core/app.hpp"
#include "core/http/list_query.hpp"
#include "lookup.hpp"

namespace kelvane::registry {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

// Empty ids are sent as JSON null instead of "", and a missing end date is also null.
json company_json(const RegistryCompany& c) {
  return {{"name", c.name},
          {"vat_id", c.vat_id.empty() ? json(nullptr) : json(c.vat_id)},
          {"regon_id", c.regon_id.empty() ? json(nullptr) : json(c.regon_id)},
          {"address", c.address},
          {"postal_code", c.postal_code},
          {"city", c.city},
          {"country", c.country},
          {"activity_end_date", c.activity_end_date ? json(*c.activity_end_date) : json(nullptr)}};
}

Response company(Context& ctx) {
  // When both parameters are present, nip is used; otherwise regon is read.
  const bool by_nip = ctx.req.has_query("nip");
  const std::string raw = ctx.req.query_param(by_nip ? "nip" : "regon");
  if (raw.empty()) throw ApiError::field(by_nip ? "nip" : "regon", "registry-number-required");
  // Only checked digits go on to the provider.
  const std::string digits = digits_only(raw);
  const bool valid = by_nip ? is_valid_nip(digits) : is_valid_regon(digits);
  // Any separator makes the input invalid: "123-456-32-18" keeps 10 digits against 13 characters
  // and is refused, so only plain digit strings reach the provider.
  if (!valid || digits.size() != raw.size())
    throw ApiError::field(by_nip ? "nip" : "regon", "registry-number-invalid-checksum");
  std::optional<RegistryCompany> found;
  try {
    found = lookup_provider().find_company({by_nip ? NumberKind::nip : NumberKind::regon, digits});
  } catch (const std::runtime_error&) {
    throw ApiError(503, "registry-unavailable");
  }
  if (!found) throw ApiError::not_found("registry-company-not-found");
  return Response::json(company_json(*found));
}

Response autocomplete(Context& ctx) {
  AddressQuery q;
  q.text = http::search_param(ctx.req, "query", 1000);
  q.country = http::search_param(ctx.req, "country", 100);
  q.language = http::search_param(ctx.req, "language", 100);
  json out = json::array();
  // A query that is too short or too long answers an empty list, not an error. Both sizes are
  // counted in bytes.
  if (q.text.size() < 3 || q.text.size() > 200) return Response::json(out);
  std::vector<AddressSuggestion> rows;
  try {
    rows = lookup_provider().suggest_addresses(q);
  } catch (const std::runtime_error&) {
    throw ApiError(503, "address-service-unavailable");
  }
  for (const auto& a : rows) {
    json j = {{"display", a.display},
              {"city", a.city},
              {"zip_code", a.zip_code},
              {"country_code", a.country_code}};
    // The address key is left out for a bare town.
    if (!a.address.empty()) j["address"] = a.address;
    out.push_back(std::move(j));
  }
  return Response::json(out);
}

// Both routes need only a signed-in user; no company is required.
const ModuleRegistration registration{Module{
    .name = "registry",
    .order = 100,
    .install =
        [](App& app) {
          lookup_provider();  // parse the dataset at start, not on the first request
          app.router.get("registry/company", http::guard::signed_in(), company);
          app.router.get("address/autocomplete", http::guard::signed_in(), autocomplete);
        },
}};

}  // namespace
}  // namespace kelvane::registry
