/*
 * Shared helpers of the stages routes: after a flow change it sends a live event on the company's
 * production channel, it reads boolean fields, and it installs both route groups.
 */
#include "routes.hpp"

#include "core/live/hub.hpp"
#include "core/live/publisher.hpp"

namespace kelvane::stages {

void publish_flow_change(http::Context& ctx, const std::string& action) {
  // order_id is null because a flow change concerns the whole flow, not one order.
  live::publish(ctx.app.hub, live::channels::company_production(ctx.company_id()),
                live::events::production_updated, {{"action", action}, {"order_id", nullptr}});
}

bool read_flag(const json& body, const char* field, bool fallback, http::FieldErrors& e) {
  return http::get_bool(body, field, fallback, e);
}

void install_routes(App& app) {
  install_definition_routes(app);
  install_preset_routes(app);
}

}  // namespace kelvane::stages
