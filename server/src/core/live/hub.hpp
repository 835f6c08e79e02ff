// The live-event hub: connections, their channel subscriptions, the protocol
// messages clients send, and fan-out of published events. Transport-free: a
// websocket session implements Connection and feeds text frames in.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/live/protocol.hpp"
#include "core/live/publisher.hpp"

namespace kelvane::live {

// One serialised frame, shared by every connection it is sent to.
using Frame = std::shared_ptr<const std::string>;

class Connection;

// Connections that share one delivery queue (in the websocket transport: one
// strand, served by one thread at a time). The hub hands each event to a lane
// once, with all of the lane's subscribers, instead of once per connection.
class Lane {
 public:
  virtual ~Lane() = default;
  // Queues `frame` to every target, in the order given; never blocks and may be
  // called from any thread. Events handed over by one thread keep their order.
  virtual void deliver(Frame frame, std::vector<std::shared_ptr<Connection>> targets) = 0;
};

class Connection {
 public:
  virtual ~Connection() = default;
  // Queues a text frame; never blocks and may be called from any thread.
  virtual void send(Frame frame) = 0;
  // The lane that delivers this connection's events, or none (events go through send()).
  // Fixed for the connection's life.
  virtual Lane* lane() const { return nullptr; }
  // Sends the close code (after the frames already queued) and ends the connection.
  virtual void close(ErrorCode code, std::string_view reason) = 0;
};

// Whom the authoriser signed a private channel for: the user and the session
// whose token asked. Subscriptions end when that session ends or the user's
// access to the channel does.
struct Subscriber {
  std::int64_t user_id = 0;
  std::int64_t session_id = 0;
};

struct HubSettings {
  std::string app_key;
  std::string secret;  // signing secret of channel auth; never logged
  std::size_t max_channels_per_connection = 100;
};

class Hub final : public Publisher {
 public:
  explicit Hub(HubSettings settings);
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  const std::string& app_key() const { return settings_.app_key; }

  // The auth string for a socket and channel (no grant recorded).
  std::string sign(std::string_view socket_id, std::string_view channel) const;
  // The auth string the channel authoriser hands to the client; records that
  // `who` was granted the channel on that socket. A private subscription is
  // accepted only with a grant, so every one of them has an owner.
  std::string authorize(std::string_view socket_id, std::string_view channel, Subscriber who);

  // Ends every subscription granted to these sessions; the client is told with
  // pusher:subscription_error (status 401). Returns how many ended.
  std::size_t end_sessions(const std::vector<std::int64_t>& session_ids);
  // Asks `still_allowed` again about each subscription granted to the user (it
  // runs without the hub's lock) and ends those it refuses (status 403).
  std::size_t recheck_user(std::int64_t user_id,
                           const std::function<bool(std::string_view channel)>& still_allowed);

  // Registers a connection, gives it a unique socket id and sends
  // pusher:connection_established. Returns the socket id.
  std::string attach(const std::shared_ptr<Connection>& connection);
  // Forgets the connection and all its subscriptions (idempotent).
  void detach(const Connection* connection);
  // One text frame received from the client.
  void handle_message(const std::shared_ptr<Connection>& connection, std::string_view text);

  void publish(std::string_view channel, std::string_view event,
               const nlohmann::json& payload) override;

  std::size_t connection_count() const;
  std::size_t subscriber_count(std::string_view channel) const;
  bool is_subscribed(const Connection* connection, std::string_view channel) const;

 private:
  struct ConnectionState {
    std::weak_ptr<Connection> self;
    std::string socket_id;
    std::unordered_map<std::string, Subscriber> channels;  // subscribed, with the grant's owner
    std::unordered_map<std::string, Subscriber> grants;    // signed, not yet subscribed
  };
  struct Subscription {
    std::weak_ptr<Connection> connection;
    Lane* lane = nullptr;
  };
  using Subscribers = std::unordered_map<const Connection*, Subscription>;

  void subscribe(const std::shared_ptr<Connection>& connection, const nlohmann::json& data);
  void unsubscribe(const Connection* connection, const nlohmann::json& data);
  // Drops one subscription (the lock held); false when it was not there.
  bool drop(const Connection* connection, const std::string& channel);
  template <class Pred>
  std::size_t end_where(Pred pred, int status, std::string_view why);

  HubSettings settings_;
  mutable std::mutex mutex_;
  std::unordered_map<const Connection*, ConnectionState> connections_;
  std::unordered_map<std::string, Subscribers> channels_;
  std::unordered_set<std::string> socket_ids_;
};

}  // namespace kelvane::live
