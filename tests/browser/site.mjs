// The served site for a browser test: scripts/serve.sh on a free port with a
// site directory of its own, Debian's chromium, axe-core for the pages, every
// page type of the program from one played game, and Chromium, Firefox ESR
// and WebKit behind one small interface.
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import net from "node:net";
import os from "node:os";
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

// Screenshots of the suites.
export const shots = path.join(repo, "test-output", "browser");

// The set-up of a suite that plays in Chromium: a site directory of its own
// served on a free port, and the browser. restart() serves the same
// directory on the same port again; close() ends both and removes the site.
export async function servedSite(prefix, serveArgs = []) {
  fs.mkdirSync(shots, { recursive: true });
  const site = { dir: fs.mkdtempSync(path.join(os.tmpdir(), prefix)), server: null, browser: null };
  const port = await freePort();
  site.base = `http://127.0.0.1:${port}`;
  site.restart = async () => {
    await stopServer(site.server);
    site.server = await startServer(port, site.dir, serveArgs);
  };
  site.close = async () => {
    if (site.browser) await site.browser.close();
    await stopServer(site.server);
    fs.rmSync(site.dir, { recursive: true, force: true });
  };
  site.server = await startServer(port, site.dir, serveArgs);
  const { chromium } = await import("playwright-core");
  site.browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
  return site;
}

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

// ---- Every page type of the program, from a game played by form posts ----
const ADMIN = "admin-pass";
const PLAYERS = { a: "alice-pass", b: "bob-pass", c: "carol-pass" };

async function post(base, fields) {
  const r = await fetch(`${base}/game.cgi`, { method: "POST", body: new URLSearchParams(fields) });
  assert.equal(r.status, 200);
  return Buffer.from(await r.arrayBuffer());
}

async function get(base, where) {
  return Buffer.from(await (await fetch(base + where)).arrayBuffer());
}

function settingsAt(start, extra = {}) {
  const d = new Date(start);
  return { yy: d.getUTCFullYear(), md: d.getUTCMonth() + 1, dd: d.getUTCDate(), hh: d.getUTCHours(),
    mm: d.getUTCMinutes(), turn_time: "10", next_time: "1440", end_time: "72", maxplayer: "20", mine: "2",
    mine_range: "1", mine_bonus: "5", hp: "http://127.0.0.1/", mail: "admin@example.com", ...extra };
}

// Fills the creation page as a site owner does: the administrator's password
// and mail, a start at 09:00 `daysAgo` days back, turns of 10 minutes and a
// blast range of 2. The caller sends it.
export async function fillCreationPage(page, base, admin, daysAgo) {
  await page.goto(`${base}/create.html`);
  const start = new Date(Date.now() - daysAgo * 24 * 3600 * 1000);
  await page.getByLabel("管理者パスワード").fill(admin.pass);
  await page.getByLabel("パスワード(確認)").fill(admin.pass);
  await page.getByLabel("ホームページ").fill("http://127.0.0.1/");
  await page.getByLabel("メールアドレス").fill(admin.mail);
  const date = { 年: start.getFullYear(), 月: start.getMonth() + 1, 日: start.getDate(), 時: 9, 分: 0 };
  for (const [label, value] of Object.entries(date)) await page.getByLabel(label, { exact: true }).fill(String(value));
  await page.getByLabel("1ターンの長さ").fill("10");
  await page.getByLabel("地雷の爆破範囲").fill("2");
}

// Plays a game against a site served in the zone Etc/UTC that has none yet,
// through a real end, and answers every page type the program printed:
// type -> { bytes, template }. Each template of htdocs gets a first line
// naming it, so that the page shows which template it came from.
export async function playEveryPage(base, htdocs) {
  for (const name of fs.readdirSync(htdocs).filter((n) => /^[oh]_.*\.html$/.test(n))) {
    const file = path.join(htdocs, name);
    fs.writeFileSync(file, Buffer.concat([Buffer.from(`<!-- template ${name} -->\n`), fs.readFileSync(file)]));
  }
  const pages = {};
  const keep = (type, bytes, expected) => {
    const text = new TextDecoder("euc-jp").decode(bytes);
    assert.ok(text.includes(expected), `${type}: ${expected} in ${text.replace(/<[^>]*>/g, "").replace(/\s+/g, " ").slice(0, 300)}`);
    pages[type] = { bytes, template: (/<!-- template ([oh]_[a-z0-9_]+\.html) -->/.exec(text) || [])[1] };
  };
  const move = (player, command, x, y, pass = PLAYERS[player]) => post(base, { mode: "game", log: "1", name: player,
    pass, command: String(command), x: String(x), y: String(y), coment: "" });
  keep("created", await post(base, { mode: "create", pass1: ADMIN, pass2: ADMIN, ...settingsAt(Date.now() - 86400_000) }),
    "ゲームを作成しました");
  await get(base, "/game.cgi?log=1");  // the first view starts the game
  keep("registration", await get(base, "/game.cgi?mode=user_s&log=1"), "参加登録");
  for (const [i, [name, pass]] of Object.entries(PLAYERS).entries()) {
    const bytes = await post(base, { mode: "new_user", log: "1", name, mail: "", pass1: pass, pass2: pass, icon: String(i + 1) });
    if (i === 0) keep("registered", bytes, "登録完了しました");
  }
  keep("claim", await move("a", 0, 7, 7), "陣地を取りました");
  keep("turn-timer", await move("a", 0, 6, 6), "まだ次のターンではありません");
  keep("mine", await move("a", 1, 7, 8), "地雷を埋めました");
  keep("mine-refused", await move("a", 1, 9, 7), "そこには地雷を埋められません");
  await move("a", 1, 8, 8);
  keep("no-mines", await move("a", 1, 6, 7), "もう地雷を持っていません");
  keep("claim-refused", await move("b", 0, 1, 1), "そのマスは取れません");
  keep("input-error", await move("c", 0, 9, 9, "wrong-pass"), "パスワードが違います");
  await move("b", 0, 7, 9);
  keep("mine-set-off", await move("b", 1, 7, 8), "の地雷が埋まっていました");
  keep("blast", await move("c", 0, 8, 8), "の地雷を踏みました");
  keep("settings-form", await post(base, { mode: "admin_s", log: "1", admin_pass: ADMIN }), "設定を変更する");
  keep("reminder", await post(base, { mode: "rq_pass", log: "1", name: "a", mail: "x@example.com" }), "メールアドレス");
  keep("reminder-form", await get(base, "/game.cgi?mode=rq_pass_s&log=1"), "パスワードの再送");
  keep("game", await get(base, "/game.cgi?log=1"), "ゲーム画面");
  // The game ends: its end moves into the past.
  await post(base, { mode: "edit", log: "1", pass: ADMIN, new_pass1: "", new_pass2: "",
    ...settingsAt(Date.now() - 3 * 3600_000, { end_time: "2" }) });
  keep("finished", await get(base, "/game.cgi?log=1"), "ゲーム画面");
  keep("not-running", await get(base, "/game.cgi?mode=user_s&log=1"), "ゲーム中ではありません");
  // history.cgi's pages of the game just played: the list, a step of its replay, a refusal.
  keep("history-list", await get(base, "/history.cgi?log=1"), "過去の対局");
  keep("history-replay", await get(base, "/history.cgi?log=1&game=0&move=4"), "の再生");
  keep("history-error", await get(base, "/history.cgi?log=1&game=10"), "エラー");
  return pages;
}

// ---- The three engines behind one small interface ----
// launchEngine(name) gives { name, open(url, view), close() }; a view is
// { width, height, touch, dark, classicScrollbars } and open() answers a tab:
// goto, click, tap, fill, press, evaluate, screenshot (of the viewport, PNG
// in base64), waitFor, submit, axe, close.
// Chromium runs through playwright-core as the other suites do; Firefox ESR
// through puppeteer-core over WebDriver BiDi; WebKit as WebKitGTK's
// MiniBrowser through WebKitWebDriver under Xvfb, driven by selenium-webdriver.
// Settings that Firefox and MiniBrowser take only at their start (dark mode,
// classic scrollbars) get a browser of their own, started when first asked.
// BROWSER_ENGINES=firefox,webkit runs only those.
export const ENGINES = (process.env.BROWSER_ENGINES || "chromium,firefox,webkit").split(",");

const FIREFOX = process.env.FIREFOX || "/usr/bin/firefox-esr";
const MINIBROWSER = process.env.MINIBROWSER || "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// Runs probe until it answers true, also across a page being replaced.
export async function until(probe, what, timeout = 15_000) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try { if (await probe()) return; } catch { /* the page is being replaced */ }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// What every engine's tab does the same way, given evaluate and click.
function commonTab(tab) {
  tab.waitFor = (fn, arg, what = "a condition", timeout) => until(() => tab.evaluate(fn, arg), what, timeout);
  // Clicks and waits until another document has loaded in its place.
  tab.submit = async (selector, how = "click") => {
    await tab.evaluate(() => { window.__leaving = true; });
    await tab[how](selector);
    await tab.waitFor(() => !window.__leaving && document.readyState === "complete", null, `the page after ${selector}`);
  };
  tab.axe = async (label) => {
    await tab.evaluate((source) => {
      if (window.axe) return;
      const s = document.createElement("script");
      s.textContent = source;
      document.head.appendChild(s);
    }, axeSource);
    const found = await tab.evaluate(async () => {
      const result = await window.axe.run(document, { rules: { "target-size": { enabled: true } } });
      return result.violations.filter((v) => v.impact === "serious" || v.impact === "critical" || v.id === "region")
        .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 4).map((n) => n.target.join(" ")).join(" | ")}`);
    });
    assert.deepEqual(found, [], `${label}: axe-core violations`);
  };
  return tab;
}

async function chromiumEngine() {
  const { chromium } = await import("playwright-core");
  const browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
  return {
    name: "chromium",
    async open(url, view) {
      const context = await browser.newContext({ viewport: { width: view.width, height: view.height },
        hasTouch: !!view.touch, isMobile: !!view.touch, colorScheme: view.dark ? "dark" : "light", locale: "ja-JP" });
      const page = await context.newPage();
      const tab = commonTab({
        page,
        goto: (u) => page.goto(u),
        click: (s) => page.locator(s).click(),
        tap: (s) => page.locator(s).tap(),
        fill: (s, text) => page.locator(s).fill(text),
        press: (key) => page.keyboard.press(key),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        screenshot: async () => (await page.screenshot()).toString("base64"),
        close: () => context.close(),
      });
      await tab.goto(url);
      return tab;
    },
    close: () => browser.close(),
  };
}

async function firefoxEngine() {
  const puppeteer = (await import("puppeteer-core")).default;
  const browsers = new Map();
  function browserFor(view) {
    const key = `${!!view.dark} ${!!view.classicScrollbars}`;
    if (!browsers.has(key)) {
      browsers.set(key, puppeteer.launch({ browser: "firefox", executablePath: FIREFOX, headless: true,
        extraPrefsFirefox: {
          "layout.css.prefers-color-scheme.content-override": view.dark ? 0 : 1,
          ...(view.classicScrollbars ? { "widget.gtk.overlay-scrollbars.enabled": false } : {}),
          "intl.accept_languages": "ja",
        } }));
    }
    return browsers.get(key);
  }
  return {
    name: "firefox",
    async open(url, view) {
      const browser = await browserFor(view);
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport({ width: view.width, height: view.height, hasTouch: !!view.touch });
      const tab = commonTab({
        page,
        goto: (u) => page.goto(u, { waitUntil: "load" }),
        click: (s) => page.click(s),
        // A plain touch action: Firefox ESR refuses the touch properties
        // (pressure, angles) that puppeteer's own tap adds.
        tap: async (s) => {
          const e = await page.waitForSelector(s);
          await e.scrollIntoView();
          const box = await e.boundingBox();
          await page.mainFrame().browsingContext.performActions([{ type: "pointer", id: "finger",
            parameters: { pointerType: "touch" }, actions: [
              { type: "pointerMove", x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) },
              { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }]);
        },
        fill: async (s, text) => {
          await page.$eval(s, (e) => { e.value = ""; });
          await page.type(s, text);
        },
        press: (key) => page.keyboard.press(key),
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        screenshot: () => page.screenshot({ encoding: "base64" }),
        close: () => context.close(),
      });
      await tab.goto(url);
      return tab;
    },
    async close() {
      for (const b of browsers.values()) await (await b).close();
    },
  };
}

// Starts Xvfb on a display of its own, of the given size, and resolves with
// the display's name.
function startXvfb(width, height) {
  const child = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"],
    { stdio: ["ignore", "pipe", "ignore"] });
  return new Promise((resolve, reject) => {
    let out = "";
    child.once("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
    child.stdout.on("data", (d) => {
      out += d;
      if (out.includes("\n")) { child.removeAllListeners("exit"); resolve({ child, display: `:${out.trim()}` }); }
    });
  });
}

const SELENIUM_KEYS = { ArrowRight: "ARROW_RIGHT", ArrowLeft: "ARROW_LEFT", ArrowUp: "ARROW_UP", ArrowDown: "ARROW_DOWN",
  Home: "HOME", End: "END", PageUp: "PAGE_UP", PageDown: "PAGE_DOWN", Enter: "ENTER", Tab: "TAB", Space: "SPACE",
  Escape: "ESCAPE" };

// MiniBrowser's window is no narrower than its toolbar (447 pixels): each
// view size gets a screen of that size, where matchbox-window-manager gives
// the full-screen browser the whole screen as its viewport. A browser serves
// one tab at a time; tabs open at once get browsers of their own.
async function webkitEngine() {
  const { Builder, By, Key } = await import("selenium-webdriver");
  const sessions = [];
  async function session(view) {
    const key = `${view.width}x${view.height} ${!!view.dark}`;
    let found = sessions.find((x) => x.key === key && !x.busy);
    if (!found) {
      found = { key, busy: true, ready: (async () => {
        const xvfb = await startXvfb(view.width, view.height);
        const env = { ...process.env, DISPLAY: xvfb.display };
        const children = [xvfb.child, spawn("matchbox-window-manager", ["-use_titlebar", "no"], { env, stdio: "ignore" })];
        const port = await freePort();
        children.push(spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: "ignore" }));
        await until(() => fetch(`http://127.0.0.1:${port}/status`).then((r) => r.ok), "WebKitWebDriver");
        const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities({
          browserName: "MiniBrowser",
          "webkitgtk:browserOptions": { binary: MINIBROWSER,
            args: ["--automation", "--full-screen", ...(view.dark ? ["--dark-mode"] : [])] },
        }).build();
        await until(() => driver.executeScript(`return innerWidth === ${view.width}`), "the full-screen window");
        return { driver, children };
      })() };
      sessions.push(found);
    }
    found.busy = true;
    return found;
  }
  return {
    name: "webkit",
    async open(url, view) {
      const held = await session(view);
      const { driver } = await held.ready;
      const element = (s) => driver.findElement(By.css(s));
      const tab = commonTab({
        driver,
        goto: (u) => driver.get(u),
        click: async (s) => (await element(s)).click(),
        // WebKitGTK's driver has no touch input: a tap is a click there.
        tap: async (s) => (await element(s)).click(),
        fill: async (s, text) => { const e = await element(s); await e.clear(); if (text) await e.sendKeys(text); },
        press: (key) => driver.actions().sendKeys(SELENIUM_KEYS[key] ? Key[SELENIUM_KEYS[key]] : key).perform(),
        evaluate: (fn, arg) => driver.executeScript(`return (${fn}).apply(null, arguments)`, arg),
        screenshot: () => driver.takeScreenshot(),
        close: async () => { await driver.get("about:blank"); held.busy = false; },
      });
      await tab.goto(url);
      return tab;
    },
    async close() {
      for (const s of sessions) {
        const { driver, children } = await s.ready;
        await driver.quit().catch(() => {});
        for (const c of children.reverse()) c.kill();
      }
    },
  };
}

export function launchEngine(name) {
  return { chromium: chromiumEngine, firefox: firefoxEngine, webkit: webkitEngine }[name]();
}
