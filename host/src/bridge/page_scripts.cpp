#include "bridge/page_scripts.hpp"

namespace kelvane::bridge {
namespace {
// Globals the page sees: __KELVANE_IPC__ {invoke, transformCallback,
// unregisterCallback} and the flag __KELVANE_DESKTOP__ (true). The key lives
// only in this closure.
constexpr std::string_view kBridge = R"JS((() => {
  "use strict";
  if (location.protocol !== "kelvane:" || location.host !== "app" || window.top !== window) return;
  if (Object.prototype.hasOwnProperty.call(window, "__KELVANE_IPC__")) return;
  const KEY = "@KEY@";
  const post = @TRANSPORT@;
  const callbacks = new Map();
  const randomId = () => {
    const a = new Uint32Array(1);
    do { crypto.getRandomValues(a); } while (a[0] === 0 || callbacks.has(a[0]));
    return a[0];
  };
  function transformCallback(callback, once = false) {
    const id = randomId();
    callbacks.set(id, { callback, once: !!once });
    return id;
  }
  function unregisterCallback(id) {
    callbacks.delete(id);
  }
  function emit(id, payload) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try { if (typeof entry.callback === "function") entry.callback(payload); } catch (e) { console.error(e); }
  }
  function toError(e) {
    if (e instanceof Error) return e;
    return new Error(typeof e === "string" ? e : (e && e.message) || String(e));
  }
  async function invoke(cmd, args = {}, options = undefined) {
    if (typeof cmd !== "string") throw new Error("invoke: the command must be a string");
    const prepared = {};
    if (args && typeof args === "object") {
      for (const [k, v] of Object.entries(args)) {
        prepared[k] = typeof v === "function" ? { __channel: transformCallback(v) } : v;
      }
    }
    let text;
    try {
      text = await post(JSON.stringify({ key: KEY, cmd, args: prepared }));
    } catch (e) {
      throw toError(e);
    }
    return text === undefined || text === null || text === "" ? null : JSON.parse(text);
  }
  const ipc = Object.freeze({ invoke, transformCallback, unregisterCallback, __emit: emit });
  Object.defineProperty(window, "__KELVANE_IPC__", { value: ipc, writable: false, configurable: false });
  Object.defineProperty(window, "__KELVANE_DESKTOP__", { value: true, writable: false, configurable: false });

  const logFailure = (e) => console.error("[host]", e && e.message ? e.message : e);
  // Links meant for a new tab go to the system handler (shell open).
  const onBodyClick = (e) => {
    const a = e.target instanceof Element ? e.target.closest("a") : null;
    if (!a) return;
    const href = a.getAttribute("href");
    if (href && /^(https?:\/\/|mailto:|tel:)/.test(href) && a.target === "_blank") {
      e.preventDefault();
      invoke("plugin:shell|open", { path: href }).catch(logFailure);
    }
  };
  const attach = () => document.body && document.body.addEventListener("click", onBodyClick);
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", attach, { once: true });
  else attach();
  // New-tab, ctrl- and shift-clicked links open in the system browser (opener).
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const a = e.composedPath().find((el) => el instanceof HTMLAnchorElement);
    if (!a || !a.href) return;
    if (!(a.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(a.href); } catch { return; }
    if (["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) {
      e.preventDefault();
      invoke("plugin:opener|open_url", { url: url.href }).catch(logFailure);
    }
  });
})();
)JS";

void replace(std::string& s, std::string_view what, std::string_view with) {
  auto p = s.find(what);
  if (p != std::string::npos) s.replace(p, what.size(), with);
}
}  // namespace

std::string page_script(std::string_view key_hex, std::string_view transport) {
  std::string s(kBridge);
  replace(s, "@KEY@", key_hex);
  replace(s, "@TRANSPORT@", transport);
  return s;
}

}  // namespace kelvane::bridge
