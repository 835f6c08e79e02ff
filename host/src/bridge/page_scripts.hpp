// The scripts injected into our own pages before any page script runs.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kelvane::bridge {

// Name of the isolated script world that holds the launch key and the message
// handler; page scripts, other frames and remote documents cannot reach it.
inline constexpr std::string_view kBridgeWorld = "kelvane-bridge";

// Function body the host runs in the bridge world (arguments `id`, `payload`
// as JSON text) to deliver a streamed result to the page.
inline constexpr std::string_view kEmitScript =
    "if (typeof window.__kelvaneBridgeEmit === 'function') window.__kelvaneBridgeEmit(id, "
    "payload);";

// Page world: __KELVANE_IPC__, __KELVANE_DESKTOP__ and the start-up settings
// `startup` (an object) as __KELVANE_STARTUP__.
std::string page_world_script(const nlohmann::json& startup);

// Bridge world: `transport` is a JS expression yielding
// function(message) -> Promise<reply text>.
std::string bridge_world_script(std::string_view key_hex, std::string_view transport);

}  // namespace kelvane::bridge
