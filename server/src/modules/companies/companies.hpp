#pragma once
// The company record as the companies list answers it, shared with the modules that
// create or change a company and answer the same record.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "core/db/db.hpp"

namespace kelvane::companies {

// Columns of `company_record`, selected from `companies c` joined to the caller's
// `memberships m`.
inline constexpr const char* kCompanyColumns =
    "c.id, c.slug, c.name, c.login_code, c.street, c.number, c.postal_code, c.city, c.state, "
    "c.country, c.vat_country_code, c.vat_id, m.is_owner";

// Reads the current row of a statement that selected `kCompanyColumns`.
nlohmann::json company_record(db::Stmt& st);

}  // namespace kelvane::companies
