#include "core/http/websocket_session.hpp"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <memory>

#include "core/live/hub.hpp"

namespace kelvane::http {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using live::ErrorCode;
using live::Frame;

// A client that stops reading must not make the server hold its events for
// ever: past these bounds the connection is closed and the client reconnects.
constexpr std::size_t kMaxQueuedFrames = 4096;
constexpr std::size_t kMaxQueuedBytes = 8 * 1024 * 1024;
// Client messages are small protocol frames (subscribe, ping).
constexpr std::size_t kMaxClientMessage = 16 * 1024;

class WebSocketSession final : public live::Connection,
                               public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(net::ip::tcp::socket&& socket, live::Hub& hub, std::shared_ptr<void> ticket)
      : strand_(net::make_strand(socket.get_executor())),
        ws_(std::move(socket)),
        hub_(hub),
        ticket_(std::move(ticket)) {}

  ~WebSocketSession() override { hub_.detach(this); }

  void start(beast::http::request<beast::http::string_body> req) {
    net::dispatch(strand_, [self = shared_from_this(), req = std::move(req)]() mutable {
      self->accept(std::move(req));
    });
  }

  void send(Frame frame) override {
    net::post(strand_, [self = shared_from_this(), frame = std::move(frame)]() mutable {
      self->enqueue(std::move(frame));
    });
  }

  void close(ErrorCode code, std::string_view reason) override {
    net::post(strand_, [self = shared_from_this(), code, reason = std::string(reason)] {
      self->begin_close(code, reason);
    });
  }

 private:
  void accept(beast::http::request<beast::http::string_body> req) {
    beast::get_lowest_layer(ws_).expires_never();  // the websocket keeps its own timers from here
    // Events are small frames that should leave at once, not wait for the previous ACK.
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().set_option(net::ip::tcp::no_delay(true), ignored);
    auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = std::chrono::seconds(live::kActivityTimeoutSeconds + 30);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(beast::http::field::server, "kelvane-server");
    }));
    ws_.read_message_max(kMaxClientMessage);
    ws_.text(true);
    // Each event leaves as one unfragmented frame in one send (header and
    // payload together); compression stays off: it would cost CPU per
    // subscriber for frames of a few hundred bytes.
    ws_.auto_fragment(false);
    websocket::permessage_deflate no_deflate;
    no_deflate.server_enable = false;
    ws_.set_option(no_deflate);
    auto handshake_error = live::check_handshake_target(
        std::string_view(req.target().data(), req.target().size()), hub_.app_key());
    ws_.async_accept(req, net::bind_executor(strand_, [self = shared_from_this(),
                                                       handshake_error](beast::error_code ec) {
                       self->on_accept(ec, handshake_error);
                     }));
  }

  void on_accept(beast::error_code ec, const std::optional<live::HandshakeError>& handshake_error) {
    if (ec) return;
    if (handshake_error) {
      // The protocol reports a refused connection as an error event, then the close code.
      enqueue(std::make_shared<const std::string>(
          live::encode_error(static_cast<int>(handshake_error->code), handshake_error->message)));
      begin_close(handshake_error->code, handshake_error->message);
      read();
      return;
    }
    attached_ = true;
    hub_.attach(shared_from_this());
    read();
  }

  void read() {
    ws_.async_read(buffer_, net::bind_executor(strand_, [self = shared_from_this()](
                                                            beast::error_code ec, std::size_t) {
                     self->on_read(ec);
                   }));
  }

  void on_read(beast::error_code ec) {
    if (ec) {
      // Closed by the peer, timed out, or a protocol violation (e.g. oversized message).
      finished_ = true;
      drop_waiting();
      hub_.detach(this);
      return;
    }
    if (attached_ && !closing_) {
      if (ws_.got_text()) {
        auto data = buffer_.cdata();
        hub_.handle_message(shared_from_this(),
                            std::string_view(static_cast<const char*>(data.data()), data.size()));
      } else {
        enqueue(std::make_shared<const std::string>(
            live::encode_error(std::nullopt, "Binary messages are not supported")));
      }
    }
    buffer_.consume(buffer_.size());
    read();
  }

  void enqueue(Frame frame) {
    if (finished_ || closing_) return;
    if (queue_.size() >= kMaxQueuedFrames || queued_bytes_ + frame->size() > kMaxQueuedBytes) {
      // Slow consumer: drop what waits and close.
      drop_waiting();
      begin_close(ErrorCode::over_capacity, "Too many events waiting for this connection");
      return;
    }
    queued_bytes_ += frame->size();
    queue_.push_back(std::move(frame));
    if (!writing_) write_next();
  }

  // Frees the queued frames except the one an async_write is still reading.
  void drop_waiting() {
    while (queue_.size() > (writing_ ? 1u : 0u)) {
      queued_bytes_ -= queue_.back()->size();
      queue_.pop_back();
    }
  }

  void write_next() {
    writing_ = true;
    ws_.async_write(
        net::buffer(*queue_.front()),
        net::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
          self->on_write(ec);
        }));
  }

  void on_write(beast::error_code ec) {
    writing_ = false;
    if (ec) {
      finished_ = true;
      drop_waiting();
      return;
    }
    queued_bytes_ -= queue_.front()->size();
    queue_.pop_front();
    if (!queue_.empty() && !finished_)
      write_next();
    else if (close_pending_)
      send_close();
  }

  void begin_close(ErrorCode code, std::string_view reason) {
    if (finished_ || closing_) return;
    closing_ = true;
    close_code_ = code;
    close_reason_ = std::string(reason.substr(0, 120));  // a close reason fits in a control frame
    hub_.detach(this);
    if (writing_)
      close_pending_ = true;  // after the queued frames
    else
      send_close();
  }

  void send_close() {
    close_pending_ = false;
    websocket::close_reason reason(static_cast<websocket::close_code>(close_code_), close_reason_);
    ws_.async_close(reason,
                    net::bind_executor(strand_, [self = shared_from_this()](beast::error_code) {
                      self->finished_ = true;
                    }));
  }

  net::any_io_executor
      strand_;  // a strand; type-erased because Beast 1.74 cannot bind strand<any_io_executor>
  websocket::stream<beast::tcp_stream> ws_;
  live::Hub& hub_;
  std::shared_ptr<void> ticket_;  // the connection's place in the per-address count
  beast::flat_buffer buffer_;
  std::deque<Frame> queue_;
  std::size_t queued_bytes_ = 0;
  bool writing_ = false;
  bool attached_ = false;
  bool closing_ = false;
  bool close_pending_ = false;
  bool finished_ = false;
  ErrorCode close_code_ = ErrorCode::generic_reconnect;
  std::string close_reason_;
};

}  // namespace

void start_websocket_session(net::ip::tcp::socket socket,
                             beast::http::request<beast::http::string_body> req, live::Hub& hub,
                             std::shared_ptr<void> ticket) {
  std::make_shared<WebSocketSession>(std::move(socket), hub, std::move(ticket))
      ->start(std::move(req));
}

}  // namespace kelvane::http
