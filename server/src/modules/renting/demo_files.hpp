#pragma once
// Demo photos and documents of machines, written like uploaded files.
#include <cstdint>
#include <string>

#include "core/app.hpp"

namespace kelvane::renting {

// A drawn 800 × 600 PNG "photo" of a machine in its category's colour (#rrggbb).
void add_demo_photo(const App& app, db::Connection& conn, const DemoSeed& seed,
                    std::int64_t equipment_id, const std::string& name, const std::string& colour,
                    int variant, const std::string& collection = "images");
// A one-page PDF operating manual of a machine.
void add_demo_manual(const App& app, db::Connection& conn, const DemoSeed& seed,
                     std::int64_t equipment_id, const std::string& name);

}  // namespace kelvane::renting
