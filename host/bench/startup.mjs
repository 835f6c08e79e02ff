// Start-to-splash and memory of kelvane versus Chromium --app on the same bundle.
// usage: node startup.mjs <kelvane> <web-dist> <runs>
//
// Both programs draw into one private Xvfb whose framebuffer is a file (-fbdir);
// "splash painted" is the moment the splash's brand-orange pixels are on the
// screen, read from that file, so neither program is instrumented and the page
// is served unmodified (kelvane from its embedded assets, Chromium from a
// loopback file server with the same files).
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const [kelvane, dist, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 10);
// HOST_BENCH_BEFORE=<another kelvane>: a third program in the same rotation (before/after a change).
const before = process.env.HOST_BENCH_BEFORE || "";
const kinds = before ? ["kelvane", "chromium", "before"] : ["kelvane", "chromium"];
// HOST_BENCH_PACK=<kelvane-pack-assets>: both kelvane builds serve <web-dist> packed (--bundle)
// instead of their embedded copies, so they show the same files.
const tmp = fs.mkdtempSync(path.join(fs.existsSync("/dev/shm") ? "/dev/shm" : os.tmpdir(), "kelvane-bench-"));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const bundleArgs = [];
if (process.env.HOST_BENCH_PACK) {
  const blob = path.join(tmp, "bundle.bin");
  (await import("node:child_process")).execFileSync(process.env.HOST_BENCH_PACK, [dist, blob, "--quality", "5"]);
  bundleArgs.push("--bundle", blob);
}

// --- Loopback file server for Chromium (client routes fall back to index.html).
const types = { ".js": "text/javascript", ".css": "text/css", ".html": "text/html", ".svg": "image/svg+xml",
  ".json": "application/json", ".wasm": "application/wasm", ".woff2": "font/woff2", ".woff": "font/woff",
  ".png": "image/png", ".jpg": "image/jpeg", ".ico": "image/vnd.microsoft.icon", ".webmanifest": "application/manifest+json" };
const root = path.resolve(dist);
const server = http.createServer((req, res) => {
  const u = new URL(req.url, "http://x");
  let p = path.join(root, decodeURIComponent(u.pathname));
  if (!p.startsWith(root) || !fs.existsSync(p) || fs.statSync(p).isDirectory()) p = path.join(root, "index.html");
  res.setHeader("Content-Type", types[path.extname(p)] || "application/octet-stream");
  res.end(fs.readFileSync(p));
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const base = `http://127.0.0.1:${server.address().port}`;

// --- Private Xvfb with its framebuffer in a file.
const W = 1400, H = 900;
const fbdir = path.join(tmp, "fb");
fs.mkdirSync(fbdir);
let display = null, xvfb = null;
for (let n = 140; n < 200 && !display; n++) {
  if (fs.existsSync(`/tmp/.X${n}-lock`) || fs.existsSync(`/tmp/.X11-unix/X${n}`)) continue;
  xvfb = spawn("Xvfb", [`:${n}`, "-screen", "0", `${W}x${H}x24`, "-fbdir", fbdir, "-nolisten", "tcp"], { stdio: "ignore" });
  for (let i = 0; i < 100 && !fs.existsSync(`/tmp/.X11-unix/X${n}`); i++) await sleep(50);
  if (fs.existsSync(`/tmp/.X11-unix/X${n}`)) display = `:${n}`;
  else xvfb.kill("SIGKILL");
}
// Whatever happens below, our Xvfb and bus do not outlive us.
const children = [xvfb];
process.on("exit", () => {
  for (const c of children) try { c.kill("SIGKILL"); } catch {}
  fs.rmSync(tmp, { recursive: true, force: true });
});
if (!display) throw new Error("cannot start Xvfb");
// A desktop session has a session bus; without one every GLib program pays for
// dbus-launch autolaunch attempts on each start, which no user sees.
const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
children.push(bus);
const busAddress = await new Promise((resolve, reject) => {
  let text = "";
  bus.stdout.on("data", (d) => { text += d; if (text.includes("\n")) resolve(text.trim()); });
  bus.on("exit", () => reject(new Error("cannot start a session bus")));
});
const fbFile = path.join(fbdir, "Xvfb_screen0");
const fd = fs.openSync(fbFile, "r");
const head = Buffer.alloc(100);
for (let i = 0; i < 100; i++) {
  fs.readSync(fd, head, 0, 100, 0);
  if (head.readUInt32BE(44)) break;
  await sleep(50);
}
const hdr = (i) => head.readUInt32BE(i * 4);
const [hsize, bpp, bpl, ncolors] = [hdr(0), hdr(11), hdr(12), hdr(19)];
if (bpp !== 32) throw new Error(`unexpected framebuffer depth ${bpp}`);
const dataOff = hsize + ncolors * 12;
const frame = Buffer.alloc(bpl);
// The splash's ring and logo are #eb8d00; nothing else on a blank screen is.
// Only every 6th row and every 2nd pixel are read, so the probe itself stays
// light (a 32-pixel logo still gives dozens of hits).
const ROW_STEP = 6;
let windowSeen = false;
function splashVisible() {
  let hits = 0;
  for (let y = 0; y < H; y += ROW_STEP) {
    const row = frame.subarray(0, W * 4);
    fs.readSync(fd, row, 0, W * 4, dataOff + y * bpl);
    for (let o = 0; o < W * 4; o += 8) {
      const b = row[o], g = row[o + 1], r = row[o + 2];
      if (!windowSeen && (r | g | b)) windowSeen = true;
      // little-endian pixels: B, G, R, X
      if (r > 225 && r < 245 && g > 131 && g < 151 && b < 12 && ++hits >= 20) return true;
    }
  }
  return false;
}
function clearScreenCheck() {
  if (splashVisible()) throw new Error("the screen is not blank before a start");
}

// --- Memory of a process tree: PSS summed, and distinct resident pages (each
// physical page counted once however many of the tree's processes map it, and
// independent of other programs on the machine sharing the same libraries).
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
function comm(pid) {
  try { return fs.readFileSync(`/proc/${pid}/comm`, "utf8").trim(); } catch { return "?"; }
}
function pssMB(pids) {
  let kb = 0;
  for (const p of pids) {
    try { kb += Number(/Pss:\s+(\d+)/.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8"))[1]); } catch {}
  }
  return kb / 1024;
}
function distinctMB(pids) {
  const frames = new Set();
  const buf = Buffer.alloc(8 * 4096);
  for (const p of pids) {
    let maps, pm;
    try {
      maps = fs.readFileSync(`/proc/${p}/smaps`, "utf8");
      pm = fs.openSync(`/proc/${p}/pagemap`, "r");
    } catch { continue; }
    try {
      let start = 0, end = 0;
      for (const line of maps.split("\n")) {
        const m = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
        if (m) { start = parseInt(m[1], 16); end = parseInt(m[2], 16); continue; }
        const r = /^Rss:\s+(\d+)/.exec(line);
        if (!r || r[1] === "0") continue;
        for (let page = start / 4096; page < end / 4096; ) {
          const n = Math.min(4096, end / 4096 - page);
          const got = fs.readSync(pm, buf, 0, n * 8, page * 8);
          for (let i = 0; i + 8 <= got; i += 8) {
            const hi = buf.readUInt32LE(i + 4);
            if (!(hi & 0x80000000)) continue;  // not present
            frames.add((hi & 0x7fffff) * 4294967296 + buf.readUInt32LE(i));
          }
          page += n;
        }
      }
    } catch {} finally { fs.closeSync(pm); }
  }
  return (frames.size * 4096) / 1048576;
}

async function once(kind, i) {
  const prof = path.join(tmp, `${kind}-${i}`);
  fs.mkdirSync(prof, { recursive: true });
  clearScreenCheck();
  const env = { ...process.env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: busAddress };
  delete env.WAYLAND_DISPLAY;
  const t0 = performance.now();
  const child = kind !== "chromium"
    ? spawn(kind === "before" ? before : kelvane, ["--profile-dir", prof, ...bundleArgs], { stdio: "ignore", env })
    : spawn("chromium", ["--no-sandbox", "--no-first-run", "--no-default-browser-check", "--disable-gpu",
        `--user-data-dir=${prof}`, `--app=${base}/`, "--window-size=1280,800"], { stdio: "ignore", env });
  let ms = NaN, win = NaN;
  windowSeen = false;
  const end = t0 + 30000;
  while (performance.now() < end) {
    const seen = splashVisible();
    if (windowSeen && Number.isNaN(win)) win = performance.now() - t0;
    if (seen) { ms = performance.now() - t0; break; }
    await sleep(8);
  }
  await sleep(3000);
  const pids = tree(child.pid);
  const mem = pssMB(pids), distinct = distinctMB(pids);
  const procs = pids.map(comm);
  for (const p of tree(child.pid).reverse()) try { process.kill(p, "SIGKILL"); } catch {}
  for (let k = 0; k < 300 && splashVisible(); k++) await sleep(10);
  await sleep(500);
  return { ms, win, mem, distinct, procs };
}

const res = Object.fromEntries(kinds.map((k) => [k, []]));
try {
  // One warm-up start each (binaries and libraries into the page cache), not counted.
  for (const kind of kinds) await once(kind, "warm");
  for (let i = 0; i < runs; i++) {
    const order = i % 2 ? [...kinds].reverse() : kinds;
    for (const kind of order) {
      const r = await once(kind, i);
      res[kind].push(r);
      if (process.env.HOST_BENCH_VERBOSE) console.error(kind, i, r.win.toFixed(0), r.ms.toFixed(0), r.mem.toFixed(0), r.distinct.toFixed(0), r.procs.join(","));
    }
  }
} finally {
  server.close();
  fs.closeSync(fd);
  xvfb.kill("SIGTERM");
  bus.kill("SIGTERM");
  await sleep(200);
  fs.rmSync(tmp, { recursive: true, force: true });
}
const median = (a) => { const s = [...a].filter((x) => !Number.isNaN(x)).sort((x, y) => x - y); return s.length ? s[Math.floor(s.length / 2)] : NaN; };
const out = {};
for (const k of kinds) {
  const r = res[k];
  const counts = {};
  for (const n of r.at(-1).procs) counts[n] = (counts[n] || 0) + 1;
  out[k] = {
    start_ms: median(r.map((x) => x.ms)), window_ms: median(r.map((x) => x.win)), pss_mb: median(r.map((x) => x.mem)), distinct_mb: median(r.map((x) => x.distinct)),
    misses: r.filter((x) => Number.isNaN(x.ms)).length,
    processes: Object.entries(counts).map(([n, c]) => (c > 1 ? `${n} ×${c}` : n)).join(", "),
  };
}
console.log(JSON.stringify(out));
