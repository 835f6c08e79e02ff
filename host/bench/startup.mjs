// Start-to-splash and memory of kelvane versus Chromium --app on the same bundle.
// usage: node startup.mjs <kelvane> <kelvane-pack-assets> <web-dist> <runs>
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";

const [kelvane, pack, distSrc, runsArg] = process.argv.slice(2);
const runs = Number(runsArg || 10);
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "kelvane-bench-"));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let painted = null;
const types = { ".js": "text/javascript", ".css": "text/css", ".html": "text/html", ".svg": "image/svg+xml",
  ".json": "application/json", ".wasm": "application/wasm", ".woff2": "font/woff2", ".png": "image/png", ".ico": "image/vnd.microsoft.icon" };
const dist = path.join(tmp, "dist");
fs.cpSync(distSrc, dist, { recursive: true });
const server = http.createServer((req, res) => {
  const u = new URL(req.url, "http://x");
  res.setHeader("Access-Control-Allow-Origin", "*");
  if (u.pathname === "/painted") { painted = painted ?? performance.now(); return res.end("ok"); }
  let p = path.join(dist, decodeURIComponent(u.pathname));
  if (!p.startsWith(dist) || !fs.existsSync(p) || fs.statSync(p).isDirectory()) p = path.join(dist, "index.html");
  res.setHeader("Content-Type", types[path.extname(p)] || "application/octet-stream");
  res.end(fs.readFileSync(p));
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const base = `http://127.0.0.1:${server.address().port}`;
// The same probe in both: the first frame after the document (the splash) is painted.
const probe = `<script>requestAnimationFrame(()=>requestAnimationFrame(()=>fetch(${JSON.stringify(base)}+"/painted")))</script>`;
const index = path.join(dist, "index.html");
fs.writeFileSync(index, fs.readFileSync(index, "utf8").replace(/<head([^>]*)>/i, (m) => m + probe));
const blob = path.join(tmp, "bundle.bin");
execFileSync(pack, [dist, blob]);

function tree(root) {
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
  const out = [root];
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
  painted = null;
  const t0 = performance.now();
  const child = kind === "kelvane"
    ? spawn(kelvane, ["--bundle", blob, "--profile-dir", prof], { stdio: "ignore" })
    : spawn("chromium", ["--no-sandbox", "--no-first-run", "--no-default-browser-check", "--disable-gpu",
        `--user-data-dir=${prof}`, `--app=${base}/`, "--window-size=1280,800"], { stdio: "ignore" });
  const end = t0 + 30000;
  while (painted === null && performance.now() < end) await sleep(5);
  const ms = painted === null ? NaN : painted - t0;
  await sleep(2000);
  const mem = pssMB(tree(child.pid));
  for (const p of tree(child.pid).reverse()) try { process.kill(p, "SIGKILL"); } catch {}
  await sleep(500);
  return { ms, mem };
}
const res = { kelvane: [], chromium: [] };
for (let i = 0; i < runs; i++) {
  for (const kind of ["kelvane", "chromium"]) res[kind].push(await once(kind, i));
}
server.close();
fs.rmSync(tmp, { recursive: true, force: true });
const median = (a) => { const s = [...a].filter((x) => !Number.isNaN(x)).sort((x, y) => x - y); return s.length ? s[Math.floor(s.length / 2)] : NaN; };
const out = {};
for (const k of ["kelvane", "chromium"]) out[k] = { start_ms: median(res[k].map((r) => r.ms)), pss_mb: median(res[k].map((r) => r.mem)) };
console.log(JSON.stringify(out));
