// The narrow seam between the host and a platform's window and web view.
// Everything platform-specific (window, web view, scheme handler, script
// messages, URI launch) lives behind this interface, one backend per file.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvane::shell {

struct WindowOptions {
  std::string label = "main";
  std::string title;
  int width = 1280, height = 800;
  int min_width = 1024, min_height = 600;
  bool resizable = true;
  bool centered = true;
  bool file_drop = true;
  std::string icon_name;
};

struct WebOptions {
  std::string scheme;     // "kelvane"
  std::string origin;     // "kelvane://app"
  std::string start_url;  // "kelvane://app/"
  std::string data_dir;   // profile (local storage, cookies)
  std::string cache_dir;
  std::string downloads_dir;
  // Both injected at document start, top frame, own origin only.
  std::string page_script;      // in the page's world: the globals the page uses
  std::string bridge_script;    // in `bridge_world`: the only world with the message channel
  std::string bridge_world;     // name of the isolated script world
  std::string message_channel;  // name of the script-message channel
  std::string emit_script;      // run in `bridge_world` with `id` and `payload` (JSON text)
  bool developer_tools = false;
  bool automation = false;
};

struct SchemeResponse {
  int status = 200;
  std::string mime;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string error;  // non-empty: the request fails with this message
};
using SchemeHandler = std::function<SchemeResponse(std::string_view method, std::string_view path)>;

// Answers one page call; resolve() takes a JSON text, reject() a message.
class Reply {
 public:
  virtual ~Reply() = default;
  virtual void resolve(std::string json) = 0;
  virtual void reject(std::string message) = 0;
};
using MessageHandler =
    std::function<void(std::string sender_uri, std::string body, std::shared_ptr<Reply> reply)>;

class Platform {
 public:
  virtual ~Platform() = default;
  // Connects to the display; returns an error text on failure.
  virtual std::string init(int* argc, char*** argv) = 0;
  virtual void set_scheme_handler(SchemeHandler h) = 0;
  virtual void set_message_handler(MessageHandler h) = 0;
  // JS expression that evaluates to a function(message) returning a Promise of the reply.
  virtual std::string transport_js(std::string_view channel) const = 0;
  virtual std::string open_window(const WindowOptions& w, const WebOptions& web) = 0;
  // Calls the page's streamed-result callback; `done` runs once the page has it.
  virtual void emit(std::uint32_t channel, std::string payload_json,
                    std::function<void()> done) = 0;
  // Runs `fn` on the main thread (callable from any thread).
  virtual void post(std::function<void()> fn) = 0;
  virtual bool launch_uri(const std::string& uri, std::string* error) = 0;
  virtual bool reveal_item(const std::string& path, std::string* error) = 0;
  virtual std::string current_uri() const = 0;
  // Prints a PDF document at its own page size; `done` gets an empty error and
  // the outcome ("dialog", "printed", "cancelled") or the reason it failed.
  virtual void print_pdf(std::string pdf, std::string title,
                         std::function<void(std::string error, std::string outcome)> done) = 0;
  // Runs the event loop until the window closes.
  virtual void run() = 0;
  // Ends the loop and tears the window and web view down so the profile is flushed.
  virtual void shutdown() = 0;
};

std::unique_ptr<Platform> make_platform();

}  // namespace kelvane::shell
