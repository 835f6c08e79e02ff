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
  void SetUp() override {
    acceptor_.open(tcp::v4());
    acceptor_.bind({net::ip::address_v4::loopback(), 0});
    acceptor_.listen();
    accept();
    for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { ioc_.run(); });
  }
  void TearDown() override {
    ioc_.stop();
    for (auto& t : threads_) t.join();
  }

  void accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return;
      auto stream = std::make_shared<beast::tcp_stream>(std::move(socket));
      auto buffer = std::make_shared<beast::flat_buffer>();
      auto req = std::make_shared<beast::http::request<beast::http::string_body>>();
      beast::http::async_read(
          *stream, *buffer, *req, [this, stream, buffer, req](beast::error_code ec, std::size_t) {
            if (!ec) http::start_websocket_session(stream->release_socket(), std::move(*req), hub_);
          });
      accept();
    });
  }

  // A blocking client: connects, reads connection_established, subscribes.
  struct Client {
    net::io_context ioc;
    websocket::stream<tcp::socket> ws{ioc};
    std::string socket_id;
    json read() {
      beast::flat_buffer b;
      ws.read(b);
      return json::parse(beast::buffers_to_string(b.data()));
    }
  };
  std::unique_ptr<Client> connect(const std::string& channel) {
    auto c = std::make_unique<Client>();
    c->ws.next_layer().connect(
        {net::ip::address_v4::loopback(), acceptor_.local_endpoint().port()});
    c->ws.handshake("127.0.0.1", "/app/kelvane?protocol=7&client=test");
    auto hello = c->read();
    c->socket_id = json::parse(hello["data"].get<std::string>())["socket_id"];
    c->ws.write(net::buffer(json{
        {"event", "pusher:subscribe"},
        {"data", {{"channel", channel}, {"auth", hub_.authorize(c->socket_id, channel, {1, 1})}}}}
                                .dump()));
    EXPECT_EQ(c->read()["event"], "pusher_internal:subscription_succeeded");
    return c;
  }

  // The hub outlives the io_context: sessions detach from it when destroyed.
  Hub hub_{HubSettings{"kelvane", "session-test-secret"}};
  net::io_context ioc_;
  tcp::acceptor acceptor_{ioc_};
  std::vector<std::thread> threads_;
};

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
      ASSERT_EQ(i, next[p]) << "publisher " << p;
      ++next[p];
    }
  }
}

TEST_F(LiveSession, AClientThatStopsReadingIsClosedNotBufferedForEver) {
  const std::string channel = "private-board.1";
  auto slow = connect(channel);
  // Far more than socket buffers and the session's queue can hold together.
  const json big{{"blob", std::string(256 * 1024, 'x')}};
  for (int i = 0; i < 400; ++i) hub_.publish(channel, ".card.updated", big);

  // Once the queue overflowed the hub forgot the connection...
  for (int i = 0; i < 200 && hub_.subscriber_count(channel) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(hub_.subscriber_count(channel), 0u);

  // ...and the client, reading what was already on its way, ends on close code 4100.
  beast::flat_buffer buffer;
  beast::error_code ec;
  int frames = 0;
  while (!ec) {
    slow->ws.read(buffer, ec);
    buffer.consume(buffer.size());
    if (!ec) ++frames;
  }
  EXPECT_EQ(ec, websocket::error::closed);
  EXPECT_EQ(slow->ws.reason().code, static_cast<std::uint16_t>(ErrorCode::over_capacity));
  EXPECT_LT(frames, 400);
}

}  // namespace
}  // namespace kelvane::live
