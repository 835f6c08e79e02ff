// GET companies/dashboard: the sections the caller may see, built for the selected company.
#include <algorithm>
#include <iostream>

#include "core/auth/auth.hpp"
#include "core/db/db.hpp"
#include "modules/dashboard/dashboard.hpp"

namespace kelvane::modules::dashboard {
namespace {

using http::ApiError;
using http::Context;
using http::Response;

// A section with an empty permission module is shown to every member; otherwise ctx.company must
// hold the module and action.
bool may_see(const Context& ctx, const Section& s) {
  return s.permission.module.empty() ||
         auth::has_permission(*ctx.company, s.permission.module, s.permission.action);
}

Response get_dashboard(Context& ctx) {
  const auto& raw = ctx.req.query_param("modules");
  // Oversized lists are rejected before they are split.
  if (raw.size() > 2000) throw ApiError::field("modules", "too-many-modules");
  const auto wanted = requested_keys(raw);
  json modules = json::object();
  for (const Section* s : registered_sections()) {
    // When keys are named, the other sections are skipped; an unknown key matches nothing and is
    // ignored.
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), s->key) == wanted.end())
      continue;
    if (!may_see(ctx, *s)) continue;
    // One failing section must not blank the whole page: it is logged and left out.
    try {
      modules[s->key] = s->build(ctx);
    } catch (const ApiError&) {
      // An ApiError from a section still fails the whole request; only other exceptions are logged
      // and skipped.
      throw;
    } catch (const std::exception& e) {
      std::cerr << "dashboard section " << s->key << " failed: " << e.what() << "\n";
    }
  }
  return Response::json({{"generated_at", db::iso_time(db::now())}, {"modules", modules}});
}

// Registered as the "dashboard" module with order 100, no migrations and no demo seed.
const ModuleRegistration registration{Module{
    .name = "dashboard",
    .order = 100,
    .migrations = {},
    .install =
        [](App& app) {
          // The guard requires the dashboard view permission before any section is built.
          app.router.get("companies/dashboard", http::guard::company("dashboard", "view"),
                         get_dashboard);
        },
    .seed_demo = nullptr,
}};

}  // namespace
}  // namespace kelvane::modules::dashboard
