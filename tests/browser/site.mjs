// The served site for a browser test: scripts/serve.sh on a free port with a
// site directory of its own, Debian's chromium, and axe-core for the pages.
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Starts the serve command and resolves once it answers on its port.
export function startServer(port, dir, extra = []) {
  const child = spawn(path.join(repo, "scripts/serve.sh"), ["--port", String(port), "--dir", dir, ...extra],
    { cwd: repo, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (d) => { output += d; });
  child.stderr.on("data", (d) => { output += d; });
  return new Promise((resolve, reject) => {
    const deadline = Date.now() + 600_000;
    child.once("exit", (code) => reject(new Error(`serve.sh exited with ${code}:\n${output}`)));
    (async function poll() {
      try {
        const r = await fetch(`http://127.0.0.1:${port}/index.html`);
        if (r.ok && output.includes("game page")) { child.removeAllListeners("exit"); resolve(child); return; }
      } catch { /* not listening yet */ }
      if (Date.now() > deadline) reject(new Error(`serve.sh did not answer:\n${output}`));
      else setTimeout(poll, 250);
    })();
  });
}

export function stopServer(child) {
  if (!child || child.exitCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once("exit", resolve);
    process.kill(-child.pid, "SIGTERM");
  });
}

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync("sh", ["-c", "command -v chromium"]).toString().trim();
}

export const CHROMIUM_ARGS = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync"];

// Runs axe-core on the page as it stands, target-size included, and fails on
// every violation of impact serious or critical, and on content outside the
// page's landmarks.
export async function assertAccessible(page, label) {
  await page.addScriptTag({ content: axeSource });
  const found = await page.evaluate(async () => {
    const result = await window.axe.run(document, { rules: { "target-size": { enabled: true } } });
    return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical" || v.id === "region")
      .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 4).map((n) => n.target.join(" ")).join(" | ")}`);
  });
  assert.deepEqual(found, [], `${label}: axe-core violations`);
}
