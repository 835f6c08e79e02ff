// The live-events websocket: a Beast websocket stream speaking the Pusher
// protocol through live::Hub. The HTTP server hands over the socket and the
// upgrade request of GET /app/{key}.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <memory>

namespace kelvane::live {
class Hub;
}

namespace kelvane::http {

void start_websocket_session(boost::asio::ip::tcp::socket socket,
                             boost::beast::http::request<boost::beast::http::string_body> req,
                             live::Hub& hub, std::shared_ptr<void> ticket = nullptr);

}  // namespace kelvane::http
