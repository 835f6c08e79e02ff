// Who may join which private channel. Each kind of channel has one resolver,
// registered by the module that owns the subject (companies, orders, boards,
// conversations); a kind without a resolver is refused.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <string_view>

#include "core/live/protocol.hpp"

namespace kelvane::live {

class ChannelAccess {
 public:
  // Answers whether `user_id` may read the channel of subject `subject_id`.
  // Called from request threads; must be thread-safe and must not throw for
  // an unknown subject (answer false).
  using Resolver = std::function<bool(std::int64_t user_id, std::int64_t subject_id)>;

  void set_resolver(ChannelKind kind, Resolver resolver);
  bool has_resolver(ChannelKind kind) const;

  // False for names outside the catalog, kinds without a resolver, and
  // resolvers that answer no or throw.
  bool may_join(std::int64_t user_id, std::string_view wire_name) const;

 private:
  mutable std::shared_mutex mutex_;
  std::array<Resolver, kChannelKindCount> resolvers_{};
};

}  // namespace kelvane::live
