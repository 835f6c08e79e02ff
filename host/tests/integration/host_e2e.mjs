// End-to-end test of the real kelvane binary under Xvfb, driven through WebKitWebDriver.
// usage: node host_e2e.mjs <kelvane> <kelvane-pack-assets>
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import assert from "node:assert/strict";

const [kelvaneBin, packBin] = process.argv.slice(2);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "kelvane-e2e-"));
const children = [];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let failures = 0;
const results = [];

async function step(name, fn) {
  try {
    await fn();
    results.push(`ok   ${name}`);
  } catch (e) {
    failures++;
    results.push(`FAIL ${name}: ${e.stack || e}`);
  }
  console.log(results.at(-1));
}

// ---- test server: reports from the page, update manifest and installer ----
const reports = [];
const hostileReports = [];
const apiRequests = [];
// A page of another origin, shown in a frame of the app page or in the window itself. It tries
// to reach the host's message handler (a 400,000-deep message, then a forged shell call) and the
// app page's bridge, and reports what it could do.
const HOSTILE_PAGE = `<!doctype html><meta charset="utf-8"><title>hostile</title><script>
(async () => {
  const as = new URLSearchParams(location.search).get("as");
  const out = { as };
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kelvane;
  out.handler = typeof h;
  const tryPost = async (m) => {
    if (!h) return "no handler";
    try { return "answered " + (await h.postMessage(m)); } catch (e) { return "rejected " + e.message; }
  };
  const deep = '{"key":"x","cmd":"x","args":' + "[".repeat(400000) + "]".repeat(400000) + "}";
  out.deep = await tryPost(deep);
  out.forged = await tryPost(JSON.stringify({ key: "x", cmd: "plugin:shell|open", args: { path: "https://example.com/forged-" + as } }));
  try { out.parentIpc = typeof parent.__KELVANE_IPC__; } catch (e) { out.parentIpc = "blocked"; }
  try {
    parent.dispatchEvent(new CustomEvent("kelvane-host-call", { cancelable: true,
      detail: JSON.stringify({ id: 1, cmd: "plugin:shell|open", args: { path: "https://example.com/forged-event-" + as } }) }));
    out.parentEvent = "dispatched";
  } catch (e) { out.parentEvent = "blocked"; }
  fetch("/hostile-report?r=" + encodeURIComponent(JSON.stringify(out)));
})();
</script>`;
let manifest = null;
let installer = Buffer.alloc(0);
const server = http.createServer((req, res) => {
  const url = new URL(req.url, "http://127.0.0.1");
  res.setHeader("Access-Control-Allow-Origin", "*");
  if (url.pathname === "/hostile") {
    res.setHeader("Content-Type", "text/html");
    res.end(HOSTILE_PAGE);
  } else if (url.pathname === "/hostile-report") {
    hostileReports.push(JSON.parse(url.searchParams.get("r") || "{}"));
    res.end("ok");
  } else if (url.pathname.startsWith("/api/")) {
    // Stands in for the server the window was pointed at with --api-url.
    apiRequests.push(`${req.method} ${url.pathname}`);
    res.setHeader("Access-Control-Allow-Headers", "*");
    res.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
    if (req.method === "OPTIONS") { res.statusCode = 204; res.end(); return; }
    res.statusCode = 401;
    res.setHeader("Content-Type", "application/json");
    res.end(JSON.stringify({ message: "invalid-credentials" }));
  } else if (url.pathname === "/report") {
    reports.push(JSON.parse(url.searchParams.get("boot") || "{}"));
    res.end("ok");
  } else if (url.pathname === "/desktop/latest.json") {
    if (!manifest) { res.statusCode = 204; res.end(); return; }
    res.setHeader("Content-Type", "application/json");
    res.end(JSON.stringify(manifest));
  } else if (url.pathname === "/kelvane-next") {
    res.setHeader("Content-Length", String(installer.length));
    // Several writes so the host sees progress.
    let off = 0;
    const push = () => {
      if (off >= installer.length) return res.end();
      const end = Math.min(off + 256 * 1024, installer.length);
      res.write(installer.subarray(off, end));
      off = end;
      setTimeout(push, 5);
    };
    push();
  } else {
    res.statusCode = 404;
    res.end();
  }
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const port = server.address().port;
const base = `http://127.0.0.1:${port}`;

// ---- test bundle ----
const dist = path.join(tmp, "dist");
fs.mkdirSync(path.join(dist, "assets"), { recursive: true });
fs.writeFileSync(path.join(dist, "index.html"), `<!doctype html><html><head><meta charset="utf-8">
<title>kelvane test</title><script type="module" src="/assets/app.js"></script></head>
<body><p id="where"></p>
<a id="ext" href="https://example.com/kelvane-e2e" target="_blank">external</a>
<a id="ftp" href="ftp://example.com/kelvane-e2e" target="_blank">ftp</a>
</body></html>`);
fs.writeFileSync(path.join(dist, "assets", "app.js"), `
document.getElementById("where").textContent = location.pathname;
document.title = "bundle " + location.pathname;
const boot = { path: location.pathname, ls: localStorage.getItem("kv-test"), desktop: window.__KELVANE_DESKTOP__ === true,
  startup: window.__KELVANE_STARTUP__ || null };
fetch(${JSON.stringify(base)} + "/report?boot=" + encodeURIComponent(JSON.stringify(boot)));
`);
const blob = path.join(tmp, "bundle.bin");
execFileSync(packBin, [dist, blob, "--quality", "5"]);

// ---- update signing key, made now ----
const keyDir = path.join(tmp, "keys");
fs.mkdirSync(keyDir);
execFileSync("minisign", ["-G", "-W", "-p", path.join(keyDir, "k.pub"), "-s", path.join(keyDir, "k.sec")], { stdio: "ignore" });
const pubkeyB64 = fs.readFileSync(path.join(keyDir, "k.pub")).toString("base64");

// ---- a copy of the program, updated in place later ----
const appDir = path.join(tmp, "app");
fs.mkdirSync(appDir);
const exe = path.join(appDir, "kelvane");
fs.copyFileSync(kelvaneBin, exe);
fs.chmodSync(exe, 0o755);

// ---- system handler for links: a script recording what it was given ----
const opened = path.join(tmp, "opened.txt");
const handler = path.join(tmp, "handler.sh");
fs.writeFileSync(handler, `#!/bin/sh\necho "$1" >> ${JSON.stringify(opened)}\n`, { mode: 0o755 });
const xdgData = path.join(tmp, "data");
const xdgConfig = path.join(tmp, "config");
fs.mkdirSync(path.join(xdgData, "applications"), { recursive: true });
fs.mkdirSync(xdgConfig, { recursive: true });
fs.writeFileSync(path.join(xdgData, "applications", "kelvane-test-handler.desktop"),
  `[Desktop Entry]\nType=Application\nName=Test handler\nExec=${handler} %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/ftp;x-scheme-handler/mailto;\n`);
fs.writeFileSync(path.join(xdgConfig, "mimeapps.list"),
  "[Default Applications]\nx-scheme-handler/https=kelvane-test-handler.desktop\nx-scheme-handler/http=kelvane-test-handler.desktop\nx-scheme-handler/ftp=kelvane-test-handler.desktop\nx-scheme-handler/mailto=kelvane-test-handler.desktop\n");
const env = {
  ...process.env,
  XDG_DATA_HOME: xdgData,
  XDG_CONFIG_HOME: xdgConfig,
  XDG_CACHE_HOME: path.join(tmp, "cache"),
  XDG_DATA_DIRS: xdgData + ":/usr/share",
  XDG_CURRENT_DESKTOP: "X-Generic",
  // Run-time server address: the flag wins over the environment; the live port comes from it.
  KELVANE_API_URL: "http://127.0.0.1:1/api",
  KELVANE_LIVE_PORT: "6553",
  // Print jobs are written here as PDF files instead of going to a printer.
  KELVANE_PRINT_EXPORT_DIR: path.join(tmp, "printed"),
};
fs.mkdirSync(env.KELVANE_PRINT_EXPORT_DIR);

// A one-page PDF of the given size in points, with a filled box in one corner.
function tinyPdf(w, h) {
  const content = "0 0 0 rg 10 10 40 20 re f";
  const objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}] /Contents 4 0 R >>`,
    `<< /Length ${content.length} >>\nstream\n${content}\nendstream`];
  let out = "%PDF-1.4\n";
  const offsets = objs.map((o, i) => { const at = out.length; out += `${i + 1} 0 obj\n${o}\nendobj\n`; return at; });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n` + offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`).join("");
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

// ---- WebKitWebDriver ----
const wdPort = 20000 + Math.floor(Math.random() * 20000);
const driver = spawn("WebKitWebDriver", [`--port=${wdPort}`], { env, stdio: ["ignore", "ignore", "inherit"] });
children.push(driver);
const wd = `http://127.0.0.1:${wdPort}`;
async function call(method, p, body) {
  const r = await fetch(wd + p, { method, headers: { "Content-Type": "application/json" }, body: body ? JSON.stringify(body) : undefined });
  const j = await r.json();
  if (!r.ok) throw new Error(`${method} ${p}: ${JSON.stringify(j.value)}`);
  return j.value;
}
for (let i = 0; i < 100; i++) {
  try { await fetch(wd + "/status"); break; } catch { await sleep(100); }
}
const args = ["--automation", "--bundle", blob, "--update-endpoint", `${base}/desktop/latest.json`,
  "--update-pubkey", pubkeyB64, "--allow-loopback-http", "--api-url", `${base}/api`];
async function newSession(programArgs = args) {
  const v = await call("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: exe, args: programArgs } } } });
  return v.sessionId;
}
const exec = (s, script, a = []) => call("POST", `/session/${s}/execute/sync`, { script, args: a });
const execAsync = (s, script, a = []) => call("POST", `/session/${s}/execute/async`, { script, args: a });
async function waitFor(pred, what, ms = 15000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    const v = await pred();
    if (v) return v;
    await sleep(100);
  }
  throw new Error("timed out waiting for " + what);
}
// Processes running our copy of the program (ended by id at the end).
function ourPids() {
  const pids = [];
  for (const d of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try { if (fs.readlinkSync(`/proc/${d}/exe`).startsWith(exe)) pids.push(Number(d)); } catch {}
  }
  return pids;
}
const killOurs = () => { for (const p of ourPids()) try { process.kill(p, "SIGTERM"); } catch {} };

let s2 = null;
try {
  const s = await newSession();
  await step("window opens on the bundle with the desktop flag", async () => {
    const boot = await waitFor(() => reports.find((r) => r.path === "/"), "first boot report");
    assert.equal(boot.desktop, true);
    assert.deepEqual(boot.startup, { apiUrl: `${base}/api`, livePort: 6553 });
  });
  await step("reload on a deep path serves index.html", async () => {
    await call("POST", `/session/${s}/url`, { url: "kelvane://app/orders/42/detail" });
    await call("POST", `/session/${s}/refresh`, {});
    const t = await waitFor(async () => { const v = await call("GET", `/session/${s}/title`); return v.includes("/orders/42/detail") && v; }, "deep path title");
    assert.equal(t, "bundle /orders/42/detail");
    const missing = await execAsync(s, "const cb = arguments[0]; fetch('/assets/missing-chunk.js').then(r => r.text()).then(t => cb(t.includes('kelvane test')))");
    assert.equal(missing, true, "a missing chunk is answered with index.html");
  });
  await step("refused bridge calls reject", async () => {
    const out = await execAsync(s, `const cb = arguments[0]; const ipc = window.__KELVANE_IPC__;
      Promise.allSettled([ipc.invoke("plugin:shell|execute", { program: "sh", args: ["-c", "true"] }),
        ipc.invoke("plugin:process|exit", { code: 0 }),
        ipc.invoke("plugin:shell|open", { path: "file:///etc/passwd" }),
        ipc.invoke("plugin:shell|open", { path: "https://example.com", with: "firefox" })])
      .then(rs => cb(rs.map(r => r.status + ":" + (r.reason ? r.reason.message : ""))))`);
    for (const r of out) assert.match(r, /^rejected:.+/);
    assert.match(out[0], /command not allowed: plugin:shell\|execute/);
  });
  await step("a PDF handed to the host prints unscaled at its own page size", async () => {
    // 60 × 40 mm, a label.
    const data = tinyPdf(170.08, 113.39).toString("base64");
    const out = await execAsync(s, `const cb = arguments[2]; const ipc = window.__KELVANE_IPC__;
      Promise.allSettled([ipc.invoke("plugin:printer|print_pdf", { data: arguments[0], title: "LBL-TEST" }),
        ipc.invoke("plugin:printer|print_pdf", { data: arguments[1] })])
      .then(rs => cb(rs.map(r => r.status + ":" + (r.reason ? r.reason.message : JSON.stringify(r.value)))))`,
      [data, Buffer.from("<html>not a pdf</html>").toString("base64")]);
    assert.equal(out[0], 'fulfilled:{"outcome":"printed"}');
    assert.equal(out[1], "rejected:cannot print: the document is not a PDF");
    const printed = fs.readdirSync(env.KELVANE_PRINT_EXPORT_DIR);
    assert.equal(printed.length, 1);
    const info = execFileSync("pdfinfo", [path.join(env.KELVANE_PRINT_EXPORT_DIR, printed[0])]).toString();
    const size = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
    assert.ok(size, info);
    assert.ok(Math.abs(Number(size[1]) - 170.08) < 0.5 && Math.abs(Number(size[2]) - 113.39) < 0.5, info);
  });
  await step("a target=_blank https link goes to the system handler, window stays", async () => {
    await call("POST", `/session/${s}/url`, { url: "kelvane://app/" });
    const el = await call("POST", `/session/${s}/element`, { using: "css selector", value: "#ext" });
    await call("POST", `/session/${s}/element/${Object.values(el)[0]}/click`, {});
    await waitFor(() => fs.existsSync(opened) && fs.readFileSync(opened, "utf8").includes("https://example.com/kelvane-e2e"), "handler called");
    assert.equal(await call("GET", `/session/${s}/url`), "kelvane://app/");
  });
  await step("a target=_blank ftp link is not opened by the host", async () => {
    const el = await call("POST", `/session/${s}/element`, { using: "css selector", value: "#ftp" });
    await call("POST", `/session/${s}/element/${Object.values(el)[0]}/click`, {});
    await sleep(2000);
    const text = fs.existsSync(opened) ? fs.readFileSync(opened, "utf8") : "";
    assert.ok(!text.includes("ftp:"), "ftp link reached the handler");
    assert.equal(await call("GET", `/session/${s}/url`), "kelvane://app/");
  });
  await step("a frame of another origin cannot reach the host, and the program stays up", async () => {
    await call("POST", `/session/${s}/url`, { url: "kelvane://app/" });
    await exec(s, `const f = document.createElement("iframe"); f.src = arguments[0]; document.body.appendChild(f); return true;`,
      [`${base}/hostile?as=iframe`]);
    const r = await waitFor(() => hostileReports.find((x) => x.as === "iframe"), "report of the hostile frame", 30000);
    assert.deepEqual(r, { as: "iframe", handler: "undefined", deep: "no handler", forged: "no handler",
      parentIpc: "blocked", parentEvent: "blocked" });
    assert.equal(await exec(s, "return window.__KELVANE_DESKTOP__"), true, "the window answers");
  });
  await step("a remote page opened in the window cannot reach the host", async () => {
    await call("POST", `/session/${s}/url`, { url: `${base}/hostile?as=top` });
    const r = await waitFor(() => hostileReports.find((x) => x.as === "top"), "report of the remote page", 30000);
    assert.equal(r.handler, "undefined");
    assert.equal(r.deep, "no handler");
    assert.equal(r.forged, "no handler");
    assert.equal(r.parentIpc, "undefined", "the remote page got the bridge");
    assert.equal(await exec(s, "return typeof window.__KELVANE_IPC__ + typeof window.__KELVANE_STARTUP__"), "undefinedundefined");
  });
  await step("kelvane://app without the trailing slash opens the app", async () => {
    reports.length = 0;
    await call("POST", `/session/${s}/url`, { url: "kelvane://app" });
    const boot = await waitFor(() => reports.find((r) => r.path === "/"), "boot on kelvane://app");
    assert.equal(boot.desktop, true);
    assert.equal(await call("GET", `/session/${s}/url`), "kelvane://app/");
  });
  await step("deeply nested and forged calls from the page are refused, real calls still answered", async () => {
    const out = await execAsync(s, `const cb = arguments[0]; const ipc = window.__KELVANE_IPC__;
      let deep = []; for (let i = 0; i < 400000; i++) deep = [deep];
      let sixty = "x"; for (let i = 0; i < 60; i++) sixty = [sixty];
      Promise.allSettled([ipc.invoke("plugin:shell|open", { path: sixty }),
        ipc.invoke("plugin:shell|open", { path: deep }),
        ipc.invoke("plugin:updater|check", {})])
      .then(rs => cb(rs.map(r => r.status + ":" + (r.reason ? r.reason.message : JSON.stringify(r.value)))))`);
    assert.equal(out[0], "rejected:host call nested too deeply");
    assert.match(out[1], /^rejected:.+/);
    assert.equal(out[2], "fulfilled:null");
    const text = fs.existsSync(opened) ? fs.readFileSync(opened, "utf8") : "";
    assert.ok(!text.includes("forged"), "a forged call reached the system handler: " + text);
    assert.ok(ourPids().length > 0, "the program is gone");
  });
  await step("local storage survives plugin:process|restart", async () => {
    reports.length = 0;
    // The restart is deferred so the script's answer reaches the driver before the page goes away;
    // if the program still wins that race the driver cannot read the answer, which is not a failure here.
    try {
      await exec(s, `localStorage.setItem("kv-test", "kept");
        setTimeout(() => window.__KELVANE_IPC__.invoke("plugin:process|restart"), 300); return true;`);
    } catch (e) {
      if (!/Could not parse script result|no such window|unknown error/.test(String(e))) throw e;
    }
    const boot = await waitFor(() => reports.find((r) => r.ls === "kept"), "boot after restart", 20000);
    assert.equal(boot.path, "/");
  });
  killOurs();
  try { await call("DELETE", `/session/${s}`); } catch {}
  await sleep(500);

  await step("the embedded client talks to the API address given at run time", async () => {
    const sc = await newSession(["--automation", "--api-url", `${base}/api`]);
    try {
      const find = (css) => waitFor(async () => {
        try { return Object.values(await call("POST", `/session/${sc}/element`, { using: "css selector", value: css }))[0]; }
        catch { return null; }
      }, css, 30000);
      await call("POST", `/session/${sc}/element/${await find("#sign-in-email")}/value`, { text: "owner@demo.kelvane.test" });
      await call("POST", `/session/${sc}/element/${await find("#sign-in-password")}/value`, { text: "not-the-password" });
      await call("POST", `/session/${sc}/element/${await find("[data-test=sign-in-submit]")}/click`, {});
      await waitFor(() => apiRequests.includes("POST /api/auth/login"), "the sign-in request at the run-time address");
    } finally {
      killOurs();
      try { await call("DELETE", `/session/${sc}`); } catch {}
      await sleep(500);
    }
  });
  await step("update: check, download with progress, verify, install over the copy, restart", async () => {
    // The "new release": this program with a marker appended (still a valid ELF).
    installer = Buffer.concat([fs.readFileSync(kelvaneBin), Buffer.from("\nKELVANE-E2E-NEXT\n")]);
    const inst = path.join(tmp, "kelvane-next");
    fs.writeFileSync(inst, installer);
    execFileSync("minisign", ["-S", "-s", path.join(keyDir, "k.sec"), "-m", inst, "-t", "kelvane 1.0.1 linux-x86_64"], { stdio: "ignore" });
    const sig = fs.readFileSync(inst + ".minisig").toString("base64");
    manifest = { version: "1.0.1", notes: "test", pub_date: "2025-01-01T00:00:00Z",
      platforms: { "linux-x86_64": { url: `${base}/kelvane-next`, signature: sig } } };
    s2 = await newSession();
    await waitFor(() => reports.length > 0, "boot of the second session");
    reports.length = 0;
    const out = await execAsync(s2, `const cb = arguments[0]; const ipc = window.__KELVANE_IPC__; const events = [];
      (async () => {
        const u = await ipc.invoke("plugin:updater|check", {});
        const bytesRid = await ipc.invoke("plugin:updater|download", { rid: u.rid, onEvent: (e) => events.push(e) });
        await ipc.invoke("plugin:updater|install", { updateRid: u.rid, bytesRid });
        cb({ version: u.version, current: u.currentVersion, events });
        setTimeout(() => ipc.invoke("plugin:process|restart"), 200);
      })().catch(e => cb({ error: String(e && e.message || e) }));`);
    assert.equal(out.error, undefined, out.error);
    assert.equal(out.version, "1.0.1");
    assert.equal(out.current, "1.0.0");
    assert.equal(out.events[0].event, "Started");
    assert.equal(out.events[0].data.contentLength, installer.length);
    assert.equal(out.events.at(-1).event, "Finished");
    const got = out.events.filter((e) => e.event === "Progress").reduce((n, e) => n + e.data.chunkLength, 0);
    assert.equal(got, installer.length);
    assert.ok(fs.readFileSync(exe).equals(installer), "the program file is the new release");
    await waitFor(() => reports.length > 0, "boot of the updated program", 20000);
  });
  await step("a replayed older release under a newer version is refused", async () => {
    killOurs();
    if (s2) try { await call("DELETE", `/session/${s2}`); } catch {}
    await sleep(300);
    const inst = path.join(tmp, "kelvane-next");
    execFileSync("minisign", ["-S", "-s", path.join(keyDir, "k.sec"), "-m", inst, "-t", "kelvane 1.0.1 linux-x86_64"], { stdio: "ignore" });
    manifest.version = "9.0.0";
    manifest.platforms["linux-x86_64"].signature = fs.readFileSync(inst + ".minisig").toString("base64");
    const before = fs.readFileSync(exe);
    const s3 = await newSession();
    const out = await execAsync(s3, `const cb = arguments[0]; const ipc = window.__KELVANE_IPC__;
      (async () => { const u = await ipc.invoke("plugin:updater|check", {});
        await ipc.invoke("plugin:updater|download", { rid: u.rid, onEvent: () => {} }); cb("downloaded"); })()
      .catch(e => cb("rejected: " + e.message));`);
    assert.match(out, /rejected: .*signed version/);
    assert.ok(fs.readFileSync(exe).equals(before));
  });
} catch (e) {
  failures++;
  console.log("FAIL setup: " + (e.stack || e));
} finally {
  killOurs();
  for (const c of children) try { c.kill("SIGTERM"); } catch {}
  server.close();
  // The web processes may still be flushing local storage after SIGTERM: retry, and never
  // let the clean-up of a passing run fail it.
  if (!failures) {
    try { fs.rmSync(tmp, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }); }
    catch (e) { console.log("could not remove " + tmp + ": " + e.code); }
  }
  else console.log("kept " + tmp);
}
console.log(`${results.length - failures >= 0 ? results.filter((r) => r.startsWith("ok")).length : 0} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
