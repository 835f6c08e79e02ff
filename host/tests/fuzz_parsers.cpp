// libFuzzer target: path resolution, update manifest, semver and minisign parsers, and the
// page bridge's message parser.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>
#include <string_view>

#include "assets/pack_writer.hpp"
#include "assets/resolve.hpp"
#include "bridge/capability.hpp"
#include "bridge/message.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update/semver.hpp"

using namespace kelvane;

namespace {
// Nesting of a parsed value: 0 for a scalar, and one more than the deepest child for an array or
// object. So {"a":[1]} is 2 and an empty array is 1.
std::size_t depth_of(const nlohmann::json& j) {
  std::size_t d = 0;
  if (j.is_structured())
    for (const auto& v : j) d = std::max(d, depth_of(v));
  return j.is_structured() ? d + 1 : 0;
}

// A call that parses is never nested deeper than the cap, and the capability
// check never throws on what the parser lets through.
void bridge_message(std::string_view in) {
  static const std::string key = "00112233445566778899aabbccddeeff";
  auto parsed = bridge::parse_message(in, key);
  auto* m = std::get_if<bridge::Message>(&parsed);
  if (!m) return;
  // The parser's depth counts the message object around args, hence the +1. An accepted message
  // must also carry exactly the expected key.
  if (m->key != key || depth_of(m->args) + 1 > bridge::kMaxDepth) __builtin_trap();
  // The sender is fixed to the app origin, so calls are not all refused on origin alone.
  bridge::authorize(key, m->key, "kelvane://app/", m->cmd, m->args);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built once per process with four pages, including /index.html, at quality 1; the packing
  // tool's default is 11.
  static const auto blob = assets::build_blob({{"/index.html", "i"},
                                               {"/about.html", "a"},
                                               {"/docs/index.html", "d"},
                                               {"/assets/app.js", "j"}},
                                              1);
  static const auto table = *assets::Table::open(blob);
  if (size == 0) return 0;
  // The first byte picks the parser and the remaining size - 1 bytes are its input. An empty input
  // has no selector byte, hence the early return above.
  std::string in(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 6) {
    case 0: {
      auto r = assets::resolve(table, in);
      if (!r) __builtin_trap();  // index.html is always the last fallback
      assets::mime_type(r->key, in);
      break;
    }
    case 1:
      // The selector's top bit sets the final flag, so both settings are fuzzed: 0x01 reaches this
      // case with the flag off and 0x85 with it on.
      update::evaluate_manifest(200, in, "1.0.0", update::kTarget, data[0] & 0x80);
      break;
    case 2: {
      auto sig = update::parse_signature(in);
      auto pk = update::parse_public_key(in);
      if (sig) {
        update::PublicKey k;
        k.key_id = sig->key_id;
        // Only the signature's key id is copied into an otherwise default key, so verify gets past
        // its key id comparison. The message is the whole input, selector byte included.
        update::verify(k, *sig, {data, size});
        update::trusted_comment_binds(sig->trusted_comment, "1.0.1", update::kTarget);
      }
      (void)pk;
      break;
    }
    case 3:
      update::is_newer("1.0.0", in);
      break;
    case 4:
      assets::Table::open({data + 1, size - 1});
      break;
    case 5:
      bridge_message(in);
      break;
  }
  return 0;
}
