// The site's pages for a first-time visitor and a new administrator, in every
// engine against the real server: the front page before a game exists, the
// creation page's lower limits, the settings form's note on a stored value
// it cannot keep, the short rules at the top of the game page on a phone, and
// after a claim the player's countdown in sight there without scrolling. The
// page scripts also run on pages that lack their elements.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { ENGINES, freePort, launchEngine, startServer, stopServer } from "./site.mjs";

const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), "game-pages-"));
const htdocs = path.join(siteDir, "htdocs");
const ADMIN = "admin-pass";
const DESK = { width: 1100, height: 800 };
const NARROW = { width: 360, height: 740, touch: true };

let server, base;
const engines = {};

async function engine(name) {
  engines[name] ??= await launchEngine(name);
  return engines[name];
}

// Copies a page of the site, or bytes the server answered, to a name the
// server serves, with a recorder of script errors in front of its scripts.
function keep(name, bytes, edit = (s) => s) {
  const text = edit(bytes.toString("latin1"))
    .replace("<head>", "<head>\n<script>window.errors = []; addEventListener('error', (e) => errors.push(e.message));</script>");
  fs.writeFileSync(path.join(htdocs, name), Buffer.from(text, "latin1"));
  return `${base}/${name}`;
}

async function post(fields) {
  const r = await fetch(`${base}/game.cgi`, { method: "POST", body: new URLSearchParams(fields) });
  return Buffer.from(await r.arrayBuffer());
}

before(async () => {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  server = await startServer(port, siteDir, ["--tz", "Etc/UTC"]);
});

after(async () => {
  for (const e of Object.values(engines)) await e.close();
  await stopServer(server);
  fs.rmSync(siteDir, { recursive: true, force: true });
});

const noteShown = () => { const n = document.getElementById("no-game"); return n && !n.hidden && n.offsetHeight > 0; };

test("before a game exists the front page says so and points to the creation page", async () => {
  const answer = await (await fetch(`${base}/game.cgi?log=1`)).text();
  assert.match(answer, /Error : game data open : No such file or directory/, "the program's answer stays");
  const index = fs.readFileSync(path.join(htdocs, "index.html"));
  const bare = keep("kept-index-bare.html", index, (s) => s.replace(/<p id="no-game"[^\n]*\n/, ""));
  for (const name of ENGINES) {
    const tab = await (await engine(name)).open(`${base}/index.html`, NARROW);
    await tab.waitFor(noteShown, null, `${name}: the note`);
    assert.equal(await tab.evaluate(() => document.querySelector("#no-game a").getAttribute("href")), "create.html");
    await tab.axe(`${name}: front page without a game`);
    await tab.goto(bare);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await tab.evaluate(() => window.errors), [], `${name}: without the note's element`);
    await tab.close();
  }
});

test("the creation page takes a game length and a period from 2", async () => {
  for (const name of ENGINES) {
    const tab = await (await engine(name)).open(`${base}/create.html`, DESK);
    for (const [field, value, valid] of [["end_time", "1", false], ["end_time", "2", true], ["next_time", "1", false],
      ["next_time", "2", true]]) {
      await tab.fill(`#${field}`, value);
      assert.equal(await tab.evaluate((f) => document.getElementById(f).checkValidity(), field), valid,
        `${name}: ${field} ${value}`);
    }
    await tab.close();
  }
});

test("the settings form names the stored values it cannot keep", async () => {
  const start = new Date(Date.now() - 20 * 60 * 1000);
  // A game made before the creation page asked for 2: length and period of 1.
  const created = await post({ mode: "create", pass1: ADMIN, pass2: ADMIN, hp: "", mail: "admin@example.com",
    yy: start.getUTCFullYear(), md: start.getUTCMonth() + 1, dd: start.getUTCDate(), hh: start.getUTCHours(),
    mm: start.getUTCMinutes(), turn_time: "10", next_time: "1", end_time: "1", maxplayer: "20", mine: "5",
    mine_range: "2", mine_bonus: "5" });
  assert.match(new TextDecoder("euc-jp").decode(created), /ゲームを作成しました/);
  await fetch(`${base}/game.cgi?log=1`);  // the first view starts it
  const form = await post({ mode: "admin_s", log: "1", admin_pass: ADMIN });
  const kept = keep("kept-settings.html", form);
  const bare = keep("kept-settings-bare.html", form, (s) => s.replace(" data-stored>", ">"));
  for (const name of ENGINES) {
    const tab = await (await engine(name)).open(kept, DESK);
    const notes = await tab.evaluate(() => [...document.querySelectorAll(".stored-note")].map((n) => {
      const input = n.parentNode.querySelector("input");
      return [input.id, n.textContent, input.getAttribute("aria-describedby").split(" ").includes(n.id)];
    }));
    assert.deepEqual(notes, [["next_time", "保存されている値 1 は保てません。2 以上にしてください。", true],
      ["end_time", "保存されている値 1 は保てません。2 以上にしてください。", true]], name);
    await tab.axe(`${name}: settings form with notes`);
    await tab.goto(bare);
    assert.deepEqual(await tab.evaluate(() => [window.errors, document.querySelectorAll(".stored-note").length]), [[], 0],
      `${name}: a form without the mark`);
    await tab.goto(`${base}/index.html`);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await tab.evaluate(noteShown), false, `${name}: the front page of a game says nothing`);
    await tab.close();
  }
});

test("the game page opens on a phone with the short rules in sight", async () => {
  for (const name of ENGINES) {
    const tab = await (await engine(name)).open(`${base}/game.cgi?log=1`, NARROW);
    const closed = await tab.evaluate(() => {
      const d = document.getElementById("quick-rules");
      return { open: d.open, top: d.querySelector("summary").getBoundingClientRect().bottom, height: innerHeight };
    });
    assert.equal(closed.open, false, name);
    assert.ok(closed.top <= closed.height, `${name}: the summary ends at ${closed.top} of ${closed.height}`);
    await tab.click("#quick-rules summary");
    const answers = await tab.evaluate(() => [...document.querySelectorAll("#quick-rules dd")]
      .map((dd) => dd.getBoundingClientRect().height > 0 && dd.textContent));
    assert.equal(answers.length, 4, name);
    for (const [i, words] of [[0, /すべて埋まる.*強制終了/], [1, /いちばん多い人が優勝/], [2, /爆発でできた穴/], [3, /遅れた分.*半ターン/]]) {
      assert.match(String(answers[i]), words, `${name}: answer ${i + 1}`);
    }
    await tab.axe(`${name}: game page with the rules open`);
    await tab.close();
  }
});

test("after a claim on a phone the player's countdown is in sight without scrolling", async () => {
  for (const [i, name] of ENGINES.entries()) {
    const player = { name: `p${name}`, pass: `${name}-pass` };
    await post({ mode: "new_user", log: "1", name: player.name, mail: "", pass1: player.pass, pass2: player.pass,
      icon: String(i + 1) });
    const tab = await (await engine(name)).open(`${base}/game.cgi?log=1`, NARROW);
    const [x, y] = await tab.evaluate(() => document.querySelector('#board img[src="gifs/-1.gif"][onclick]')
      .getAttribute("onclick").match(/\d+/g));
    for (const [field, value] of [["#name", player.name], ["#pass", player.pass], ["#x", x], ["#y", y]]) {
      await tab.fill(field, value);
    }
    await tab.submit("#move button[type=submit]");
    assert.match(await tab.evaluate(() => document.body.textContent), /陣地を取りました/, name);
    await tab.goto(`${base}/game.cgi?log=1`);
    await tab.waitFor(() => !document.getElementById("turn").hidden, null, `${name}: the countdown`);
    const bar = await tab.evaluate(() => {
      const r = document.getElementById("turn").getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: innerHeight, scrolled: scrollY,
        text: document.getElementById("turn").textContent };
    });
    assert.match(bar.text, new RegExp(`^${player.name}さんの次のターンまで あと`), name);
    assert.ok(bar.scrolled === 0 && bar.top >= 0 && bar.bottom <= bar.height + 0.5, `${name}: ${JSON.stringify(bar)}`);
    await tab.close();
  }
});
