/*
 * Decides whether a message from the web view may reach a host plug-in, giving either an Allowed
 * command with a rebuilt argument object or a Refused reason. authorize first checks the launch
 * key in constant time, then the sender's address, and then matches the command name against a
 * fixed list. Each branch validates its arguments with the helpers in the anonymous namespace. It
 * then copies only the checked fields into the result, so plug-ins never see keys the page added.
 */
#include "bridge/capability.hpp"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <regex>
#include <variant>

#include "bridge/print_request.hpp"

namespace kelvane::bridge {
namespace {
using nlohmann::json;

Refused refuse(std::string why) {
  return Refused{std::move(why)};
}

// Goes through unsigned char so bytes above 0x7f never reach tolower as negative values;
// opener_url_allowed uses this to compare schemes without regard to case.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Only the listed keys may appear; a key listed as optional may be null.
bool only_keys(const json& args, std::initializer_list<std::string_view> keys) {
  // An unlisted key is tolerated when its value is null, so {"path":"x","extra":null} passes
  // {"path","with"}. Null args pass every list, including the empty one, while any other
  // non-object value fails.
  if (args.is_null()) return true;
  if (!args.is_object()) return false;
  for (auto& [k, v] : args.items()) {
    bool known = std::find(keys.begin(), keys.end(), k) != keys.end();
    if (!known && !v.is_null()) return false;
  }
  return true;
}

// A missing, non-string, empty or longer-than-kMaxString value all give nullopt, so callers need
// not tell these cases apart.
std::optional<std::string> string_arg(const json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_string()) return std::nullopt;
  auto s = args[name].get<std::string>();
  if (s.empty() || s.size() > kMaxString) return std::nullopt;
  return s;
}

// Resource ids must be JSON integers in 1..UINT32_MAX. Reading through int64 catches 0, negatives
// and values such as 4294967296 before narrowing, and a float like 3.0 is not an integer, so it
// fails.
std::optional<std::uint32_t> rid_arg(const json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_number_integer())
    return std::nullopt;
  auto v = args[name].get<std::int64_t>();
  if (v <= 0 || v > std::int64_t(UINT32_MAX)) return std::nullopt;
  return std::uint32_t(v);
}
}  // namespace

bool is_app_uri(std::string_view uri) {
  std::string prefix = std::string(kOrigin) + "/";
  return uri.substr(0, prefix.size()) == prefix || uri == kOrigin;
}

std::optional<std::string> with_root_path(std::string_view origin, std::string_view uri) {
  if (origin.empty() || uri.substr(0, origin.size()) != origin) return std::nullopt;
  std::string_view rest = uri.substr(origin.size());
  if (!rest.empty() && rest.front() != '?' && rest.front() != '#') return std::nullopt;
  return std::string(origin) + "/" + std::string(rest);
}

// The anchored pattern needs a scheme, at least one word character and then at least one more
// character, with the scheme matched case-sensitively. For example "tel:+12" passes, but "tel:+1"
// fails because \w+ takes the "1" and .+ has nothing left.
bool shell_open_target_allowed(std::string_view target) {
  static const std::regex pattern(R"(^((mailto:\w+)|(tel:\+?\w+)|(https?://\w+)).+)",
                                  std::regex::ECMAScript | std::regex::optimize);
  if (target.size() > kMaxString) return false;
  // Control characters never belong in a link handed to the system.
  for (unsigned char c : target)
    if (c < 0x20 || c == 0x7f) return false;
  return std::regex_search(target.begin(), target.end(), pattern);
}

bool opener_url_allowed(std::string_view url) {
  if (url.size() > kMaxString) return false;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  std::string l = lower(url.substr(0, 8));
  for (std::string_view p : {"mailto:", "tel:", "http://", "https://"})
    if (l.substr(0, p.size()) == p) return true;
  return false;
}

// Here 0 is a valid channel, unlike a resource id. In an object, "__channel" is used over "id"
// when both are present.
std::optional<std::uint32_t> channel_id(const json& v) {
  auto from_num = [](const json& n) -> std::optional<std::uint32_t> {
    if (!n.is_number_integer()) return std::nullopt;
    auto x = n.get<std::int64_t>();
    if (x < 0 || x > std::int64_t(UINT32_MAX)) return std::nullopt;
    return std::uint32_t(x);
  };
  if (v.is_number()) return from_num(v);
  if (v.is_object()) {
    if (v.contains("__channel")) return from_num(v["__channel"]);
    if (v.contains("id")) return from_num(v["id"]);
    return std::nullopt;
  }
  if (v.is_string()) {
    auto s = v.get<std::string>();
    const std::string p = "__CHANNEL__:";
    // The string form needs the prefix and 1 to 10 digits. Ten digits can still exceed UINT32_MAX,
    // so the value builds in 64 bits and is checked after the loop; "__CHANNEL__:4294967296" is
    // refused.
    if (s.rfind(p, 0) != 0 || s.size() == p.size() || s.size() > p.size() + 10) return std::nullopt;
    std::uint64_t x = 0;
    for (char c : s.substr(p.size())) {
      if (c < '0' || c > '9') return std::nullopt;
      x = x * 10 + std::uint64_t(c - '0');
    }
    if (x > UINT32_MAX) return std::nullopt;
    return std::uint32_t(x);
  }
  return std::nullopt;
}

// The key and sender are checked before the command name is read, so a caller without both gets no
// hint about commands. Every branch returns a fresh json built from validated values instead of
// forwarding args.
std::variant<Allowed, Refused> authorize(std::string_view launch_key, std::string_view given_key,
                                         std::string_view sender_uri, std::string_view cmd,
                                         const json& args) {
  // The size check must come first because sodium_memcmp reads launch_key.size() bytes from both
  // buffers. An empty launch key refuses every call.
  if (launch_key.empty() || given_key.size() != launch_key.size() ||
      sodium_memcmp(launch_key.data(), given_key.data(), launch_key.size()) != 0)
    return refuse("invalid launch key");
  if (!is_app_uri(sender_uri))
    return refuse("calls are only accepted from " + std::string(kOrigin));
  const std::string c(cmd);
  auto not_allowed = [&] { return refuse("command not allowed: " + c); };
  auto bad_args = [&] { return refuse("invalid arguments for " + c); };

  if (c == "plugin:shell|open") {
    if (!only_keys(args, {"path", "with"})) return bad_args();
    if (args.contains("with") && !args["with"].is_null())
      return refuse("shell open with a program is not allowed");
    auto path = string_arg(args, "path");
    if (!path) return bad_args();
    if (!shell_open_target_allowed(*path))
      return refuse("target not allowed for shell open: " + *path);
    return Allowed{Command::ShellOpen, json{{"path", *path}}};
  }
  if (c == "plugin:opener|open_url") {
    if (!only_keys(args, {"url", "with"})) return bad_args();
    if (args.contains("with") && !args["with"].is_null())
      return refuse("opening with a program is not allowed");
    auto url = string_arg(args, "url");
    if (!url) return bad_args();
    if (!opener_url_allowed(*url)) return refuse("url not allowed: " + *url);
    return Allowed{Command::OpenerOpenUrl, json{{"url", *url}}};
  }
  // Only "path" is forwarded, and it must be absolute. A "paths" entry passes only_keys but is
  // dropped.
  if (c == "plugin:opener|reveal_item_in_dir") {
    if (!only_keys(args, {"path", "paths"})) return bad_args();
    auto path = string_arg(args, "path");
    if (!path || path->front() != '/') return bad_args();
    return Allowed{Command::OpenerRevealItemInDir, json{{"path", *path}}};
  }
  if (c == "plugin:process|restart") {
    if (!only_keys(args, {})) return bad_args();
    return Allowed{Command::ProcessRestart, json::object()};
  }
  if (c == "plugin:updater|check") {
    // The client sends no options; extra headers, proxies or downgrades are not offered.
    if (!only_keys(args, {})) return bad_args();
    return Allowed{Command::UpdaterCheck, json::object()};
  }
  // Both download commands share one validation; the enum is picked from the name afterwards.
  // onEvent is turned into a plain number whatever form the page sent.
  if (c == "plugin:updater|download" || c == "plugin:updater|download_and_install") {
    if (!only_keys(args, {"rid", "onEvent"})) return bad_args();
    auto rid = rid_arg(args, "rid");
    auto ch =
        args.is_object() && args.contains("onEvent") ? channel_id(args["onEvent"]) : std::nullopt;
    if (!rid || !ch) return bad_args();
    return Allowed{c == "plugin:updater|download" ? Command::UpdaterDownload
                                                  : Command::UpdaterDownloadAndInstall,
                   json{{"rid", *rid}, {"onEvent", *ch}}};
  }
  if (c == "plugin:updater|install") {
    if (!only_keys(args, {"updateRid", "bytesRid"})) return bad_args();
    auto u = rid_arg(args, "updateRid"), b = rid_arg(args, "bytesRid");
    if (!u || !b) return bad_args();
    return Allowed{Command::UpdaterInstall, json{{"updateRid", *u}, {"bytesRid", *b}}};
  }
  if (c == "plugin:resources|close") {
    if (!only_keys(args, {"rid"})) return bad_args();
    auto rid = rid_arg(args, "rid");
    if (!rid) return bad_args();
    return Allowed{Command::ResourcesClose, json{{"rid", *rid}}};
  }
  // The document is decoded here only to refuse bad input early; Allowed carries the original
  // Base64 text and the resolved title.
  if (c == "plugin:printer|print_pdf") {
    auto req = parse_print_request(args);
    if (auto* why = std::get_if<std::string>(&req)) return refuse("cannot print: " + *why);
    return Allowed{Command::PrinterPrintPdf,
                   json{{"data", args["data"]}, {"title", std::get<PrintRequest>(req).title}}};
  }
  // Any name not matched above is refused, including those of commands the plug-ins could handle.
  return not_allowed();
}

}  // namespace kelvane::bridge
