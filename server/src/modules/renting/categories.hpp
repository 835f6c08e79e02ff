#pragma once
// The company's machine categories ("Podnośniki", "Energia") with their colours.
#include <cstdint>
#include <optional>
#include <vector>

#include "core/app.hpp"
#include "core/http/context.hpp"

namespace kelvane::renting {

// `category_ids` of a write body; nullopt when absent.
std::optional<std::vector<std::int64_t>> read_category_ids(const json& body,
                                                           http::FieldErrors& errors);
// Makes the machine carry exactly `ids` (each of the caller's company, else 422
// `category-not-found`), inside the caller's transaction.
void set_categories(http::Context& ctx, std::int64_t equipment_id,
                    const std::vector<std::int64_t>& ids);
// [{id, name, color}] of a machine, by name.
json categories_json(db::Connection& conn, std::int64_t equipment_id);

void install_category_routes(App& app);

}  // namespace kelvane::renting
