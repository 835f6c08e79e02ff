/*
 * Keeps one join check per private channel kind behind a reader-writer lock. It also passes hub
 * updates that follow a loss of access on to the hub, when there is one.
 */
#include "core/live/channel_access.hpp"

#include <mutex>

#include "core/live/hub.hpp"

namespace kelvane::live {

void ChannelAccess::set_resolver(ChannelKind kind, Resolver resolver) {
  std::unique_lock lock(mutex_);
  resolvers_[static_cast<std::size_t>(kind)] = std::move(resolver);
}

bool ChannelAccess::has_resolver(ChannelKind kind) const {
  std::shared_lock lock(mutex_);
  return static_cast<bool>(resolvers_[static_cast<std::size_t>(kind)]);
}

bool ChannelAccess::may_join(db::Connection& db, std::int64_t user_id,
                             std::string_view wire_name) const {
  auto ref = parse_private_channel(wire_name);
  if (!ref || user_id <= 0) return false;
  Resolver resolver;
  {
    std::shared_lock lock(mutex_);
    // The resolver is copied under the shared lock and run after the lock is released, so a
    // database query never blocks set_resolver. Any exception it throws counts as a refusal.
    resolver = resolvers_[static_cast<std::size_t>(ref->kind)];
  }
  if (!resolver) return false;
  try {
    return resolver(db, user_id, ref->id);
  } catch (...) {
    return false;
  }
}

ChannelAccess& channel_access() {
  static ChannelAccess registry;
  return registry;
}

void end_session_subscriptions(Hub* hub, const std::vector<std::int64_t>& session_ids) {
  if (hub) hub->end_sessions(session_ids);
}

void recheck_subscriptions(Hub* hub, db::Connection& db, std::int64_t user_id) {
  if (!hub) return;
  hub->recheck_user(user_id, [&](std::string_view channel) {
    return channel_access().may_join(db, user_id, channel);
  });
}

}  // namespace kelvane::live
