#include "core/http/server.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/http/dispatch.hpp"
#include "core/http/websocket_session.hpp"

namespace kelvane::http {

namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr std::uint64_t kDrainAllowance = 16 * 1024 * 1024;
constexpr auto kFirstAcceptPause = std::chrono::milliseconds(10);
constexpr auto kLongestAcceptPause = std::chrono::milliseconds(1000);

// Open connections per client address. A ticket holds one place until the last
// copy is gone, whether the connection stays HTTP or becomes a websocket.
// The counter lives as long as its last ticket, which may be a websocket session
// the hub lets go of after the server has gone.
class AddressCounter : public std::enable_shared_from_this<AddressCounter> {
 public:
  explicit AddressCounter(int cap) : cap_(cap) {}

  std::shared_ptr<void> admit(const std::string& address) {
    std::lock_guard lock(mutex_);
    int& n = counts_[address];
    if (cap_ > 0 && n >= cap_) {
      if (n == 0) counts_.erase(address);
      return nullptr;
    }
    ++n;
    // Non-null so that the caller can test it; the deleter only counts.
    return std::shared_ptr<void>(
        this, [self = shared_from_this(), address](void*) { self->release(address); });
  }

 private:
  void release(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(address);
    if (it != counts_.end() && --it->second <= 0) counts_.erase(it);
  }

  int cap_;
  std::mutex mutex_;
  std::unordered_map<std::string, int> counts_;
};

// Errors of the request parser itself (not a closed or timed-out connection).
bool is_malformed_request(const beast::error_code& ec) {
  return ec.category() == bhttp::make_error_code(bhttp::error::bad_method).category() &&
         ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message &&
         ec != bhttp::error::need_more && ec != bhttp::error::need_buffer;
}

Request to_request(const bhttp::request<bhttp::string_body>& r, const std::string& remote) {
  Request req;
  req.method = std::string(r.method_string());
  req.target = std::string(r.target());
  auto q = req.target.find('?');
  req.path = url_decode(std::string_view(req.target).substr(0, q), false);
  if (q != std::string::npos)
    req.query = parse_query_string(std::string_view(req.target).substr(q + 1));
  for (const auto& f : r) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    req.headers[name] = std::string(f.value());
  }
  req.body = r.body();
  req.remote_address = remote;
  return req;
}

// A HEAD answer keeps its body here so that Content-Length tells the GET's length;
// write() sends the header only.
bhttp::response<bhttp::string_body> to_beast(Response&& res, unsigned version, bool keep_alive) {
  bhttp::response<bhttp::string_body> out{static_cast<bhttp::status>(res.status), version};
  out.set(bhttp::field::server, "kelvane-server");
  if (!res.content_type.empty()) out.set(bhttp::field::content_type, res.content_type);
  for (auto& [k, v] : res.headers) out.insert(k, v);
  out.keep_alive(keep_alive);
  out.body() = std::move(res.body);
  out.prepare_payload();
  return out;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, App& app, std::string remote, std::shared_ptr<void> ticket)
      : stream_(std::move(socket)),
        app_(app),
        remote_(std::move(remote)),
        ticket_(std::move(ticket)) {}

  void start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

 private:
  void read() {
    parser_.emplace();
    parser_->header_limit(16 * 1024);
    // The parser checks Content-Length against its limit while reading the header;
    // the real limit depends on the path and is set once the header is in.
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    // A connection that has not yet sent one whole request gets little time for it,
    // so that idle or trickling connections cannot hold the server's descriptors.
    stream_.expires_after(served_ ? kIdleTimeout
                                  : std::chrono::seconds(app_.settings.header_timeout_seconds));
    bhttp::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
  }

  void on_header(beast::error_code ec) {
    if (ec == bhttp::error::header_limit)
      return reply_error(431, "request-header-fields-too-large", false);
    if (ec && is_malformed_request(ec)) return reply_error(400, "bad-request", false);
    if (ec) return close();
    stream_.expires_after(kIdleTimeout);
    auto& h = parser_->get();
    std::size_t limit =
        body_limit_for(app_, std::string(h.method_string()), std::string(h.target()));
    parser_->body_limit(limit);
    too_large_ = false;
    if (auto len = parser_->content_length(); len && *len > limit) {
      // Read a moderately oversized body to its end so that the client sees the
      // answer instead of a reset connection; anything bigger is cut off at once.
      if (*len > limit + kDrainAllowance) return reply_error(413, "payload-too-large", false);
      too_large_ = true;
      parser_->body_limit(*len);
    }
    bhttp::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
  }

  void on_read(beast::error_code ec) {
    if (ec == bhttp::error::body_limit || (!ec && too_large_))
      return reply_error(413, "payload-too-large", false);
    if (ec == bhttp::error::end_of_stream) return close();
    if (ec && is_malformed_request(ec)) return reply_error(400, "bad-request", false);
    if (ec) return close();
    served_ = true;
    auto req = parser_->release();
    if (beast::websocket::is_upgrade(req) && req.target().starts_with("/app/") && app_.hub) {
      stream_.expires_never();
      start_websocket_session(stream_.release_socket(), std::move(req), *app_.hub,
                              std::move(ticket_));
      return;
    }
    Request request = to_request(req, remote_);
    Response res = dispatch(app_, request);
    write(to_beast(std::move(res), req.version(), req.keep_alive()),
          req.method() == bhttp::verb::head);
  }

  void reply_error(int status, const char* code, bool keep_alive) {
    Response res = Response::json({{"message", code}, {"errors", json::object()}}, status);
    write(to_beast(std::move(res), 11, keep_alive), false);
  }

  void write(bhttp::response<bhttp::string_body>&& res, bool head) {
    auto msg = std::make_shared<bhttp::response<bhttp::string_body>>(std::move(res));
    bool close_after = !msg->keep_alive();
    auto serializer = std::make_shared<bhttp::response_serializer<bhttp::string_body>>(*msg);
    auto done = [self = shared_from_this(), msg, serializer, close_after](beast::error_code ec,
                                                                          std::size_t) {
      if (ec || close_after) return self->close();
      self->read();
    };
    if (head) {
      bhttp::async_write_header(stream_, *serializer, std::move(done));
    } else {
      bhttp::async_write(stream_, *msg, std::move(done));
    }
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  App& app_;
  std::string remote_;
  std::shared_ptr<void> ticket_;
  bool too_large_ = false;
  bool served_ = false;  // a whole request has been read on this connection
};

// Refuses a connection over its address's cap with a short 503 and closes it.
void refuse_busy(tcp::socket&& socket) {
  static const std::string kBusy = [] {
    std::string body = R"({"message":"too-many-connections","errors":{}})";
    return "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 5\r\n"
           "Content-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }();
  auto s = std::make_shared<tcp::socket>(std::move(socket));
  net::async_write(*s, net::buffer(kBusy), [s](beast::error_code, std::size_t) {
    beast::error_code ignored;
    s->shutdown(tcp::socket::shutdown_send, ignored);
  });
}

}  // namespace

struct Server::Impl {
  App& app;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  net::steady_timer accept_pause{ioc};
  std::chrono::milliseconds pause{0};
  std::shared_ptr<AddressCounter> addresses;

  explicit Impl(App& a)
      : app(a),
        addresses(std::make_shared<AddressCounter>(a.settings.max_connections_per_address)) {}

  void accept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
      if (!acceptor.is_open() || ec == net::error::operation_aborted) return;
      if (ec) return pause_accepting(ec);
      pause = std::chrono::milliseconds(0);
      admit(std::move(socket));
      accept();
    });
  }

  // Out of descriptors (EMFILE) or memory: the connection stays queued in the kernel,
  // so accepting again at once would only spin. Wait, longer each time, then retry.
  void pause_accepting(const beast::error_code& ec) {
    if (pause.count() == 0) std::cerr << "kelvane-server: accept failed: " << ec.message() << '\n';
    pause = std::min<std::chrono::milliseconds>(pause.count() == 0 ? kFirstAcceptPause : pause * 2,
                                                kLongestAcceptPause);
    accept_pause.expires_after(pause);
    accept_pause.async_wait([this](beast::error_code wait_ec) {
      if (!wait_ec && acceptor.is_open()) accept();
    });
  }

  void admit(tcp::socket&& socket) {
    beast::error_code ignored;
    auto ep = socket.remote_endpoint(ignored);
    if (ignored) return;  // already gone
    std::string remote = ep.address().to_string();
    auto ticket = addresses->admit(remote);
    if (!ticket) return refuse_busy(std::move(socket));
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<Session>(std::move(socket), app, std::move(remote), std::move(ticket))
        ->start();
  }
};

Server::Server(App& app) : impl_(std::make_unique<Impl>(app)) {}
Server::~Server() = default;

unsigned short Server::bind() {
  auto address = net::ip::make_address(impl_->app.settings.listen_host);
  tcp::endpoint ep{address, impl_->app.settings.listen_port};
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(net::socket_base::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen(net::socket_base::max_listen_connections);
  impl_->accept();
  return impl_->acceptor.local_endpoint().port();
}

void Server::run(int threads) {
  net::signal_set signals(impl_->ioc, SIGINT, SIGTERM);
  signals.async_wait([this](beast::error_code, int) { stop(); });
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : pool) t.join();
}

void Server::stop() {
  net::post(impl_->ioc, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
    impl_->accept_pause.cancel();
    impl_->ioc.stop();
  });
}

}  // namespace kelvane::http
