/*
 * Keeps the dashboard sections that other files' static objects register, and parses the `modules`
 * query. Registrations append to a deque held in a function-local static, so it exists before any
 * registration runs, and push_back never moves existing elements, which keeps the pointers from
 * registered_sections valid.
 */
#include <algorithm>
#include <deque>

#include "core/http/validate.hpp"
#include "modules/dashboard/dashboard.hpp"

namespace kelvane::modules::dashboard {
namespace {

// A function-local static: registrations run from other files' static objects.
std::deque<Section>& sections() {
  static std::deque<Section> all;
  return all;
}

}  // namespace

SectionRegistration::SectionRegistration(Section section) {
  sections().push_back(std::move(section));
}

std::vector<const Section*> registered_sections() {
  std::vector<const Section*> out;
  for (const auto& s : sections()) out.push_back(&s);
  // Sorted on every call, so the registration order across files never shows in the answer.
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->key < b->key; });
  return out;
}

std::vector<std::string> requested_keys(const std::string& query) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  // The `<=` also reads the piece after a trailing comma, so "a," gives "a" plus a dropped blank,
  // and an empty query gives no keys.
  while (start <= query.size()) {
    auto comma = query.find(',', start);
    if (comma == std::string::npos) comma = query.size();
    auto key = http::trim(query.substr(start, comma - start));
    if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    start = comma + 1;
  }
  return keys;
}

}  // namespace kelvane::modules::dashboard
