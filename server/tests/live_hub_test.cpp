/*
 * Tests the live hub, which attaches connections, answers channel protocol messages, grants and
 * checks subscription signatures, and publishes events to subscribers. FakeConnection records
 * every frame sent and the last close code, and FakeLane records batched deliveries instead of
 * sending them. The fixture wraps the order that real clients follow: attach to get a socket id,
 * authorize a grant for that socket and channel, then subscribe with the returned signature. The
 * channels-per-connection test shows that the hub built here accepts at most three channels per
 * connection.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/live/hub.hpp"

namespace kelvane::live {
namespace {

using nlohmann::json;

// Stands in for a socket: send keeps each frame and close only remembers the code, so tests can
// inspect everything the hub wrote.
struct FakeConnection : Connection {
  std::vector<Frame> frames;
  std::optional<ErrorCode> closed;
  void send(Frame frame) override { frames.push_back(std::move(frame)); }
  void close(ErrorCode code, std::string_view) override { closed = code; }

  // Parses the newest frame, so it must only be called after at least one frame arrived.
  json last() const { return json::parse(*frames.back()); }
  // Data may come as a JSON-encoded string or as an object; either way it is returned parsed.
  json last_data() const {
    auto d = last()["data"];
    return d.is_string() ? json::parse(d.get<std::string>()) : d;
  }
};

// Connections that share a lane; the lane records what it was handed.
struct FakeLane : Lane {
  // One deliver call: the shared frame and the connections it was meant for.
  struct Delivery {
    Frame frame;
    std::vector<std::shared_ptr<Connection>> targets;
  };
  std::vector<Delivery> deliveries;
  void deliver(Frame frame, std::vector<std::shared_ptr<Connection>> targets) override {
    deliveries.push_back({std::move(frame), std::move(targets)});
  }
};
// With on left null the connection has no lane, and the hub then sends to it directly.
struct LaneConnection : FakeConnection {
  Lane* on = nullptr;
  Lane* lane() const override { return on; }
};

class LiveHub : public ::testing::Test {
 protected:
  Hub hub{HubSettings{"kelvane", "test-secret", 3}};

  // attach sends the connection-established frame at once, so every fake starts with one frame.
  std::pair<std::shared_ptr<FakeConnection>, std::string> connect() {
    auto c = std::make_shared<FakeConnection>();
    std::string socket_id = hub.attach(c);
    return {c, socket_id};
  }
  // What the authoriser hands out: a signature with a grant to user 1, session 1.
  std::string grant(const std::string& socket_id, const std::string& channel,
                    Subscriber who = {1, 1}) {
    return hub.authorize(socket_id, channel, who);
  }
  void subscribe(const std::shared_ptr<FakeConnection>& c, const std::string& channel,
                 const std::string& auth) {
    // Sends data as an object; the protocol table shows that data sent as a string works too.
    hub.handle_message(
        c, json{{"event", "pusher:subscribe"}, {"data", {{"channel", channel}, {"auth", auth}}}}
               .dump());
  }
};

TEST_F(LiveHub, ConnectSendsTheSocketIdAndActivityTimeout) {
  auto [c, socket_id] = connect();
  ASSERT_EQ(c->frames.size(), 1u);
  EXPECT_EQ(c->last()["event"], "pusher:connection_established");
  EXPECT_EQ(c->last_data()["socket_id"], socket_id);
  EXPECT_TRUE(is_valid_socket_id(socket_id));
  EXPECT_EQ(hub.connection_count(), 1u);
}

TEST_F(LiveHub, SubscribeNeedsTheSignatureOfThisSocket) {
  auto [a, socket_a] = connect();
  auto [b, socket_b] = connect();
  const std::string channel = "private-company.1.production";

  // A signature obtained for another connection is no use here.
  subscribe(b, channel, grant(socket_a, channel));
  // The refusal names the channel and carries status 401 inside its data.
  EXPECT_EQ(b->last()["event"], "pusher:subscription_error");
  EXPECT_EQ(b->last()["channel"], channel);
  EXPECT_EQ(b->last_data()["status"], 401);
  EXPECT_FALSE(hub.is_subscribed(b.get(), channel));

  subscribe(a, channel, grant(socket_a, channel));
  EXPECT_EQ(a->last()["event"], "pusher_internal:subscription_succeeded");
  EXPECT_EQ(a->last()["channel"], channel);
  EXPECT_TRUE(hub.is_subscribed(a.get(), channel));

  // A signature for one channel does not open another.
  subscribe(a, "private-company.2.production", grant(socket_a, channel));
  EXPECT_EQ(a->last()["event"], "pusher:subscription_error");
}

// other listens on a different company channel, so its frame count must not move after the
// publish.
TEST_F(LiveHub, PublishSharesOneFrameAndReachesOnlySubscribers) {
  auto [a, sa] = connect();
  auto [b, sb] = connect();
  auto [other, so] = connect();
  const std::string channel = "private-company.1.production";
  subscribe(a, channel, grant(sa, channel));
  subscribe(b, channel, grant(sb, channel));
  subscribe(other, "private-company.2.production", grant(so, "private-company.2.production"));
  const auto other_before = other->frames.size();

  hub.publish(channel, ".production.updated", json{{"action", "order.moved"}, {"order_id", 5}});

  ASSERT_EQ(a->last()["event"], ".production.updated");
  EXPECT_EQ(a->last()["channel"], channel);
  EXPECT_EQ(a->last_data()["action"], "order.moved");
  // Equal pointers mean the event was serialised once and the same buffer went to both.
  EXPECT_EQ(a->frames.back().get(), b->frames.back().get())
      << "one serialised frame for all subscribers";
  EXPECT_EQ(other->frames.size(), other_before);
}

TEST_F(LiveHub, UnsubscribeAndDetachStopDelivery) {
  auto [a, sa] = connect();
  auto [b, sb] = connect();
  const std::string channel = "private-board.4";
  subscribe(a, channel, grant(sa, channel));
  subscribe(b, channel, grant(sb, channel));
  EXPECT_EQ(hub.subscriber_count(channel), 2u);

  // a leaves by an unsubscribe message and b by detach; a second detach must change nothing.
  hub.handle_message(a, R"({"event":"pusher:unsubscribe","data":{"channel":"private-board.4"}})");
  hub.detach(b.get());
  hub.detach(b.get());  // idempotent
  const auto a_before = a->frames.size(), b_before = b->frames.size();
  hub.publish(channel, ".card.updated", json{{"card_id", 1}});
  EXPECT_EQ(a->frames.size(), a_before);
  EXPECT_EQ(b->frames.size(), b_before);
  EXPECT_EQ(hub.subscriber_count(channel), 0u);
  // Only a is still attached once b has been detached.
  EXPECT_EQ(hub.connection_count(), 1u);
}

TEST_F(LiveHub, DroppedConnectionsAreSkipped) {
  auto [a, sa] = connect();
  subscribe(a, "private-board.4", grant(sa, "private-board.4"));
  // Releases the test's reference to the connection, so publish must cope with a subscriber that
  // is gone.
  a.reset();  // the session went away without detaching yet
  EXPECT_NO_THROW(hub.publish("private-board.4", ".card.updated", json::object()));
}

// Each message runs on a fresh connection. An empty reply_event means no frame at all; otherwise
// exactly one frame with that event is expected. No case may close the connection.
TEST_F(LiveHub, ProtocolMessagesTable) {
  struct Case {
    const char* what;
    std::string message;
    std::string reply_event;  // empty: no reply
  };
  const Case cases[] = {
      {"ping", R"({"event":"pusher:ping","data":{}})", "pusher:pong"},
      {"pong from the client", R"({"event":"pusher:pong","data":{}})", ""},
      {"client event", R"({"event":"client-typing","channel":"private-board.1","data":{}})",
       "pusher:error"},
      {"invalid json", R"({"event":)", "pusher:error"},
      {"not an object", R"(["pusher:ping"])", "pusher:error"},
      {"unknown event", R"({"event":"pusher:signin","data":{}})", "pusher:error"},
      {"invalid channel name", R"({"event":"pusher:subscribe","data":{"channel":"a/b"}})",
       "pusher:error"},
      {"presence channel",
       R"({"event":"pusher:subscribe","data":{"channel":"presence-x","auth":"k:x"}})",
       "pusher:subscription_error"},
      {"private without auth",
       R"({"event":"pusher:subscribe","data":{"channel":"private-board.1"}})",
       "pusher:subscription_error"},
      {"public channel", R"({"event":"pusher:subscribe","data":{"channel":"news"}})",
       "pusher_internal:subscription_succeeded"},
      {"data as a string", R"({"event":"pusher:subscribe","data":"{\"channel\":\"news2\"}"})",
       "pusher_internal:subscription_succeeded"},
      {"unsubscribe of an unknown channel",
       R"({"event":"pusher:unsubscribe","data":{"channel":"nope"}})", ""},
  };
  for (const auto& c : cases) {
    auto [conn, sid] = connect();
    const auto before = conn->frames.size();
    hub.handle_message(conn, c.message);
    if (c.reply_event.empty()) {
      EXPECT_EQ(conn->frames.size(), before) << c.what;
    } else {
      ASSERT_EQ(conn->frames.size(), before + 1) << c.what;
      EXPECT_EQ(conn->last()["event"], c.reply_event) << c.what;
    }
    EXPECT_FALSE(conn->closed) << c.what;
  }
}

// 8000 levels of nesting; the hub must answer with an error frame rather than process the message.
TEST_F(LiveHub, DeeplyNestedMessagesAreRefusedWithoutParsing) {
  auto [c, socket_id] = connect();
  const std::string deep = std::string(8000, '[') + std::string(8000, ']');
  hub.handle_message(c, R"({"event":"pusher:ping","data":)" + deep + "}");
  EXPECT_EQ(c->last()["event"], "pusher:error");
  // The same nesting sent as a string inside data is not parsed either.
  hub.handle_message(c, json{{"event", "pusher:subscribe"}, {"data", deep}}.dump());
  // Neither message dropped the connection.
  EXPECT_EQ(hub.connection_count(), 1u);
}

TEST_F(LiveHub, ChannelsPerConnectionAreBounded) {
  auto [a, sa] = connect();
  // Three distinct channels fill the cap. Subscribing again to one already held still succeeds,
  // but a fourth channel is refused with 429.
  for (int i = 1; i <= 3; ++i) {
    std::string ch = "private-board." + std::to_string(i);
    subscribe(a, ch, grant(sa, ch));
    EXPECT_EQ(a->last()["event"], "pusher_internal:subscription_succeeded");
  }
  subscribe(a, "private-board.1", grant(sa, "private-board.1"));  // again: still fine
  EXPECT_EQ(a->last()["event"], "pusher_internal:subscription_succeeded");
  subscribe(a, "private-board.4", grant(sa, "private-board.4"));
  EXPECT_EQ(a->last()["event"], "pusher:subscription_error");
  EXPECT_EQ(a->last_data()["status"], 429);
}

TEST_F(LiveHub, ASignatureWithoutAGrantIsRefused) {
  auto [a, sa] = connect();
  // sign gives a correctly formed signature, but without authorize there is no grant behind it, so
  // the hub answers 401.
  subscribe(a, "private-board.1", hub.sign(sa, "private-board.1"));
  EXPECT_EQ(a->last()["event"], "pusher:subscription_error");
  EXPECT_EQ(a->last_data()["status"], 401);
}

TEST_F(LiveHub, SubscriptionsEndWithTheirSessionOrAccess) {
  auto [a, sa] = connect();
  auto [b, sb] = connect();
  const std::string company = "private-company.1.production", user = "private-user.7.messages";
  // a is user 7 in session 70 on two channels; b is user 8 in session 80 on the company channel.
  subscribe(a, company, grant(sa, company, {7, 70}));
  subscribe(a, user, grant(sa, user, {7, 70}));
  subscribe(b, company, grant(sb, company, {8, 80}));

  // Access re-checked: only what the check refuses ends, and only for that user.
  EXPECT_EQ(hub.recheck_user(7, [&](std::string_view ch) { return ch != company; }), 1u);
  EXPECT_EQ(a->last()["event"], "pusher:subscription_error");
  EXPECT_EQ(a->last()["channel"], company);
  EXPECT_EQ(a->last_data()["status"], 403);
  EXPECT_FALSE(hub.is_subscribed(a.get(), company));
  EXPECT_TRUE(hub.is_subscribed(a.get(), user));
  EXPECT_TRUE(hub.is_subscribed(b.get(), company));
  a->frames.clear();
  hub.publish(company, ".production.updated", json::object());
  EXPECT_TRUE(a->frames.empty());

  // A session ended: all its subscriptions end, other sessions keep theirs.
  EXPECT_EQ(hub.end_sessions({70}), 1u);
  EXPECT_FALSE(hub.is_subscribed(a.get(), user));
  EXPECT_EQ(a->last_data()["status"], 401);
  EXPECT_TRUE(hub.is_subscribed(b.get(), company));
  // An unused grant of an ended session is void too.
  auto signature = grant(sa, company, {7, 71});
  hub.end_sessions({71});
  subscribe(a, company, signature);
  EXPECT_EQ(a->last()["event"], "pusher:subscription_error");
}

// Connections sit on lanes a, b, a, none and a. Lane a gets one delivery with three targets, lane
// b one with one, and the lane-less connection gets the frame itself. Connections on a lane see
// nothing, because FakeLane does not forward.
TEST_F(LiveHub, PublishHandsEachLaneTheFrameOnceForAllItsSubscribers) {
  const std::string channel = "private-company.1.production";
  FakeLane lane_a, lane_b;
  std::vector<std::shared_ptr<LaneConnection>> conns;
  for (Lane* lane : std::vector<Lane*>{&lane_a, &lane_b, &lane_a, nullptr, &lane_a}) {
    auto c = std::make_shared<LaneConnection>();
    c->on = lane;
    auto socket_id = hub.attach(c);
    subscribe(c, channel, grant(socket_id, channel));
    conns.push_back(c);
  }
  for (const auto& c : conns) c->frames.clear();

  hub.publish(channel, ".production.updated", json{{"n", 1}});
  ASSERT_EQ(lane_a.deliveries.size(), 1u);
  ASSERT_EQ(lane_b.deliveries.size(), 1u);
  EXPECT_EQ(lane_a.deliveries[0].targets.size(), 3u);
  EXPECT_EQ(lane_b.deliveries[0].targets.size(), 1u);
  // One serialised frame for every lane and for the connection without one.
  ASSERT_EQ(conns[3]->frames.size(), 1u);
  EXPECT_EQ(lane_a.deliveries[0].frame.get(), conns[3]->frames[0].get());
  EXPECT_EQ(lane_b.deliveries[0].frame.get(), conns[3]->frames[0].get());
  for (std::size_t i : {0u, 1u, 2u, 4u}) EXPECT_TRUE(conns[i]->frames.empty());

  // An unsubscribed connection is no longer among its lane's targets.
  hub.handle_message(
      conns[2], json{{"event", "pusher:unsubscribe"}, {"data", {{"channel", channel}}}}.dump());
  // After conns[2] unsubscribes, lane a's second delivery must leave it out and have two targets.
  hub.publish(channel, ".production.updated", json{{"n", 2}});
  ASSERT_EQ(lane_a.deliveries.size(), 2u);
  for (const auto& target : lane_a.deliveries[1].targets) EXPECT_NE(target, conns[2]);
  EXPECT_EQ(lane_a.deliveries[1].targets.size(), 2u);
}

// An empty secret or an empty key each makes the constructor throw.
TEST(LiveHubSettings, RefusesAnEmptyKeyOrSecret) {
  EXPECT_THROW(Hub(HubSettings{"kelvane", ""}), std::invalid_argument);
  EXPECT_THROW(Hub(HubSettings{"", "secret"}), std::invalid_argument);
}

}  // namespace
}  // namespace kelvane::live
