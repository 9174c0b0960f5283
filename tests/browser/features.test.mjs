// The site owner edits the templates: every default template, served with one
// of the elements that game.js looks for removed at a time, keeps every other
// feature of the script working, and the console stays free of errors.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, chromiumPath, freePort, repo, startServer, stopServer } from "./site.mjs";
import { createGame, move, now, post, register, writeMinesLeft, writeTimes } from "./game_file.mjs";

const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), "game-features-"));
const A = { name: "alice", pass: "alice-pass", icon: 1 };
const B = { name: "bob", pass: "bob-pass", icon: 2 };
const C = { name: "carol", pass: "carol-pass", icon: 3 };

// Every element that game.js finds by its id.
const OPTIONAL = ["board", "board-title", "ranking", "ranking-source", "log", "times", "message-box", "final",
  "final-result", "next-start", "move", "turn", "alerts", "sound", "notify", "notify-state", "chosen", "countdown",
  "countdown-left", "nexttime", "zone-note", "create"];

// What each feature shows once the page has settled, and the elements it
// needs: with one of them gone the feature may go, never another.
const FEATURES = [
  { name: "byte counters", needs: [], check: () => document.querySelectorAll("input[data-bytes]").length ===
    document.querySelectorAll("span.bytes").length },
  { name: "zone names", needs: [], check: () => [...document.querySelectorAll("[data-zone]")].every((e) => /UTC/.test(e.textContent)) },
  { name: "credit inside the footer", needs: [], check: () => !document.querySelector("footer.credit") ||
    !!document.querySelector("footer.credit a") },
  { name: "board labels", needs: ["board"], check: () => [...document.querySelectorAll("#board img")].every((i) => i.alt) },
  { name: "ranking icons without text", needs: ["ranking"], check: () => [...document.querySelectorAll("#ranking img")].every((i) => i.alt === "") },
  { name: "registration icons", needs: [], check: () => [...document.querySelectorAll("input[name=icon]")].every((r) => r.getAttribute("aria-label")) },
  { name: "result countdown", needs: ["countdown", "countdown-left"], page: "result",
    check: () => !document.getElementById("countdown") || /秒$/.test(document.getElementById("countdown-left").textContent) },
  { name: "one tab stop on the board", needs: ["board"], page: "view",
    check: () => document.querySelectorAll("#board [role=grid]").length === 1 &&
      document.querySelectorAll("#board img[tabindex='0']").length === 1 },
  { name: "the player's own choices", needs: ["board", "ranking", "move"], page: "view",
    check: () => document.querySelectorAll("#board img.yours").length > 0 },
  { name: "the turn countdown", needs: ["turn", "ranking", "move"], page: "view",
    check: () => /^aliceさん(の次のターンまで あと|、あなたの番です)/.test(document.getElementById("turn").textContent) },
  { name: "sound and notification", needs: ["alerts"], page: "view", check: () => !document.getElementById("alerts").hidden },
  { name: "the chosen cell", needs: ["board", "move", "chosen"], page: "view",
    check: () => /^選んだマス: 7列8行/.test(document.getElementById("chosen").textContent) },
];

// The template's bytes without the element that carries the id (latin1 text,
// so the EUC-JP bytes pass unchanged).
function withoutElement(bytes, id) {
  const html = bytes.toString("latin1");
  const at = html.indexOf(` id="${id}"`);
  if (at < 0) return null;
  const start = html.lastIndexOf("<", at), tag = /^<([a-z0-9]+)/i.exec(html.slice(start))[1].toLowerCase();
  let end = html.indexOf(">", at) + 1;
  if (!["input", "img", "br", "meta", "link"].includes(tag)) {
    const re = new RegExp(`<(/?)${tag}[\\s>]`, "gi");
    re.lastIndex = end;
    for (let depth = 1, m; depth > 0 && (m = re.exec(html));) {
      depth += m[1] ? -1 : 1;
      if (depth === 0) end = html.indexOf(">", m.index) + 1;
    }
  }
  return Buffer.from(html.slice(0, start) + html.slice(end), "latin1");
}

let server, base, browser, context;

// Each page: the game page from its template, live refreshes included; the
// others as game.cgi answered once, with the element taken out of the answer.
const PAGES = [
  { template: "o_view.html", kind: "view" },
  { template: "o_put.html", kind: "result", answer: () => move(base, B, 0, 7, 8) },
  { template: "o_time.html", kind: "result", answer: () => move(base, B, 0, 9, 10) },
  { template: "o_mine.html", kind: "result", answer: () => move(base, B, 1, 8, 9) },
  { template: "o_mine_error.html", kind: "result", answer: () => move(base, B, 1, 1, 1) },
  { template: "o_error2.html", kind: "result", answer: () => move(base, { name: "", pass: "" }, 0, 1, 1) },
  { template: "o_put_error.html", kind: "result", answer: () => move(base, C, 0, 1, 1) },
  { template: "o_mine_nothing.html", kind: "result", answer: () => { writeMinesLeft(siteDir, 2, 0); return move(base, B, 1, 6, 9); } },
  { template: "o_expl.html", kind: "result", answer: async () => { await move(base, A, 1, 6, 7); return move(base, C, 0, 6, 7); } },
  { template: "o_error.html", kind: "form", answer: () => get("/game.cgi?log=0") },
  { template: "index.html", kind: "form", answer: () => get("/index.html") },
  { template: "o_user_s.html", kind: "form", answer: () => get("/game.cgi?mode=user_s&log=1") },
  { template: "o_rq_pass.html", kind: "form", answer: () => get("/game.cgi?mode=rq_pass_s&log=1") },
  { template: "o_admin_s.html", kind: "form", answer: () => post(base, { mode: "admin_s", log: 1, admin_pass: "admin-pass" }) },
  { template: "create.html", kind: "form", answer: () => get("/create.html") },
  // Last: the start moved ahead closes the game.
  { template: "o_no_start.html", kind: "form",
    answer: () => { writeTimes(siteDir, { start_time: now() + 3600, next_start: now() + 3600 }); return move(base, A, 0, 8, 8); } },
];

async function get(address) { return Buffer.from(await (await fetch(base + address)).arrayBuffer()); }

before(async () => {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  server = await startServer(port, siteDir, ["--tz", "UTC"]);
  await createGame(base);
  await register(base, A);
  await register(base, B);
  await register(base, C);
  await move(base, A, 0, 7, 7);
  browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
  context = await browser.newContext({ viewport: { width: 1100, height: 800 }, timezoneId: "UTC" });
  await context.addInitScript(() => {
    localStorage.setItem("game1.mover", "alice");
    localStorage.setItem("game1.turn.alice", String(Date.now() + 30_000));
  });
});

after(async () => {
  if (browser) await browser.close();
  await stopServer(server);
  fs.rmSync(siteDir, { recursive: true, force: true });
});

// Opens the page (the game page from the installed template, the others
// from the bytes given) and reports which features work and what the
// console said.
async function visit(pageCase, bytes) {
  const page = await context.newPage(), errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  const installed = path.join(siteDir, "htdocs", pageCase.template);
  const original = fs.readFileSync(installed);
  try {
    if (pageCase.kind === "view") {
      fs.writeFileSync(installed, bytes);
      await page.goto(`${base}/game.cgi?log=1`);
      await page.evaluate(() => {
        const x = document.getElementById("x"), y = document.getElementById("y");
        if (x && y) { x.value = "7"; y.value = "8"; x.dispatchEvent(new Event("input")); }
      });
      // A refresh of the live parts, as a tab shown again asks for.
      const fetched = page.waitForResponse((r) => r.url().endsWith("/game.cgi?log=1") && r.request().resourceType() === "fetch");
      await page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
      await fetched;
      await page.waitForTimeout(300);
    } else {
      const address = `${base}/preview-${pageCase.template}`;
      await page.route(address, (route) => route.fulfill({ body: bytes, contentType: "text/html; charset=EUC-JP" }));
      await page.goto(address);
    }
    const working = {};
    for (const f of FEATURES) if (!f.page || f.page === pageCase.kind) working[f.name] = await page.evaluate(f.check).catch(() => false);
    return { working, errors };
  } finally {
    fs.writeFileSync(installed, original);
    await page.close();
  }
}

test("every template works with each of the script's elements taken out", async (t) => {
  for (const pageCase of PAGES) {
    await t.test(pageCase.template, async () => {
      const template = pageCase.answer ? await pageCase.answer() : fs.readFileSync(path.join(repo, "site", pageCase.template));
      const title = (b) => /<title>(.*?)<\/title>/.exec(b.toString("latin1"))[1];
      assert.equal(title(template), title(fs.readFileSync(path.join(repo, "site", pageCase.template))), "the page comes from its template");
      const full = await visit(pageCase, template);
      assert.deepEqual(full.errors, [], `${pageCase.template} as shipped: console errors`);
      for (const [name, ok] of Object.entries(full.working)) assert.ok(ok, `${pageCase.template} as shipped: ${name}`);
      for (const id of OPTIONAL) {
        const cut = withoutElement(template, id);
        if (!cut) continue;
        const { working, errors } = await visit(pageCase, cut);
        assert.deepEqual(errors, [], `${pageCase.template} without #${id}: console errors`);
        for (const f of FEATURES) {
          if (!(f.name in working) || f.needs.includes(id) || !full.working[f.name]) continue;
          assert.ok(working[f.name], `${pageCase.template} without #${id}: ${f.name} stopped working`);
        }
      }
    });
  }
});
