#pragma once
// Route groups of the stages module, and the helpers they share.
#include <string>

#include "core/http/validate.hpp"
#include "stage_store.hpp"

namespace kelvane::stages {

void install_definition_routes(App& app);
void install_preset_routes(App& app);

// Production screens reload on these (after commit).
void publish_flow_change(http::Context& ctx, const std::string& action);

// A boolean field or `fallback`; another type is a field error.
bool read_flag(const json& body, const char* field, bool fallback, http::FieldErrors& e);

}  // namespace kelvane::stages
