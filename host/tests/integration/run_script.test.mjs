// scripts/run.sh (what `make run` starts): it must only report "running" for its own server.
// usage: KELVANE_BUILD_DIR=<build dir> node --test run_script.test.mjs
import { spawn } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import test from "node:test";
import assert from "node:assert/strict";

const root = path.resolve(import.meta.dirname, "../../..");
const buildDir = process.env.KELVANE_BUILD_DIR;
assert.ok(buildDir, "KELVANE_BUILD_DIR must name the build folder");

function freePort() {
  return new Promise((resolve) => {
    const s = http.createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Runs the script without a display until `until(output)` holds or it exits.
function runScript(port, until) {
  const varDir = fs.mkdtempSync(path.join(os.tmpdir(), "kelvane-run-"));
  const env = { ...process.env, PORT: String(port), BUILD_DIR: buildDir, VAR_DIR: varDir };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn("bash", [path.join(root, "scripts/run.sh")], { env, cwd: root });
  let out = "";
  return new Promise((resolve) => {
    const done = (code) => {
      clearTimeout(timer);
      resolve({ code, out, child, varDir });
    };
    const timer = setTimeout(() => done("timeout"), 60_000);
    const onData = (d) => {
      out += d;
      if (until && until(out)) done("running");
    };
    child.stdout.on("data", onData);
    child.stderr.on("data", onData);
    child.on("exit", (code) => done(code));
  });
}

test("a port another program answers on is refused, not reported as running", async () => {
  const other = http.createServer((_req, res) => res.end("someone else")).listen(0, "127.0.0.1");
  await new Promise((r) => other.once("listening", r));
  try {
    const r = await runScript(other.address().port);
    assert.equal(r.code, 1);
    assert.match(r.out, new RegExp(`port ${other.address().port} is already in use`));
    assert.doesNotMatch(r.out, /Kelvane is running/);
    fs.rmSync(r.varDir, { recursive: true, force: true });
  } finally {
    other.close();
  }
});

test("its own server on the given port is reported, and stopped with the script", async () => {
  const port = await freePort();
  const r = await runScript(port, (out) => out.includes("Press Ctrl+C"));
  try {
    assert.equal(r.code, "running", r.out);
    assert.match(r.out, new RegExp(`Kelvane is running\\.\\n  Server:   http://127\\.0\\.0\\.1:${port}/api`));
    const res = await fetch(`http://127.0.0.1:${port}/api`, { method: "HEAD" });
    assert.ok(res.status < 500);
  } finally {
    const exited = new Promise((resolve) => r.child.once("exit", resolve));
    r.child.kill("SIGTERM");
    await exited;
  }
  await assert.rejects(fetch(`http://127.0.0.1:${port}/api`), "the server outlived the script");
  fs.rmSync(r.varDir, { recursive: true, force: true });
});
