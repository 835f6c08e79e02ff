/*
 * Runs the update flow as commands that share a table of numbered resources. check fetches and
 * evaluates the manifest on a worker thread and stores any offered release under a new id.
 * download fetches that release on another thread, reports progress to a page channel, and checks
 * the signature. It then either installs at once or stores the verified bytes under a second id.
 * install pairs an update id with a bytes id of the same version, and ResourcesClose removes any
 * entry.
 */
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <thread>
#include <variant>
#include <vector>

#include "plugins/plugins.hpp"
#include "update/http.hpp"
#include "update/install.hpp"
#include "update/manifest.hpp"

namespace kelvane::plugins {
namespace {
using bridge::Command;
using nlohmann::json;

struct UpdateHandle {
  update::Release release;
};
// version is compared with the update handle's release when install pairs the two.
struct BytesHandle {
  std::string version;
  std::vector<std::uint8_t> bytes;  // verified
};

class Updater final : public Plugin {
 public:
  const char* name() const override { return "updater"; }
  bool handles(Command c) const override {
    return c == Command::UpdaterCheck || c == Command::UpdaterDownload ||
           c == Command::UpdaterInstall || c == Command::UpdaterDownloadAndInstall ||
           c == Command::ResourcesClose;
  }

  void call(const bridge::Allowed& c, std::shared_ptr<shell::Reply> reply) override {
    switch (c.command) {
      case Command::UpdaterCheck:
        return check(std::move(reply));
      case Command::UpdaterDownload:
      case Command::UpdaterDownloadAndInstall: {
        // The id must name an UpdateHandle, so passing the id a download returned, which is a
        // BytesHandle, is refused.
        auto rid = c.args["rid"].get<std::uint32_t>();
        auto it = resources_.find(rid);
        if (it == resources_.end() || !std::holds_alternative<UpdateHandle>(it->second))
          return reply->reject("unknown update resource id");
        download(std::get<UpdateHandle>(it->second).release, c.args["onEvent"].get<std::uint32_t>(),
                 c.command == Command::UpdaterDownloadAndInstall, rid, std::move(reply));
        return;
      }
      case Command::UpdaterInstall: {
        auto u = resources_.find(c.args["updateRid"].get<std::uint32_t>());
        auto b = resources_.find(c.args["bytesRid"].get<std::uint32_t>());
        if (u == resources_.end() || !std::holds_alternative<UpdateHandle>(u->second))
          return reply->reject("unknown update resource id");
        if (b == resources_.end() || !std::holds_alternative<BytesHandle>(b->second))
          return reply->reject("unknown download resource id");
        auto& bytes = std::get<BytesHandle>(b->second);
        // Version equality is the only link between the two handles, so bytes checked for one
        // release cannot be installed under an update id with another version.
        if (bytes.version != std::get<UpdateHandle>(u->second).release.version)
          return reply->reject("the downloaded bytes belong to another update");
        auto err = update::install_executable(services_.exe_path, bytes.bytes);
        if (!err.empty()) return reply->reject("install failed: " + err);
        return reply->resolve("null");
      }
      case Command::ResourcesClose: {
        // Works on either kind of handle; erase returns 0 for an unknown id.
        if (resources_.erase(c.args["rid"].get<std::uint32_t>()) == 0)
          return reply->reject("unknown resource id");
        return reply->resolve("null");
      }
      default:
        return reply->reject("not an updater command");
    }
  }

 private:
  // Ids start at 1 and only grow, so none is reused or 0 until the counter wraps.
  std::uint32_t add(std::variant<UpdateHandle, BytesHandle> r) {
    std::uint32_t id = next_++;
    resources_.emplace(id, std::move(r));
    return id;
  }

  void check(std::shared_ptr<shell::Reply> reply) {
    auto endpoint = services_.update_endpoint;
    update::HttpOptions opts{services_.allow_loopback_http, 1u << 20};
    auto running = services_.running_version;
    // Endpoint, options and running version are copied into the thread. resources_ is touched only
    // by the completion posted through the platform, which calls add.
    std::thread([this, endpoint, opts, reply, running] {
      std::string body;
      auto res = update::http_get(endpoint, opts, nullptr, [&](const char* p, std::size_t n) {
        body.append(p, n);
        return true;
      });
      // A transport error becomes a CheckError; otherwise evaluate_manifest picks NoUpdate,
      // CheckError or Release from the status and body.
      update::CheckResult r =
          res.error.empty()
              ? update::evaluate_manifest(res.status, body, running, update::kTarget,
                                          opts.allow_loopback_http)
              : update::CheckResult(update::CheckError{"update check failed: " + res.error});
      services_.platform->post([this, r = std::move(r), reply, running] {
        // No update resolves with null, while a Release gets a new resource id that later download
        // calls must send back.
        if (std::holds_alternative<update::NoUpdate>(r)) return reply->resolve("null");
        if (auto* e = std::get_if<update::CheckError>(&r)) return reply->reject(e->message);
        const auto& rel = std::get<update::Release>(r);
        auto rid = add(UpdateHandle{rel});
        json out = {{"rid", rid},
                    {"currentVersion", running},
                    {"version", rel.version},
                    {"date", rel.pub_date ? json(*rel.pub_date) : json(nullptr)},
                    {"body", rel.notes ? json(*rel.notes) : json(nullptr)},
                    {"rawJson", rel.raw}};
        reply->resolve(out.dump());
      });
    }).detach();
  }

  void download(update::Release rel, std::uint32_t channel, bool and_install,
                std::uint32_t update_rid, std::shared_ptr<shell::Reply> reply) {
    auto* platform = services_.platform;
    auto key = services_.public_key;
    update::HttpOptions opts{services_.allow_loopback_http, 512u << 20};
    // Each event is serialized on the worker and posted, so emit goes through the platform rather
    // than running on the worker.
    auto send = [platform, channel](json ev) {
      platform->post([platform, channel, s = ev.dump()] { platform->emit(channel, s, nullptr); });
    };
    std::thread([this, rel, opts, key, send, platform, channel, and_install, update_rid, reply] {
      std::vector<std::uint8_t> bytes;
      std::size_t pending = 0;
      auto last = std::chrono::steady_clock::now();
      auto res = update::http_get(
          rel.url, opts,
          [&](std::optional<std::uint64_t> len) {
            send({{"event", "Started"},
                  {"data", {{"contentLength", len ? json(*len) : json(nullptr)}}}});
          },
          [&](const char* p, std::size_t n) {
            bytes.insert(bytes.end(), p, p + n);
            pending += n;
            auto now = std::chrono::steady_clock::now();
            // Progress is capped at one event per 50 ms, with bytes in between summed in pending.
            // Chunks of 100, 200 and 300 bytes within one window are reported as a single
            // chunkLength of 600.
            if (now - last >= std::chrono::milliseconds(50)) {
              send({{"event", "Progress"}, {"data", {{"chunkLength", pending}}}});
              pending = 0;
              last = now;
            }
            return true;
          });
      // Flushes the rest, so reported chunk lengths add up to all bytes received.
      if (pending) send({{"event", "Progress"}, {"data", {{"chunkLength", pending}}}});
      std::string err = res.error;
      // A transfer that finished with a status outside 2xx counts as an error before any
      // verification.
      if (err.empty() && (res.status < 200 || res.status > 299))
        err = "download answered status " + std::to_string(res.status);
      if (err.empty()) {
        // Nothing downloaded is kept, written or run unless this passes.
        std::string why;
        // Three checks must pass in turn: the signature text parses, it verifies over the exact
        // downloaded bytes with the bound public key, and its trusted comment binds this release's
        // version and target.
        auto sig = update::parse_signature(rel.signature, &why);
        if (!sig)
          err = "bad signature: " + why;
        else if (auto v = update::verify(key, *sig, bytes); !v.empty())
          err = v;
        else if (!update::trusted_comment_binds(sig->trusted_comment, rel.version, update::kTarget))
          err = "the signed version does not match the offered version " + rel.version;
      }
      // Bytes are moved into the completion; on error they are dropped with the lambda and never
      // stored.
      platform->post([this, err, bytes = std::move(bytes), rel, platform, channel, and_install,
                      update_rid, reply]() mutable {
        if (!err.empty()) return reply->reject("download failed: " + err);
        // When installing at once, the reply resolves only inside the callback given to emit for
        // the Finished event.
        if (and_install) {
          auto ierr = update::install_executable(services_.exe_path, bytes);
          if (!ierr.empty()) return reply->reject("install failed: " + ierr);
          platform->emit(channel, json{{"event", "Finished"}}.dump(),
                         [reply] { reply->resolve("null"); });
          return;
        }
        (void)update_rid;
        // Otherwise the verified bytes become a BytesHandle, and the reply resolves with its id as
        // number text for a later install call.
        auto rid = add(BytesHandle{rel.version, std::move(bytes)});
        platform->emit(channel, json{{"event", "Finished"}}.dump(),
                       [reply, rid] { reply->resolve(std::to_string(rid)); });
      });
    }).detach();
  }

  std::map<std::uint32_t, std::variant<UpdateHandle, BytesHandle>> resources_;
  std::uint32_t next_ = 1;
};
}  // namespace

std::unique_ptr<Plugin> make_updater() {
  return std::make_unique<Updater>();
}

}  // namespace kelvane::plugins
