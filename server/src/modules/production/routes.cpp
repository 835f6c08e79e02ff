// Installs the production routes; with KELVANE_TEST_HOOKS=1 also a hook that fixes the
// tracking clock, so tests can walk a stage through pauses and past midnight.
#include <cstdlib>
#include <string_view>

#include "core/http/validate.hpp"
#include "production.hpp"

namespace kelvane::production {
namespace {

bool test_hooks() {
  const char* v = std::getenv("KELVANE_TEST_HOOKS");
  return v && std::string_view(v) == "1";
}

http::Response set_test_clock(http::Context& ctx) {
  const auto body = ctx.body();
  http::FieldErrors e;
  const auto at = http::get_int(body, "now", e);
  e.throw_if_any();
  set_clock(at);
  return http::Response::json({{"now", db::iso_time(clock_now())}});
}

}  // namespace

void install_routes(App& app) {
  install_board_routes(app);
  install_dashboard_routes(app);
  install_tracking_routes(app);
  if (test_hooks())
    app.router.post("test-hooks/production/clock", http::guard::signed_in(), set_test_clock);
}

}  // namespace kelvane::production
