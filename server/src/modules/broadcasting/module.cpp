// Live-event channel authorisation, the user's notification settings, and
// who may join which company and user channel.
#include "core/app.hpp"
#include "modules/broadcasting/routes.hpp"

namespace kelvane::broadcasting {
namespace {

const char* kNotificationSettingsV1 = R"SQL(
CREATE TABLE notification_settings (
  user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  event_key TEXT NOT NULL,
  email_enabled INTEGER NOT NULL CHECK (email_enabled IN (0, 1)),
  push_enabled INTEGER NOT NULL CHECK (push_enabled IN (0, 1)),
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, event_key)
) WITHOUT ROWID;
)SQL";

const ModuleRegistration registration{Module{
    .name = "broadcasting",
    .order = 10,
    .migrations = {{1, kNotificationSettingsV1}},
    .install =
        [](App& app) {
          register_channel_rules();
          install_routes(app);
        },
}};

}  // namespace
}  // namespace kelvane::broadcasting
