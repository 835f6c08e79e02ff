#pragma once
// Pieces shared by the order route files.
#include <cstdint>
#include <string>

#include "core/http/context.hpp"
#include "orders.hpp"

namespace kelvane::orders {

// ".production.updated" on the company's and the order's channel; call after commit.
void publish_order_event(http::Context& ctx, std::int64_t order_id, const std::string& action,
                         const std::string& title);

void install_file_routes(App& app);
void install_pdf_routes(App& app);

}  // namespace kelvane::orders
