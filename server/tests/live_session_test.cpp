// The websocket session over real sockets: ordering under concurrent
// publishers, and the bound on what a client that stops reading may hold.
#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "core/http/websocket_session.hpp"
#include "core/live/hub.hpp"

namespace kelvane::live {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using nlohmann::json;

// A server on a loopback port that hands every connection to the live session.
class LiveSession : public ::testing::Test {
 protected:
  // Binding to port 0 lets the system pick a free loopback port, which connect() later reads back
  // from the acceptor. The first accept is queued before the two threads start, so ioc_.run() has
  // work and does not return at once. With two threads, server handlers can run concurrently.
  void SetUp() override {
    acceptor_.open(tcp::v4());
    acceptor_.bind({net::ip::address_v4::loopback(), 0});
    acceptor_.listen();
    accept();
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { ioc_.run(); });
  }
  // stop() is needed because the accept loop always re-arms itself, so run() would never run out
  // of work and the joins would block.
  void TearDown() override {
    ioc_.stop();
    for (auto& t : threads_) t.join();
  }

  // Each accepted socket is wrapped in a tcp_stream only to read the HTTP upgrade request. The
  // stream, buffer and request are captured by shared_ptr in the read handler, so they live until
  // the read completes.
  void accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      // An accept error ends the loop without re-arming.
      if (ec) return;
      auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
      auto buffer = std::make_shared<beast::flat_buffer>();
      auto req = std::make_shared<beast::http::request<beast::http::string_body>>();
      beast::http::async_read(
          *stream, *buffer, *req, [this, stream, buffer, req](beast::error_code ec, std::size_t) {
            // On success the raw socket and the request go to the websocket session along with the
            // shared hub. On a read error nothing is started, and the connection is dropped when
            // the last shared_ptr to the stream goes away.
            if (!ec) http::start_websocket_session(stream->release_socket(), std::move(*req), hub_);
          });
      // Re-arming here, before the request is read, lets further clients connect while earlier
      // ones are still being upgraded.
      accept();
    });
  }

  // A blocking client: connects, reads connection_established, subscribes.
  struct Client {
    // Each client runs its own io_context, separate from the server's, and makes only blocking
    // calls on the test thread.
    net::io_context ioc;
    websocket::stream<tcp::socket> ws{ioc};
    std::string socket_id;
    // Reads one whole websocket message and parses it as JSON; a closed or failed connection
    // throws from ws.read.
    json read() {
      beast::flat_buffer b;
      ws.read(b);
      return json::parse(beast::buffers_to_string(b.data()));
    }
  };
  // Connects to the acceptor's port and performs the websocket handshake. It takes socket_id from
  // the first message, then subscribes with an auth value the hub computes for that socket and
  // channel.
  std::unique_ptr<Client> connect(const std::string& channel) {
    auto c = std::make_unique<Client>();
    c->ws.next_layer().connect(
        {net::ip::address_v4::loopback(), acceptor_.local_endpoint().port()});
    c->ws.handshake("127.0.0.1", "/app/kelvane?protocol=7&client=test");
    auto hello = c->read();
    // The data field of this message is itself a JSON string, so it is parsed a second time to
    // reach socket_id.
    c->socket_id = json::parse(hello["data"].get<std::string>())["socket_id"];
    c->ws.write(net::buffer(json{
        {"event", "pusher:subscribe"},
        {"data", {{"channel", channel}, {"auth", hub_.authorize(c->socket_id, channel, {1, 1})}}}}
                                .dump()));
    // EXPECT rather than ASSERT, since ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_EQ(c->read()["event"], "pusher_internal:subscription_succeeded");
    return c;
  }

  void send(Client& c, const json& message) { c.ws.write(net::buffer(message.dump())); }

  // The hub outlives the io_context: sessions detach from it when destroyed.
  Hub hub_{HubSettings{"kelvane", "session-test-secret"}};
  net::io_context ioc_;
  tcp::acceptor acceptor_{ioc_};
  std::vector<std::thread> threads_;
};

// Four threads publish 250 events each at the same time, and all are joined before reading, so
// every frame is already queued. Interleaving across publishers may differ, so each client keeps
// one expected index per publisher.
TEST_F(LiveSession, EveryEventArrivesOnceAndInOrderPerPublisher) {
  const std::string channel = "private-company.1.production";
  auto a = connect(channel);
  auto b = connect(channel);
  constexpr int kPublishers = 4, kEach = 250;
  std::vector<std::thread> publishers;
  for (int p = 0; p < kPublishers; ++p)
    publishers.emplace_back([&, p] {
      for (int i = 0; i < kEach; ++i)
        hub_.publish(channel, ".production.updated", json{{"p", p}, {"i", i}});
    });
  for (auto& t : publishers) t.join();

  for (auto* c : {a.get(), b.get()}) {
    std::vector<int> next(kPublishers, 0);
    for (int n = 0; n < kPublishers * kEach; ++n) {
      auto frame = c->read();
      ASSERT_EQ(frame["event"], ".production.updated");
      auto data = json::parse(frame["data"].get<std::string>());
      int p = data["p"], i = data["i"];
      // There are exactly 1000 reads, each advancing one counter by one, and no publisher sends an
      // i of 250 or more. Together these mean every event arrives once, none twice and none
      // missing.
      ASSERT_EQ(i, next[p]) << "publisher " << p;
      ++next[p];
    }
  }
}

// Twelve subscribers share one channel with one publisher, and every client must read i = 0 to 299
// in exactly that order.
TEST_F(LiveSession, ManySubscribersOnSharedLanesGetEveryFrameInOrder) {
  const std::string channel = "private-company.1.production";
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 12; ++i) clients.push_back(connect(channel));
  constexpr int kEvents = 300;
  std::thread publisher([&] {
    for (int i = 0; i < kEvents; ++i) hub_.publish(channel, ".production.updated", json{{"i", i}});
  });
  publisher.join();  // queues hold far more than this; reading afterwards changes nothing
  for (auto& c : clients)
    for (int i = 0; i < kEvents; ++i) {
      auto frame = c->read();
      ASSERT_EQ(json::parse(frame["data"].get<std::string>())["i"], i);
    }
}

// The reader must receive all 500 frames in order while the other client never reads. The 500 µs
// pause between publishes keeps to a pace one reader can follow.
TEST_F(LiveSession, AClientThatStopsReadingDoesNotHoldUpTheOthers) {
  const std::string channel = "private-board.2";
  auto stalled = connect(channel);  // never reads again
  auto reader = connect(channel);
  const std::string blob(32 * 1024, 'y');
  // 16 MiB in all: past what the stalled client's socket and queue hold, at a pace the
  // reading client keeps up with.
  constexpr int kEvents = 500;
  std::thread publisher([&] {
    for (int i = 0; i < kEvents; ++i) {
      hub_.publish(channel, ".card.updated", json{{"i", i}, {"blob", blob}});
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  int next = 0;
  for (; next < kEvents; ++next) {
    auto frame = reader->read();
    // The loop stops at the first out-of-order frame, so next counts the events received in
    // sequence.
    if (json::parse(frame["data"].get<std::string>())["i"] != next) break;
  }
  publisher.join();
  EXPECT_EQ(next, kEvents) << "the reading client missed an event";
  // Dropping the stalled subscriber happens on the server's threads, so the count is polled for up
  // to 200 × 10 ms = 2 s.
  for (int i = 0; i < 200 && hub_.subscriber_count(channel) != 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(hub_.subscriber_count(channel), 1u);  // the stalled one was let go
}

// The leaving client also subscribes to a second channel. That channel's single message, published
// after all 2000 events, marks the end of the stream.
TEST_F(LiveSession, UnsubscribingWhileEventsFlowEndsTheStreamWithoutGaps) {
  const std::string channel = "private-company.3.production";
  const std::string other = "private-company.3.other";
  auto leaving = connect(channel);
  auto staying = connect(channel);
  {
    // connect() subscribes only once, so the second subscription is sent and confirmed by hand.
    auto auth = hub_.authorize(leaving->socket_id, other, {1, 1});
    send(*leaving, {{"event", "pusher:subscribe"}, {"data", {{"channel", other}, {"auth", auth}}}});
    EXPECT_EQ(leaving->read()["event"], "pusher_internal:subscription_succeeded");
  }
  constexpr int kEvents = 2000;
  std::thread publisher([&] {
    for (int i = 0; i < kEvents; ++i) {
      hub_.publish(channel, ".production.updated", json{{"i", i}});
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    hub_.publish(other, ".production.updated", json{{"end", true}});
  });
  int next = 0;
  bool in_order = true;
  // Twenty frames are read in order first, so the unsubscribe lands while events are still
  // flowing.
  for (; next < 20 && in_order; ++next)
    in_order = json::parse(leaving->read()["data"].get<std::string>())["i"] == next;
  send(*leaving, {{"event", "pusher:unsubscribe"}, {"data", {{"channel", channel}}}});
  // What was already on its way still arrives, in order, then nothing of the channel.
  while (in_order) {
    auto frame = leaving->read();
    // Frames of the first channel keep coming until the marker. Each must continue the sequence,
    // and the loop stops on the marker or the first gap.
    if (frame["channel"] == other) break;
    in_order = json::parse(frame["data"].get<std::string>())["i"] == next;
    ++next;
  }
  int seen = 0;
  for (; seen < kEvents; ++seen)
    if (json::parse(staying->read()["data"].get<std::string>())["i"] != seen) break;
  publisher.join();
  EXPECT_TRUE(in_order) << "a gap or a reordering before or after unsubscribe";
  // next below 2000 shows that the unsubscribe cut the stream short, rather than the client
  // reading all of it.
  EXPECT_LT(next, kEvents);
  EXPECT_EQ(seen, kEvents);
}

// 400 events of 256 KiB each, about 100 MiB, are published from the test thread while the client
// never reads.
TEST_F(LiveSession, AClientThatStopsReadingIsClosedNotBufferedForEver) {
  const std::string channel = "private-board.1";
  auto slow = connect(channel);
  // Far more than socket buffers and the session's queue can hold together.
  const json big{{"blob", std::string(256 * 1024, 'x')}};
  for (int i = 0; i < 400; ++i) hub_.publish(channel, ".card.updated", big);

  // Once the queue overflowed the hub forgot the connection...
  for (int i = 0; i < 200 && hub_.subscriber_count(channel) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The count is polled for up to 2 s because the drop happens on the server's threads.
  EXPECT_EQ(hub_.subscriber_count(channel), 0u);

  // ...and the client, reading what was already on its way, ends on close code 4100.
  beast::flat_buffer buffer;
  beast::error_code ec;
  int frames = 0;
  // Frames already sent are drained until a read fails. Consuming the buffer after each read keeps
  // its memory from growing, and only successful reads are counted.
  while (!ec) {
    slow->ws.read(buffer, ec);
    buffer.consume(buffer.size());
    if (!ec) ++frames;
  }
  // The stream ends on a websocket close frame rather than a reset connection, and its code is
  // ErrorCode::over_capacity.
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(slow->ws.reason().code, static_cast<std::uint16_t>(ErrorCode::over_capacity));
  // Fewer than 400 frames shows that events after the overflow were dropped rather than buffered
  // for the client.
  EXPECT_LT(frames, 400);
}

}  // namespace
}  // namespace kelvane::live
