/*
 * Builds the two scripts injected into the app's own top-level document: a page-world script that
 * exposes a frozen invoke API, and a bridge-world script that holds the launch key and forwards
 * calls to the host. The two talk only through CustomEvents on window that carry JSON text. The
 * page dispatches a call event, and the bridge cancels it to show it took the call, sends the
 * keyed message through the transport, and answers with a reply event matched by call id. Streamed
 * results come in through __kelvaneBridgeEmit as events matched to callback ids.
 */
#include "bridge/page_scripts.hpp"

namespace kelvane::bridge {
namespace {
// Page world. Globals the page sees: __KELVANE_IPC__ {invoke, transformCallback,
// unregisterCallback}, the flag __KELVANE_DESKTOP__ (true) and the start-up
// settings __KELVANE_STARTUP__. No key and no message handler live here: calls
// go as DOM events on this window to the bridge world, which no other frame or
// document can reach (cross-origin frames cannot dispatch events on our window,
// and remote documents get no bridge world script at all).
constexpr std::string_view kPageWorldJs = R"JS((() => {
  "use strict";
  if (location.protocol !== "kelvane:" || location.host !== "app" || window.top !== window) return;
  if (Object.prototype.hasOwnProperty.call(window, "__KELVANE_IPC__")) return;
  const STARTUP = @STARTUP@;
  const CALL = "kelvane-host-call", REPLY = "kelvane-host-reply", EVENT = "kelvane-host-event";
  // Captured now, before any page script could replace them.
  const target = window;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const Custom = CustomEvent, stringify = JSON.stringify, parse = JSON.parse;
  const pending = new Map();
  const callbacks = new Map();
  let nextCall = 1;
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
  const toError = (e) => e instanceof Error ? e : new Error(typeof e === "string" ? e : (e && e.message) || String(e));
  listen.call(target, REPLY, (e) => {
    let m;
    try { m = parse(e.detail); } catch { return; }
    const p = m && pending.get(m.id);
    if (!p) return;
    pending.delete(m.id);
    if (m.ok) p.resolve(m.value);
    else p.reject(new Error(String(m.error)));
  });
  listen.call(target, EVENT, (e) => {
    let m, payload;
    try { m = parse(e.detail); payload = parse(m.payload); } catch { return; }
    const entry = callbacks.get(m.id);
    if (!entry) return;
    if (entry.once) callbacks.delete(m.id);
    try { if (typeof entry.callback === "function") entry.callback(payload); } catch (err) { console.error(err); }
  });
  async function invoke(cmd, args = {}, options = undefined) {
    if (typeof cmd !== "string") throw new Error("invoke: the command must be a string");
    const prepared = {};
    if (args && typeof args === "object") {
      for (const [k, v] of Object.entries(args)) {
        prepared[k] = typeof v === "function" ? { __channel: transformCallback(v) } : v;
      }
    }
    const id = nextCall++;
    let text;
    try { text = stringify({ id, cmd, args: prepared }); } catch (e) { throw toError(e); }
    const reply = new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
    // The bridge world cancels the event to say it took the call.
    const taken = !dispatch.call(target, new Custom(CALL, { detail: text, cancelable: true }));
    if (!taken) {
      pending.delete(id);
      throw new Error("the desktop host bridge is not available");
    }
    const value = await reply;
    return value === undefined || value === null || value === "" ? null : parse(value);
  }
  const ipc = Object.freeze({ invoke, transformCallback, unregisterCallback });
  const frozen = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, "__KELVANE_IPC__", frozen(ipc));
  Object.defineProperty(window, "__KELVANE_DESKTOP__", frozen(true));
  Object.defineProperty(window, "__KELVANE_STARTUP__", frozen(Object.freeze(STARTUP)));
})();
)JS";

// Bridge world (isolated from page scripts): holds the launch key and the
// message handler, relays calls from the page world and streamed results from
// the host, and intercepts links meant for the system.
constexpr std::string_view kBridgeWorldJs = R"JS((() => {
  "use strict";
  if (location.protocol !== "kelvane:" || location.host !== "app" || window.top !== window) return;
  if (Object.prototype.hasOwnProperty.call(window, "__kelvaneBridgeEmit")) return;
  const KEY = "@KEY@";
  const post = @TRANSPORT@;
  const CALL = "kelvane-host-call", REPLY = "kelvane-host-reply", EVENT = "kelvane-host-event";
  const message = (e) => typeof e === "string" ? e : (e && e.message) || String(e);
  const send = (type, detail) => window.dispatchEvent(new CustomEvent(type, { detail: JSON.stringify(detail) }));
  async function invoke(cmd, args) {
    return post(JSON.stringify({ key: KEY, cmd, args: args && typeof args === "object" ? args : {} }));
  }
  window.addEventListener(CALL, (e) => {
    if (typeof e.detail !== "string") return;
    let m;
    try { m = JSON.parse(e.detail); } catch { return; }
    if (!m || typeof m.id !== "number" || typeof m.cmd !== "string") return;
    e.preventDefault();
    let sent;
    try { sent = invoke(m.cmd, m.args); } catch (err) { sent = Promise.reject(err); }
    sent.then((value) => send(REPLY, { id: m.id, ok: true, value: value === undefined ? null : value }),
      (err) => send(REPLY, { id: m.id, ok: false, error: message(err) }));
  });
  // The host delivers streamed results here (payload is JSON text).
  Object.defineProperty(window, "__kelvaneBridgeEmit", {
    value: (id, payload) => send(EVENT, { id, payload }), writable: false, configurable: false,
  });

  const logFailure = (e) => console.error("[host]", message(e));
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

// Replaces only the first occurrence and leaves the text unchanged when the marker is absent. Each
// marker appears once in its script; text that itself contains a marker is not scanned again.
void replace(std::string& s, std::string_view what, std::string_view with) {
  auto p = s.find(what);
  if (p != std::string::npos) s.replace(p, what.size(), with);
}
}  // namespace

// The page script freezes this object before defining __KELVANE_STARTUP__, though Object.freeze is
// shallow, so nested values stay writable. It also captures dispatchEvent, addEventListener,
// CustomEvent and JSON before page code runs. Function arguments become {__channel: id} with
// random nonzero ids, and a reply value of undefined, null or an empty string turns into null.
std::string page_world_script(const nlohmann::json& startup) {
  std::string s(kPageWorldJs);
  // ASCII-only JSON is a valid JavaScript literal.
  replace(s, "@STARTUP@", startup.dump(-1, ' ', true));
  return s;
}

// key_hex lands between double quotes, so it must hold no quote or backslash. transport is
// inserted as raw code and must evaluate to a function that returns a promise of reply text. Call
// events without a string detail, a numeric id and a string cmd are left uncancelled, so the
// page's invoke reports the bridge as unavailable.
std::string bridge_world_script(std::string_view key_hex, std::string_view transport) {
  // The body click listener runs before the window one while the event bubbles and prevents the
  // default. So a target=_blank link with an http(s), mailto or tel href goes only to shell open,
  // and the window listener skips it as already handled.
  std::string s(kBridgeWorldJs);
  replace(s, "@KEY@", key_hex);
  replace(s, "@TRANSPORT@", transport);
  return s;
}

}  // namespace kelvane::bridge
