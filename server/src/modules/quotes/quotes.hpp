#pragma once
// Quotes: numbered versions with their own status, items and texts; sending by e-mail
// with the PDF, and the hand-off of an accepted version to production as an order.
#include <cstdint>
#include <string>

#include "core/app.hpp"

namespace kelvane::quotes {

void install_routes(App& app);
void install_version_routes(App& app);
void install_send_routes(App& app);
void install_handoff_routes(App& app);
void install_pdf_routes(App& app);
void install_file_routes(App& app);
void seed_demo(App& app, db::Connection& conn, const DemoSeed& seed);

}  // namespace kelvane::quotes
