// Start → sign-in form usable, kelvane versus Chromium --app on the same bundle.
// usage: node signin.mjs <kelvane> <kelvane-pack-assets> <web-dist> <runs>
//
// Both programs get the same copy of the web client with one extra inline script
// in index.html: when the sign-in e-mail field and an enabled submit button are in
// the document and visible, it waits one animation frame and reports the page clock
// (performance.timeOrigin + now, wall-clock epoch ms) to a loopback server; the
// report's own latency therefore does not count. kelvane serves the copy from a
// packed bundle (--bundle), Chromium from the loopback server; both use that server
// as their API (--api-url), which answers 404 to every API call.
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const [kelvane, packBin, dist, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 8);
const tmp = fs.mkdtempSync(path.join(fs.existsSync("/dev/shm") ? "/dev/shm" : os.tmpdir(), "kelvane-signin-"));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let waiting = null;
const types = { ".js": "text/javascript", ".css": "text/css", ".html": "text/html", ".svg": "image/svg+xml",
  ".json": "application/json", ".wasm": "application/wasm", ".woff2": "font/woff2", ".woff": "font/woff",
  ".png": "image/png", ".jpg": "image/jpeg", ".ico": "image/vnd.microsoft.icon", ".webmanifest": "application/manifest+json" };
const root = path.join(tmp, "dist");
fs.cpSync(path.resolve(dist), root, { recursive: true });
const server = http.createServer((req, res) => {
  const u = new URL(req.url, "http://x");
  res.setHeader("Access-Control-Allow-Origin", "*");
  res.setHeader("Access-Control-Allow-Headers", "*");
  if (u.pathname === "/__ready") {
    if (waiting) waiting(Object.fromEntries(u.searchParams));
    res.end("ok");
    return;
  }
  if (u.pathname.startsWith("/api/") || u.pathname === "/api") {
    res.statusCode = req.method === "OPTIONS" ? 204 : 404;
    res.setHeader("Content-Type", "application/json");
    res.end(req.method === "OPTIONS" ? "" : '{"message":"not-found"}');
    return;
  }
  let p = path.join(root, decodeURIComponent(u.pathname));
  if (!p.startsWith(root) || !fs.existsSync(p) || fs.statSync(p).isDirectory()) p = path.join(root, "index.html");
  res.setHeader("Content-Type", types[path.extname(p)] || "application/octet-stream");
  res.end(fs.readFileSync(p));
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const base = `http://127.0.0.1:${server.address().port}`;

const probe = `<script>(function(){var done=false;function check(){if(done)return;
var e=document.getElementById("sign-in-email"),b=document.querySelector("[data-test=sign-in-submit]");
if(!e||!b||b.disabled||!e.getClientRects().length)return;done=true;
requestAnimationFrame(function(){var t=performance.timeOrigin+performance.now();
var n=performance.getEntriesByType("navigation")[0]||{};
fetch(${JSON.stringify(base)}+"/__ready?t="+t+"&origin="+performance.timeOrigin+"&response="+(n.responseEnd||0)+"&dcl="+(n.domContentLoadedEventEnd||0)+"&scripts="+performance.getEntriesByType("resource").length);});}
new MutationObserver(check).observe(document,{childList:true,subtree:true,attributes:true});})();</script>`;
const indexFile = path.join(root, "index.html");
fs.writeFileSync(indexFile, fs.readFileSync(indexFile, "utf8").replace("<head>", "<head>" + probe));
const blob = path.join(tmp, "bundle.bin");
execFileSync(packBin, [root, blob, "--quality", "11"]);

let display = null, xvfb = null;
for (let n = 200; n < 260 && !display; n++) {
  if (fs.existsSync(`/tmp/.X${n}-lock`) || fs.existsSync(`/tmp/.X11-unix/X${n}`)) continue;
  xvfb = spawn("Xvfb", [`:${n}`, "-screen", "0", "1400x900x24", "-nolisten", "tcp"], { stdio: "ignore" });
  for (let i = 0; i < 100 && !fs.existsSync(`/tmp/.X11-unix/X${n}`); i++) await sleep(50);
  if (fs.existsSync(`/tmp/.X11-unix/X${n}`)) display = `:${n}`;
  else xvfb.kill("SIGKILL");
}
if (!display) throw new Error("cannot start Xvfb");
const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
const busAddress = await new Promise((resolve, reject) => {
  let text = "";
  bus.stdout.on("data", (d) => { text += d; if (text.includes("\n")) resolve(text.trim()); });
  bus.on("exit", () => reject(new Error("cannot start a session bus")));
});
process.on("exit", () => {
  for (const c of [xvfb, bus]) try { c.kill("SIGKILL"); } catch {}
  fs.rmSync(tmp, { recursive: true, force: true });
});

function tree(rootPid) {
  const kids = new Map();
  for (const d of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!kids.has(ppid)) kids.set(ppid, []);
      kids.get(ppid).push(Number(d));
    } catch {}
  }
  const out = [rootPid];
  for (let i = 0; i < out.length; i++) out.push(...(kids.get(out[i]) || []));
  return out;
}
function pssMB(pids) {
  let kb = 0;
  for (const p of pids) {
    try { kb += Number(/Pss:\s+(\d+)/.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8"))[1]); } catch {}
  }
  return kb / 1024;
}

async function once(kind, i) {
  const prof = path.join(tmp, `${kind}-${i}`);
  fs.mkdirSync(prof, { recursive: true });
  const env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: busAddress };
  delete env.WAYLAND_DISPLAY;
  const ready = new Promise((resolve) => { waiting = resolve; });
  const t0 = Date.now();
  const child = kind === "kelvane"
    ? spawn(kelvane, ["--profile-dir", prof, "--bundle", blob, "--api-url", `${base}/api`],
        { stdio: ["ignore", "ignore", "pipe"], env: { ...env, KELVANE_TRACE_STARTUP: "1" } })
    : spawn("chromium", ["--no-sandbox", "--no-first-run", "--no-default-browser-check", "--disable-gpu",
        `--user-data-dir=${prof}`, `--app=${base}/`, "--window-size=1280,800"], { stdio: "ignore", env });
  // kelvane's own start-up steps (KELVANE_TRACE_STARTUP), as ms after the spawn.
  const steps = {};
  if (child.stderr) {
    let text = "";
    child.stderr.on("data", (d) => {
      text += d;
      for (const m of text.matchAll(/^kelvane-trace ([\d.]+) (.+)$/gm)) steps[m[2]] ??= Number(m[1]) - t0;
    });
  }
  const r = await Promise.race([ready, sleep(60000).then(() => null)]);
  waiting = null;
  let out = { usable: NaN, navigation: NaN, response: NaN, dcl: NaN, mem: NaN };
  if (r) {
    await sleep(2000);
    out = { usable: Number(r.t) - t0, navigation: Number(r.origin) - t0, response: Number(r.response),
      dcl: Number(r.dcl), mem: pssMB(tree(child.pid)), steps };
  }
  for (const p of tree(child.pid).reverse()) try { process.kill(p, "SIGKILL"); } catch {}
  await sleep(500);
  return out;
}

const res = { kelvane: [], chromium: [] };
try {
  for (const kind of ["kelvane", "chromium"]) await once(kind, "warm");
  for (let i = 0; i < runs; i++) {
    for (const kind of i % 2 ? ["chromium", "kelvane"] : ["kelvane", "chromium"]) {
      const r = await once(kind, i);
      res[kind].push(r);
      if (process.env.HOST_BENCH_VERBOSE) console.error(kind, i, JSON.stringify(r));
    }
  }
} finally {
  server.close();
}
const median = (a) => { const s = a.filter((x) => !Number.isNaN(x)).sort((x, y) => x - y); return s.length ? s[Math.floor(s.length / 2)] : NaN; };
const out = {};
for (const k of ["kelvane", "chromium"]) {
  const r = res[k];
  out[k] = { usable_ms: median(r.map((x) => x.usable)), navigation_ms: median(r.map((x) => x.navigation)),
    response_ms: median(r.map((x) => x.response)), dcl_ms: median(r.map((x) => x.dcl)), pss_mb: median(r.map((x) => x.mem)),
    misses: r.filter((x) => Number.isNaN(x.usable)).length };
  if (k === "kelvane") {
    out[k].steps = {};
    for (const name of Object.keys(r.find((x) => x.steps)?.steps || {}))
      out[k].steps[name] = median(r.map((x) => (x.steps && name in x.steps ? x.steps[name] : NaN)));
  }
}
console.log(JSON.stringify(out));
process.exit(0);
