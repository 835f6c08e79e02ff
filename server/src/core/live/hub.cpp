/*
 * Keeps the live-event state under one mutex: each attached connection with its socket id,
 * channels and unused grants, and for each channel its subscribers with their lanes. A connection
 * is attached first and gets a unique socket id. authorize then records a single-use grant, which
 * subscribe consumes together with the signature check. publish serialises once and hands the
 * frame to each lane, or straight to a connection without one. end_sessions and recheck_user
 * remove subscriptions whose access ended and send the error frames after the lock is released.
 */
#include "core/live/hub.hpp"
#include "core/http/json_depth.hpp"

#include <sodium.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace kelvane::live {
namespace {

Frame make_frame(std::string text) {
  return std::make_shared<const std::string>(std::move(text));
}

// The protocol's clients send `data` as an object; some send it as a JSON string.
nlohmann::json message_data(const nlohmann::json& message) {
  auto it = message.find("data");
  if (it == message.end()) return nlohmann::json::object();
  if (it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    // Depth is checked before parsing. Text that is too deep or not JSON gives an empty object, so
    // a bad `data` reads as missing fields.
    if (!http::json_depth_within(text)) return nlohmann::json::object();
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    return parsed.is_discarded() ? nlohmann::json::object() : parsed;
  }
  return *it;
}

std::string string_field(const nlohmann::json& obj, const char* name) {
  if (!obj.is_object()) return {};
  auto it = obj.find(name);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string{};
}

}  // namespace

Hub::Hub(HubSettings settings) : settings_(std::move(settings)) {
  // sodium_init returns 1 when already initialised, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  if (settings_.app_key.empty() || settings_.secret.empty())
    throw std::invalid_argument("live events need an app key and a signing secret");
}

std::string Hub::sign(std::string_view socket_id, std::string_view channel) const {
  return sign_channel(settings_.app_key, settings_.secret, socket_id, channel);
}

std::string Hub::authorize(std::string_view socket_id, std::string_view channel, Subscriber who) {
  {
    std::lock_guard lock(mutex_);
    // The connection is found by scanning for its socket id. When none matches, the signature is
    // still returned but no grant is stored, so a later subscribe is refused.
    for (auto& [_, state] : connections_) {
      if (state.socket_id != socket_id) continue;
      // A client asks for a grant before each subscribe; unused ones are bounded.
      if (state.grants.size() >= 2 * settings_.max_channels_per_connection) state.grants.clear();
      state.grants[std::string(channel)] = who;
      break;
    }
  }
  return sign(socket_id, channel);
}

// Callers hold mutex_. Returns false when the connection is unknown or not on the channel. A
// channel left with no subscribers is removed, so publish finds nothing for it.
bool Hub::drop(const Connection* connection, const std::string& channel) {
  auto it = connections_.find(connection);
  if (it == connections_.end() || !it->second.channels.erase(channel)) return false;
  auto ch = channels_.find(channel);
  if (ch != channels_.end()) {
    ch->second.erase(connection);
    if (ch->second.empty()) channels_.erase(ch);
  }
  return true;
}

template <class Pred>
std::size_t Hub::end_where(Pred pred, int status, std::string_view why) {
  std::vector<std::pair<std::shared_ptr<Connection>, std::string>> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto& [conn, state] : connections_) {
      // Only connections still alive are collected. Dropping waits until this iteration is over,
      // since drop erases from state.channels.
      for (auto& [channel, owner] : state.channels)
        if (pred(conn, channel, owner))
          if (auto c = state.self.lock()) ended.emplace_back(std::move(c), channel);
      // Matching grants are removed too, so a stored grant cannot be used after access ended.
      std::erase_if(state.grants, [&](const auto& g) { return pred(conn, g.first, g.second); });
    }
    for (const auto& [conn, channel] : ended) drop(conn.get(), channel);
  }
  for (const auto& [conn, channel] : ended)
    conn->send(make_frame(encode_subscription_error(channel, status, why)));
  // The count is of subscriptions ended, one per connection and channel.
  return ended.size();
}

std::size_t Hub::end_sessions(const std::vector<std::int64_t>& session_ids) {
  if (session_ids.empty()) return 0;
  return end_where(
      [&](const Connection*, const std::string&, const Subscriber& owner) {
        return std::find(session_ids.begin(), session_ids.end(), owner.session_id) !=
               session_ids.end();
      },
      401, "Session ended");
}

std::size_t Hub::recheck_user(std::int64_t user_id,
                              const std::function<bool(std::string_view channel)>& still_allowed) {
  // Channels are gathered from both subscriptions and unused grants under the lock. still_allowed
  // runs afterwards without the lock, since it may query the database for each channel.
  std::unordered_set<std::string> channels;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [_, state] : connections_) {
      for (const auto& [channel, owner] : state.channels)
        if (owner.user_id == user_id) channels.insert(channel);
      for (const auto& [channel, owner] : state.grants)
        if (owner.user_id == user_id) channels.insert(channel);
    }
  }
  std::unordered_set<std::string> refused;
  for (const auto& channel : channels)
    if (!still_allowed(channel)) refused.insert(channel);
  if (refused.empty()) return 0;
  // Only this user's subscriptions on refused channels end; other users on the same channel keep
  // theirs.
  return end_where(
      [&](const Connection*, const std::string& channel, const Subscriber& owner) {
        return owner.user_id == user_id && refused.contains(channel);
      },
      403, "Access ended");
}

std::string Hub::attach(const std::shared_ptr<Connection>& connection) {
  std::string socket_id;
  {
    std::lock_guard lock(mutex_);
    // Ids are drawn until one is not in use, so socket ids stay unique among attached connections.
    do socket_id = make_socket_id();
    while (socket_ids_.contains(socket_id));
    socket_ids_.insert(socket_id);
    connections_[connection.get()] = ConnectionState{connection, socket_id, {}, {}};
  }
  connection->send(make_frame(encode_connection_established(socket_id)));
  return socket_id;
}

void Hub::detach(const Connection* connection) {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(connection);
  // An unknown connection returns at once, so calling detach again after a close does nothing.
  if (it == connections_.end()) return;
  for (const auto& [channel, _] : it->second.channels) {
    auto ch = channels_.find(channel);
    if (ch == channels_.end()) continue;
    ch->second.erase(connection);
    if (ch->second.empty()) channels_.erase(ch);
  }
  socket_ids_.erase(it->second.socket_id);
  connections_.erase(it);
}

void Hub::handle_message(const std::shared_ptr<Connection>& connection, std::string_view text) {
  // Frames are small, but a few kilobytes of brackets still nest deep enough to matter.
  auto message = http::json_depth_within(text) ? nlohmann::json::parse(text, nullptr, false)
                                               : nlohmann::json(nlohmann::json::value_t::discarded);
  // Parsing runs without exceptions, so malformed text arrives as a discarded value. A valid array
  // or number is refused the same way.
  if (message.is_discarded() || !message.is_object()) {
    connection->send(make_frame(encode_error(std::nullopt, "Invalid JSON message")));
    return;
  }
  std::string event = string_field(message, "event");
  if (event == wire::ping) {
    connection->send(make_frame(encode_pong()));
  } else if (event == wire::pong) {
    // Answer to a server ping: activity is all that matters.
  } else if (event == wire::subscribe) {
    subscribe(connection, message_data(message));
  } else if (event == wire::unsubscribe) {
    unsubscribe(connection.get(), message_data(message));
  } else if (event.starts_with("client-")) {
    connection->send(make_frame(encode_error(std::nullopt, "Client events are not enabled")));
  } else {
    connection->send(make_frame(encode_error(std::nullopt, "Unsupported event")));
  }
}

void Hub::subscribe(const std::shared_ptr<Connection>& connection, const nlohmann::json& data) {
  std::string channel = string_field(data, "channel");
  // The name is checked before the lock is taken, and presence and encrypted channels are refused
  // before any connection state is read.
  if (!is_valid_channel_name(channel)) {
    connection->send(make_frame(encode_error(std::nullopt, "Invalid channel name")));
    return;
  }
  auto refuse = [&](int status, std::string_view why) {
    connection->send(make_frame(encode_subscription_error(channel, status, why)));
  };
  if (channel.starts_with("presence-") || channel.starts_with("private-encrypted-")) {
    refuse(403, "Channel type is not supported");
    return;
  }

  std::lock_guard lock(mutex_);
  auto it = connections_.find(connection.get());
  if (it == connections_.end()) return;  // already closed
  ConnectionState& state = it->second;
  // Public channels keep a default-constructed owner.
  Subscriber owner;
  if (channel.starts_with("private-")) {
    // The signature must match this connection's socket id, so one copied from another socket
    // fails.
    if (!verify_channel_auth(settings_.app_key, settings_.secret, state.socket_id, channel,
                             string_field(data, "auth"))) {
      refuse(401, "Invalid signature");
      return;
    }
    auto grant = state.grants.find(channel);
    if (grant == state.grants.end()) {
      // Signed, but not by this server's authoriser since the socket connected.
      refuse(401, "No grant for this channel");
      return;
    }
    owner = grant->second;
    // The grant is single-use: subscribing again needs a new authorize call.
    state.grants.erase(grant);
  }
  // Subscribing again to a channel already held does not count against the limit and only replaces
  // its owner.
  if (!state.channels.contains(channel)) {
    if (state.channels.size() >= settings_.max_channels_per_connection) {
      refuse(429, "Too many channels on one connection");
      return;
    }
    channels_[channel].emplace(connection.get(), Subscription{connection, connection->lane()});
  }
  state.channels[channel] = owner;
  // Sent under the lock so that no event of the channel overtakes the confirmation.
  connection->send(make_frame(encode_subscription_succeeded(channel)));
}

void Hub::unsubscribe(const Connection* connection, const nlohmann::json& data) {
  std::string channel = string_field(data, "channel");
  std::lock_guard lock(mutex_);
  drop(connection, channel);
}

void Hub::publish(std::string_view channel, std::string_view event, const nlohmann::json& payload) {
  // Subscribers grouped by lane: one hand-over per lane, not one per connection.
  struct Batch {
    Lane* lane;
    std::vector<std::shared_ptr<Connection>> targets;
  };
  std::vector<Batch> batches;
  {
    std::lock_guard lock(mutex_);
    auto ch = channels_.find(std::string(channel));
    if (ch == channels_.end()) return;
    for (const auto& [_, sub] : ch->second) {
      auto conn = sub.connection.lock();
      if (!conn) continue;
      // Subscribers are grouped by lane with a linear search through the batches. Expired
      // connections were already skipped above.
      auto batch = std::find_if(batches.begin(), batches.end(),
                                [&](const Batch& b) { return b.lane == sub.lane; });
      if (batch == batches.end()) {
        batches.push_back({sub.lane, {}});
        // The channel's full size is reserved because no single lane can hold more targets than
        // that.
        batches.back().targets.reserve(ch->second.size());
        batch = std::prev(batches.end());
      }
      batch->targets.push_back(std::move(conn));
    }
  }
  // The payload is dumped only when some subscriber is alive. Its error handler replaces invalid
  // UTF-8 with U+FFFD instead of throwing.
  if (batches.empty()) return;
  // Serialised once; every subscriber's queue holds the same immutable text.
  Frame frame = make_frame(encode_event(
      event, channel, payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
  for (auto& batch : batches) {
    // A connection without a lane is sent the frame directly.
    if (batch.lane) {
      batch.lane->deliver(frame, std::move(batch.targets));
    } else {
      for (const auto& conn : batch.targets) conn->send(frame);
    }
  }
}

std::size_t Hub::connection_count() const {
  std::lock_guard lock(mutex_);
  return connections_.size();
}

std::size_t Hub::subscriber_count(std::string_view channel) const {
  std::lock_guard lock(mutex_);
  auto ch = channels_.find(std::string(channel));
  // A channel with no subscribers counts 0, since empty channels are removed.
  return ch == channels_.end() ? 0 : ch->second.size();
}

bool Hub::is_subscribed(const Connection* connection, std::string_view channel) const {
  std::lock_guard lock(mutex_);
  auto it = connections_.find(connection);
  return it != connections_.end() && it->second.channels.contains(std::string(channel));
}

}  // namespace kelvane::live
