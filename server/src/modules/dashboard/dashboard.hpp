#pragma once
// The landing page's figures. Each module contributes its own sections (one per
// client widget) by declaring a static SectionRegistration in its own folder; GET
// companies/dashboard answers the sections the caller's role may see.
#include <functional>
#include <string>
#include <vector>

#include "core/app.hpp"
#include "core/http/context.hpp"

namespace kelvane::modules::dashboard {

struct Section {
  std::string key;                  // the widget's key in `modules`, e.g. "customers_overview"
  auth::PermissionPair permission;  // the caller must hold it; an empty module: every member
  // The section's figures, for ctx.company_id() only.
  std::function<json(http::Context& ctx)> build;
};

struct SectionRegistration {
  explicit SectionRegistration(Section section);
};

// Every registered section, sorted by key.
std::vector<const Section*> registered_sections();

// The keys of `?modules=a,b` (trimmed, blanks and repeats dropped); empty means all.
std::vector<std::string> requested_keys(const std::string& query);

}  // namespace kelvane::modules::dashboard
