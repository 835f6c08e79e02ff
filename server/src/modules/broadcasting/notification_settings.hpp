// Which events the server reports to a user by e-mail or push: the catalog of
// events with their defaults, and the rules of reading and changing a user's
// choices. Storage lives in routes.cpp; everything here is pure.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/http/message.hpp"

namespace kelvane::broadcasting {

struct NotificationEvent {
  std::string key;
  std::string label;
  std::string description;
  bool email_default;
  bool push_default;
  bool always_on;  // security notices: both channels on, cannot be switched off
};

struct NotificationGroup {
  std::string key;  // inventory, orders, sales, security, summaries, team
  std::string label;
  std::vector<NotificationEvent> events;
};

const std::vector<NotificationGroup>& notification_catalog();
const NotificationEvent* find_notification_event(const std::string& key);

struct ChannelChoice {
  bool email;
  bool push;
};
// What a user stored, by event key; events not stored take their defaults.
using StoredChoices = std::map<std::string, ChannelChoice>;

// The answer of GET and PUT: {"groups":[{key,label,events:[{key,label,description,
// email_enabled,push_enabled,always_on}]}]}.
json groups_json(const StoredChoices& stored);

// One requested change; a channel left out keeps its current value.
struct ChoiceChange {
  std::optional<bool> email;
  std::optional<bool> push;
};
// Reads {"settings": {event_key: {email, push}}}. Unknown keys and non-boolean
// values throw ApiError 422 with field errors (nothing is applied then).
std::map<std::string, ChoiceChange> parse_settings_update(const json& body);

// The choice after applying `change` to `current`; always-on events stay on.
ChannelChoice apply_change(const NotificationEvent& event, ChannelChoice current,
                           const ChoiceChange& change);

}  // namespace kelvane::broadcasting
