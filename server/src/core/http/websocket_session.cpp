#include "core/http/websocket_session.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

#include "core/http/websocket_frames.hpp"
#include "core/live/hub.hpp"

namespace kelvane::http {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using live::ErrorCode;
using live::Frame;
using Clock = std::chrono::steady_clock;

// A client that stops reading must not make the server hold its events for
// ever: past these bounds the connection is closed and the client reconnects.
constexpr std::size_t kMaxQueuedFrames = 4096;
constexpr std::size_t kMaxQueuedBytes = 8 * 1024 * 1024;
// Client messages are small protocol frames (subscribe, ping).
constexpr std::size_t kMaxClientMessage = 16 * 1024;
// Frames gathered into one write (two buffers each, well under IOV_MAX).
constexpr std::size_t kMaxFramesPerWrite = 64;
// Silence from the client: a ping at half the limit, the connection ends at the limit.
constexpr auto kIdleLimit = std::chrono::seconds(live::kActivityTimeoutSeconds + 30);
constexpr auto kTick = std::chrono::seconds(10);
// How long a closing connection waits for the client's close frame.
constexpr auto kCloseWait = std::chrono::seconds(10);
constexpr auto kHandshakeTimeout = std::chrono::seconds(30);

class WebSocketSession;

// One strand shared by a group of sessions: the hub queues an event to all of
// the group's subscribers in one handler instead of one post per connection.
class StrandLane final : public live::Lane {
 public:
  explicit StrandLane(net::any_io_executor strand) : strand_(std::move(strand)) {}
  const net::any_io_executor& strand() const { return strand_; }
  void deliver(Frame frame, std::vector<std::shared_ptr<live::Connection>> targets) override;

 private:
  net::any_io_executor strand_;
};

// The lanes of one io_context: about one per core, handed out in turn.
class LaneService final : public net::execution_context::service {
 public:
  static inline net::execution_context::id id;

  explicit LaneService(net::execution_context& ctx) : service(ctx) {
    // Sockets of the live server (and its tests) always belong to an io_context.
    auto* ioc = static_cast<net::io_context*>(&ctx);
    unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    for (unsigned i = 0; i < count; ++i)
      lanes_.push_back(std::make_unique<StrandLane>(net::make_strand(ioc->get_executor())));
  }

  StrandLane& next() {
    return *lanes_[next_.fetch_add(1, std::memory_order_relaxed) % lanes_.size()];
  }

 private:
  void shutdown() override {}
  std::vector<std::unique_ptr<StrandLane>> lanes_;
  std::atomic<std::size_t> next_{0};
};

class WebSocketSession final : public live::Connection,
                               public std::enable_shared_from_this<WebSocketSession> {
 public:
  WebSocketSession(net::ip::tcp::socket&& socket, live::Hub& hub, StrandLane& lane,
                   std::shared_ptr<void> ticket)
      : lane_(lane),
        strand_(lane.strand()),
        handshake_(std::in_place, std::move(socket)),
        socket_(strand_),
        timer_(strand_),
        hub_(hub),
        ticket_(std::move(ticket)),
        reader_(kMaxClientMessage) {}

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

  live::Lane* lane() const override { return &lane_; }

  void close(ErrorCode code, std::string_view reason) override {
    net::post(strand_, [self = shared_from_this(), code, reason = std::string(reason)] {
      self->begin_close(static_cast<std::uint16_t>(code), reason);
    });
  }

  // On the lane's strand: one event for this connection.
  void enqueue(Frame frame) {
    if (finished_ || closing_) return;
    if (queue_.size() >= kMaxQueuedFrames || queued_bytes_ + frame->size() > kMaxQueuedBytes) {
      // Slow consumer: drop what waits and close.
      drop_waiting();
      begin_close(static_cast<std::uint16_t>(ErrorCode::over_capacity),
                  "Too many events waiting for this connection");
      return;
    }
    queued_bytes_ += frame->size();
    queue_.push_back({std::move(frame), true});
    write_pending();
  }

 private:
  struct Pending {
    Frame data;
    bool text;  // a text message (header added on write); else a whole control frame
  };

  void accept(beast::http::request<beast::http::string_body> req) {
    // Only the upgrade goes through the library stream; the session frames its own messages.
    beast::get_lowest_layer(*handshake_).expires_after(kHandshakeTimeout);
    handshake_->set_option(websocket::stream_base::decorator([](websocket::response_type& res) {
      res.set(beast::http::field::server, "kelvane-server");
    }));
    // Compression stays off: it would cost CPU per subscriber for frames of a few hundred bytes.
    websocket::permessage_deflate no_deflate;
    no_deflate.server_enable = false;
    handshake_->set_option(no_deflate);
    auto handshake_error = live::check_handshake_target(
        std::string_view(req.target().data(), req.target().size()), hub_.app_key());
    handshake_->async_accept(
        req, net::bind_executor(strand_,
                                [self = shared_from_this(), handshake_error](beast::error_code ec) {
                                  self->on_accept(ec, handshake_error);
                                }));
  }

  void on_accept(beast::error_code ec, const std::optional<live::HandshakeError>& handshake_error) {
    if (ec) return;
    beast::get_lowest_layer(*handshake_).expires_never();
    socket_ = beast::get_lowest_layer(*handshake_).release_socket();
    handshake_.reset();
    // Events are small frames that should leave at once, not wait for the previous ACK.
    beast::error_code ignored;
    socket_.set_option(net::ip::tcp::no_delay(true), ignored);
    last_read_ = Clock::now();
    tick();
    if (handshake_error) {
      // The protocol reports a refused connection as an error event, then the close code.
      queue_.push_back({std::make_shared<const std::string>(live::encode_error(
                            static_cast<int>(handshake_error->code), handshake_error->message)),
                        true});
      begin_close(static_cast<std::uint16_t>(handshake_error->code), handshake_error->message);
      read();
      return;
    }
    attached_ = true;
    hub_.attach(shared_from_this());
    read();
  }

  void read() {
    socket_.async_read_some(net::buffer(read_buffer_),
                            net::bind_executor(strand_, [self = shared_from_this()](
                                                            beast::error_code ec, std::size_t n) {
                              self->on_read(ec, n);
                            }));
  }

  void on_read(beast::error_code ec, std::size_t n) {
    if (ec) return finish();  // closed by the peer, or by us
    last_read_ = Clock::now();
    ping_sent_ = false;
    reader_.append(std::string_view(read_buffer_.data(), n));
    ws::Incoming msg;
    for (;;) {
      auto result = reader_.next(msg);
      if (result == ws::FrameReader::Result::need_more) break;
      if (result != ws::FrameReader::Result::message) {
        // 1002 protocol error, 1009 message too big. Nothing more is understood; reading
        // goes on only to notice when the client goes away.
        if (!closing_) {
          bool too_big = result == ws::FrameReader::Result::too_big;
          drop_waiting();
          begin_close(too_big ? 1009 : 1002, too_big ? "Message too big" : "Protocol error");
        }
        close_received_ = true;  // no close frame can be read from a broken stream
        if (close_sent_) shut_down();
        break;
      }
      on_message(msg);
      if (finished_) return;
    }
    read();
  }

  void on_message(ws::Incoming& msg) {
    switch (msg.opcode) {
      case ws::Opcode::text:
        if (attached_ && !closing_) hub_.handle_message(shared_from_this(), msg.payload);
        break;
      case ws::Opcode::binary:
        if (attached_ && !closing_)
          enqueue(std::make_shared<const std::string>(
              live::encode_error(std::nullopt, "Binary messages are not supported")));
        break;
      case ws::Opcode::ping:
        push_control(ws::control_frame(ws::Opcode::pong, msg.payload));
        break;
      case ws::Opcode::close: {
        close_received_ = true;
        if (closing_) {
          if (close_sent_) shut_down();
          break;
        }
        // Echo the client's code; the events still waiting are of no use to it.
        std::uint16_t code = 1000;
        if (msg.payload.size() >= 2)
          code = static_cast<std::uint16_t>((static_cast<unsigned char>(msg.payload[0]) << 8) |
                                            static_cast<unsigned char>(msg.payload[1]));
        drop_waiting();
        begin_close(code, {});
        break;
      }
      default:
        break;
    }
  }

  void push_control(std::string frame) {
    if (finished_ || close_queued_) return;
    queue_.push_back({std::make_shared<const std::string>(std::move(frame)), false});
    write_pending();
  }

  // Frees the queued frames except those a write is still reading.
  void drop_waiting() {
    while (queue_.size() > in_flight_) {
      if (queue_.back().text) queued_bytes_ -= queue_.back().data->size();
      queue_.pop_back();
    }
  }

  // Everything pending (up to a bound) leaves in one gathered write.
  void write_pending() {
    if (writing_ || finished_ || queue_.empty()) return;
    buffers_.clear();
    in_flight_ = std::min(queue_.size(), kMaxFramesPerWrite);
    for (std::size_t i = 0; i < in_flight_; ++i) {
      const Pending& p = queue_[i];
      if (p.text) {
        headers_[i] = ws::frame_header(ws::Opcode::text, p.data->size());
        buffers_.emplace_back(headers_[i].bytes.data(), headers_[i].size);
      }
      buffers_.emplace_back(p.data->data(), p.data->size());
    }
    writing_ = true;
    net::async_write(
        socket_, buffers_,
        net::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
          self->on_write(ec);
        }));
  }

  void on_write(beast::error_code ec) {
    writing_ = false;
    if (ec) {
      in_flight_ = 0;
      drop_waiting();
      return close_socket();
    }
    for (; in_flight_ > 0; --in_flight_) {
      if (queue_.front().text) queued_bytes_ -= queue_.front().data->size();
      if (queue_.front().data == close_frame_) close_sent_ = true;
      queue_.pop_front();
    }
    if (close_sent_) {
      close_frame_.reset();
      if (close_received_) return shut_down();
      return;  // waiting for the client's close frame (bounded by the tick)
    }
    write_pending();
  }

  void begin_close(std::uint16_t code, std::string_view reason) {
    if (finished_ || closing_) return;
    closing_ = true;
    close_deadline_ = Clock::now() + kCloseWait;
    hub_.detach(this);
    close_frame_ = std::make_shared<const std::string>(
        ws::control_frame(ws::Opcode::close, ws::close_payload(code, reason)));
    queue_.push_back({close_frame_, false});  // after the frames already queued
    close_queued_ = true;
    write_pending();
  }

  // The close handshake is done: the server ends the TCP connection first.
  void shut_down() {
    beast::error_code ignored;
    socket_.shutdown(net::ip::tcp::socket::shutdown_send, ignored);
    close_socket();
  }

  void close_socket() {
    beast::error_code ignored;
    socket_.close(ignored);  // the pending read ends with an error and finishes the session
  }

  void finish() {
    finished_ = true;
    in_flight_ = writing_ ? in_flight_ : 0;
    drop_waiting();
    timer_.cancel();
    close_socket();
    hub_.detach(this);
  }

  void tick() {
    timer_.expires_after(kTick);
    timer_.async_wait(
        net::bind_executor(strand_, [self = shared_from_this()](beast::error_code ec) {
          if (ec || self->finished_) return;
          self->on_tick();
        }));
  }

  void on_tick() {
    auto now = Clock::now();
    if (closing_ && now > close_deadline_) return close_socket();
    auto idle = now - last_read_;
    if (idle > kIdleLimit) return close_socket();
    if (idle > kIdleLimit / 2 && !ping_sent_ && !closing_) {
      ping_sent_ = true;
      push_control(ws::control_frame(ws::Opcode::ping, {}));
    }
    tick();
  }

  StrandLane& lane_;
  net::any_io_executor strand_;  // the lane's strand: every handler of the session runs on it
  std::optional<websocket::stream<beast::tcp_stream>> handshake_;
  net::ip::tcp::socket socket_;
  net::steady_timer timer_;
  live::Hub& hub_;
  std::shared_ptr<void> ticket_;  // the connection's place in the per-address count
  std::array<char, 4096> read_buffer_{};
  ws::FrameReader reader_;
  std::deque<Pending> queue_;
  std::size_t queued_bytes_ = 0;  // of text frames
  std::size_t in_flight_ = 0;     // frames at the front of the queue a write is reading
  std::array<ws::Header, kMaxFramesPerWrite> headers_{};
  std::vector<net::const_buffer> buffers_;
  Frame close_frame_;
  Clock::time_point last_read_{};
  Clock::time_point close_deadline_{};
  bool writing_ = false;
  bool attached_ = false;
  bool closing_ = false;
  bool close_queued_ = false;
  bool close_sent_ = false;
  bool close_received_ = false;
  bool ping_sent_ = false;
  bool finished_ = false;
};

void StrandLane::deliver(Frame frame, std::vector<std::shared_ptr<live::Connection>> targets) {
  net::post(strand_, [frame = std::move(frame), targets = std::move(targets)] {
    // Every target was given this lane by its session, so it is one.
    for (const auto& target : targets) static_cast<WebSocketSession&>(*target).enqueue(frame);
  });
}

}  // namespace

void start_websocket_session(net::ip::tcp::socket socket,
                             beast::http::request<beast::http::string_body> req, live::Hub& hub,
                             std::shared_ptr<void> ticket) {
  auto& ctx = net::query(socket.get_executor(), net::execution::context);
  auto& lane = net::use_service<LaneService>(ctx).next();
  std::make_shared<WebSocketSession>(std::move(socket), hub, lane, std::move(ticket))
      ->start(std::move(req));
}

}  // namespace kelvane::http
