// Answers one request of the private scheme from the asset table.
#pragma once
#include <string_view>

#include "assets/table.hpp"
#include "shell/platform.hpp"

namespace kelvane::assets {
shell::SchemeResponse serve(const Table& table, std::string_view method, std::string_view path);
}
