// The cut plan editor in the real desktop window (Xvfb, WebKitWebDriver) against the real
// server: sign in, add a sheet and pieces, pack in the Web Worker, read the figures, save,
// export the layout CSV and find it in the download directory.
// usage: node cute_plan_desktop.mjs <kelvane> <kelvane-pack-assets> <kelvane-server> <web dist>
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import assert from "node:assert/strict";

const [kelvaneBin, packBin, serverBin, webDist] = process.argv.slice(2);
for (const [what, p] of [["kelvane", kelvaneBin], ["kelvane-pack-assets", packBin], ["kelvane-server", serverBin],
  ["web dist", webDist && path.join(webDist, "index.html")]]) {
  if (!p || !fs.existsSync(p)) {
    console.error(`FAIL missing ${what}: ${p} (build it first: make build)`);
    process.exit(1);
  }
}
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "kelvane-cute-desktop-"));
const children = [];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let failures = 0;

async function step(name, fn) {
  try {
    await fn();
    console.log(`ok   ${name}`);
  } catch (e) {
    failures++;
    console.log(`FAIL ${name}: ${e.stack || e}`);
    throw e; // later steps need this one
  }
}

// ---- the real server with the demo workshop ----
const password = "Desktop-Passw0rd!";
const server = spawn(serverBin, ["--listen", "127.0.0.1:0", "--db", path.join(tmp, "k.db"), "--seed-demo"], {
  stdio: ["ignore", "pipe", "inherit"],
  env: { ...process.env, KELVANE_DEMO_PASSWORD: password },
});
children.push(server);
const apiBase = await new Promise((ok, fail) => {
  readline.createInterface({ input: server.stdout }).on("line", (l) => {
    const m = /listening on (http:\/\/\S+)/.exec(l);
    if (m) ok(m[1]);
  });
  server.once("exit", (c) => fail(new Error(`server exited ${c}`)));
  setTimeout(() => fail(new Error("server did not start within 60 s")), 60000);
});

// ---- the built client as the window's bundle ----
const blob = path.join(tmp, "bundle.bin");
execFileSync(packBin, [webDist, blob, "--quality", "5"]);

// ---- a download directory of our own (the desktop's standard one, through user-dirs) ----
const home = path.join(tmp, "home");
const downloads = path.join(home, "Pobrane");
const xdgConfig = path.join(tmp, "config");
fs.mkdirSync(downloads, { recursive: true });
fs.mkdirSync(xdgConfig, { recursive: true });
fs.writeFileSync(path.join(xdgConfig, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: xdgConfig,
  XDG_DATA_HOME: path.join(tmp, "data"),
  XDG_CACHE_HOME: path.join(tmp, "cache"),
};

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
async function waitFor(pred, what, ms = 30000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      const v = await pred();
      if (v) return v;
    } catch (e) { last = e; }
    await sleep(150);
  }
  throw new Error(`timed out waiting for ${what}${last ? ` (${last.message})` : ""}`);
}
function ourPids() {
  const pids = [];
  for (const d of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(d)) continue;
    try { if (fs.readlinkSync(`/proc/${d}/exe`) === fs.realpathSync(kelvaneBin)) pids.push(Number(d)); } catch {}
  }
  return pids;
}

let session = null;
const startedPids = new Set(ourPids());
try {
  const v = await call("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": {
    binary: kelvaneBin, args: ["--automation", "--bundle", blob, "--api-url", `${apiBase}/api`] } } } });
  session = v.sessionId;
  const s = session;
  const exec = (script, a = []) => call("POST", `/session/${s}/execute/sync`, { script, args: a });
  const find = (css, ms) => waitFor(async () =>
    Object.values(await call("POST", `/session/${s}/element`, { using: "css selector", value: css }))[0], css, ms);
  const click = async (css) => call("POST", `/session/${s}/element/${await find(css)}/click`, {});
  const type = async (css, text) => {
    const el = await find(css);
    await call("POST", `/session/${s}/element/${el}/clear`, {});
    await call("POST", `/session/${s}/element/${el}/value`, { text });
  };
  const text = (css) => exec("const e = document.querySelector(arguments[0]); return e ? e.textContent.trim() : null", [css]);

  await step("sign in to the demo workshop in the window", async () => {
    await click('[data-test="tab-email"]');
    await type("#sign-in-email", "owner@demo.kelvane.test");
    await type("#sign-in-password", password);
    await click('[data-test="sign-in-submit"]');
    await waitFor(() => exec("return localStorage.getItem('selectedCompanyId') !== null && !location.pathname.includes('sign-in')"),
      "signed in", 60000);
  });

  await step("the editor opens with its kernel and packing worker", async () => {
    // Count the worker's answers, then go to the editor inside the same page.
    await exec(`const W = window.Worker;
      window.__packAnswers = 0;
      window.Worker = class extends W {
        constructor(u, o) { super(u, o); this.addEventListener("message", (e) => { if (e.data && e.data.flat) window.__packAnswers++; }); }
      };
      document.querySelector("#app").__vue_app__.config.globalProperties.$router.push("/cute-plan-kelvane/edytor");
      return true;`);
    await find('[data-test="cute-plan-editor"]', 60000);
    await waitFor(async () => (await exec('return !document.querySelector("[data-test=cute-plan-loader]")')), "the kernel loaded", 60000);
  });

  await step("add a sheet and five pieces, pack, see the figures", async () => {
    await click('[data-test="add-sheet"]');
    await waitFor(async () => (await exec('return document.querySelectorAll("[data-test=stock-entry]").length')) === 1, "the stock entry");
    await click('[data-test="tab-parts"]');
    await click('[data-test="add-rect"]');
    await type('[data-test="part-qty"]', "5");
    await click('[data-test="part-done"]');
    await click('[data-test="run-packing"]');
    await waitFor(async () => (await text('[data-test="tile-pieces"]')) === "5/5", "5/5 pieces placed", 60000);
    assert.ok((await exec("return window.__packAnswers")) >= 1, "the packing did not run in the worker");
    assert.match(await text('[data-test="cost-total"]'), /\d/, "total cost shown");
    assert.match(await text('[data-test="ring-waste"]'), /^\d+,\d%$/, "waste ring shown");
    assert.ok(await exec('return !!document.querySelector("[data-sheet-drawing=true] [data-test=sheet-piece]")'), "the sheet is drawn");
  });

  await step("save the plan", async () => {
    await click('[data-test="save-plan"]');
    await waitFor(() => exec("return /\\/edytor\\/\\d+$/.test(location.pathname)"), "the saved plan's address");
  });

  await step("export the layout CSV into the download directory", async () => {
    await click('[data-test="export-menu"]');
    await click('[data-test="export-layout"]');
    const file = await waitFor(() => fs.readdirSync(downloads).find((f) => f.endsWith("-rozkroj.csv")), "the downloaded CSV");
    const csv = await waitFor(() => {
      const t = fs.readFileSync(path.join(downloads, file), "utf8");
      return t.split("\n").length >= 7 && t;
    }, "the CSV's content");
    const lines = csv.trim().split("\n");
    assert.equal(lines[0], "plyta;nazwa_plyty;element;szt;x;y;szer;wys;obrot;obrzeze;ksztalt;obrys");
    assert.equal(lines.length, 6, "one line per placed piece");
  });
} catch (e) {
  if (!failures) {
    failures++;
    console.log(`FAIL ${e.stack || e}`);
  }
} finally {
  if (session) { try { await call("DELETE", `/session/${session}`); } catch {} }
  for (const p of ourPids()) if (!startedPids.has(p)) try { process.kill(p, "SIGTERM"); } catch {}
  for (const c of children) try { c.kill(); } catch {}
  await sleep(300);
  fs.rmSync(tmp, { recursive: true, force: true });
}
if (failures) {
  console.log(`${failures} step(s) failed`);
  process.exit(1);
}
console.log("all steps passed");
process.exit(0);
