// The live game page as players meet it in Chromium, Firefox ESR and WebKit,
// on a 360x740 phone with touch and on a desktop: a board in the dark that
// keeps its cells, marks and focus ring apart; a board that is fresh when the
// turn comes; a refusal's back link that returns to the present; the end in
// sight; and after the next start, the note that registering is needed.
// Each engine's rounds play in the game that the round before started again.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { ENGINES, freePort, launchEngine, shots, startServer, stopServer, until } from "./site.mjs";
import { createGame, eucText, gameCycle, move, register } from "./game_file.mjs";

const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), "game-engines-players-"));
const VIEWS = { phone: { width: 360, height: 740, touch: true }, desk: { width: 1100, height: 800 } };

let server, base;

before(async () => {
  fs.mkdirSync(shots, { recursive: true });
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  server = await startServer(port, siteDir, ["--tz", "Etc/UTC"]);
  await createGame(base);
});

after(async () => {
  await stopServer(server);
  fs.rmSync(siteDir, { recursive: true, force: true });
});

const at = ([x, y]) => `#board img[data-x="${x}"][data-y="${y}"]`;
const taken = ([x, y]) => `${x}列${y}行のマスはほかの人に取られました。別のマスを選んでください。`;

// The cell's state as the page offers it to the player.
function cellState(sel) {
  const img = document.querySelector(sel), x = document.getElementById("x"), y = document.getElementById("y");
  return { clickable: img.hasAttribute("onclick"), chosen: document.querySelectorAll("#board img.chosen").length,
    fields: x.value + "," + y.value, note: document.getElementById("chosen").textContent };
}

// Mean colours of each named rectangle of the viewport's screenshot: the
// whole, its middle (the inner half) and its rim (the two outer pixels), 0-255 RGB.
function sampleShot([png, rects]) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onerror = reject;
    img.onload = () => {
      const canvas = document.createElement("canvas");
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      const ctx = canvas.getContext("2d");
      ctx.drawImage(img, 0, 0);
      const scale = img.naturalWidth / window.innerWidth, out = {};
      for (const [name, r] of Object.entries(rects)) {
        const x0 = Math.round(r.x * scale), y0 = Math.round(r.y * scale);
        const w = Math.round(r.w * scale), h = Math.round(r.h * scale), rim = Math.max(2, Math.round(2 * scale));
        const data = ctx.getImageData(x0, y0, w, h).data, mid = [0, 0, 0, 0], edge = [0, 0, 0, 0], all = [0, 0, 0, 0];
        for (let j = 0; j < h; j++) {
          for (let i = 0; i < w; i++) {
            const k = (j * w + i) * 4;
            const inMid = i >= w / 4 && i < (3 * w) / 4 && j >= h / 4 && j < (3 * h) / 4;
            const onRim = i < rim || j < rim || i >= w - rim || j >= h - rim;
            for (const [sum, on] of [[mid, inMid], [edge, onRim], [all, true]]) {
              if (!on) continue;
              sum[0] += data[k]; sum[1] += data[k + 1]; sum[2] += data[k + 2]; sum[3]++;
            }
          }
        }
        const mean = (sum) => sum.slice(0, 3).map((v) => v / sum[3]);
        out[name] = { all: mean(all), mid: mean(mid), rim: mean(edge) };
      }
      resolve(out);
    };
    img.src = `data:image/png;base64,${png}`;
  });
}
const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
const luminance = (c) => 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];

for (const name of ENGINES) {
  test(`the live page at a turn, after a refusal, at the end and at the next start, in ${name}`, async (t) => {
    const engine = await launchEngine(name);
    try {
      for (const [viewName, view] of Object.entries(VIEWS)) {
        const label = `${name} ${viewName}`;
        const tag = `${name[0]}${viewName[0]}`;
        const [K, Q, X, Y, Z] = ["k", "q", "x", "y", "z"].map((p, i) => ({ name: `${tag}${p}`, pass: `${tag}${p}-pass`, icon: i + 1 }));
        for (const p of [K, Q, X, Y, Z]) await register(base, p);
        const tab = await engine.open(`${base}/game.cgi?log=1`, view);
        const starts = await tab.evaluate(() => [...document.querySelectorAll('#board img[data-code="-1"][onclick]')]
          .map((i) => [+i.getAttribute("data-x"), +i.getAttribute("data-y")]));
        assert.equal(starts.length, 8, `${label}: the new game's start cells`);
        // A touch selects, as a player's finger does; WebKitGTK's driver has
        // no touch, and there the player types the cell.
        const choose = async (cell) => {
          if (view.touch && name !== "webkit") await tab.tap(at(cell));
          else {
            await tab.fill("#x", String(cell[0]));
            await tab.fill("#y", String(cell[1]));
          }
        };
        const claimed = async (player, cell, command = 0) =>
          assert.match(eucText(await move(base, player, command, cell[0], cell[1])), /陣地を取りました|地雷を/, `${label}: ${player.name} at ${cell}`);

        await t.test(`${label}: in the dark the board is dimmed and keeps its cells, marks and focus ring apart`, async () => {
          // Every kind of cell: K's own, a start cell, empty cells, and the
          // craters of a blast of K's mine that Q steps on.
          const home = starts[0], mine = [home[0] + (home[0] < 8 ? 1 : -1), home[1]];
          await claimed(K, home);
          await claimed(K, mine, 1);
          assert.match(eucText(await move(base, Q, 0, mine[0], mine[1])), /地雷を踏みました/);
          // The same cells unmarked (no name), then marked: the player's
          // own choices framed green, one chosen, one focused.
          const [chosen, focus, plain] = [starts[2], starts[3], starts[5]];
          const shoot = async (shot, scheme, marked) => {
            const rects = await shot.evaluate(([marks, cells]) => {
              const set = (id, value) => {
                const f = document.getElementById(id);
                f.value = value;
                f.dispatchEvent(new Event("input", { bubbles: true }));
              };
              set("name", marks ? marks.name : "");
              set("x", marks ? String(cells.chosen[0]) : "");
              set("y", marks ? String(cells.chosen[1]) : "");
              const cell = ([x, y]) => document.querySelector(`#board img[data-x="${x}"][data-y="${y}"]`);
              if (marks) cell(cells.focus).focus({ preventScroll: true });
              else document.activeElement.blur();
              document.querySelector("#board").scrollIntoView({ block: "start" });
              const box = (e) => {
                if (!e) return null;
                const r = e.getBoundingClientRect();
                return { x: r.x, y: r.y, w: r.width, h: r.height };
              };
              const free = ":not(.yours):not(.theirs):not(:focus)";
              return { board: box(document.querySelector("#board table")),
                owned: box(document.querySelector(`#board img[data-code="01"]${free}`)),
                crater: box(document.querySelector(`#board img[data-code="-2"]${free}`)),
                empty: box(document.querySelector(`#board img[data-code="00"]${free}`)),
                chosen: box(cell(cells.chosen)), focus: box(cell(cells.focus)), plain: box(cell(cells.plain)) };
            }, [marked ? X : null, { chosen, focus, plain }]);
            for (const [kind, r] of Object.entries(rects)) assert.ok(r, `${label}: a cell of kind ${kind}`);
            await new Promise((r) => setTimeout(r, 300));
            const png = await shot.screenshot();
            fs.writeFileSync(path.join(shots, `players-board-${name}-${viewName}-${scheme}${marked ? "-marked" : ""}.png`), Buffer.from(png, "base64"));
            return shot.evaluate(sampleShot, [png, rects]);
          };
          const schemes = {};
          for (const dark of [false, true]) {
            const scheme = dark ? "dark" : "light";
            const shot = await engine.open(`${base}/game.cgi?log=1`, { ...view, dark });
            schemes[scheme] = { bare: await shoot(shot, scheme, false), marked: await shoot(shot, scheme, true) };
            assert.equal(await shot.evaluate(() => document.querySelectorAll("#board img.chosen").length), 1);
            if (dark) await shot.axe(`${label}: the marked board in the dark`);
            await shot.close();
          }
          const lightBoard = luminance(schemes.light.bare.board.all), darkBoard = luminance(schemes.dark.bare.board.all);
          assert.ok(darkBoard < 0.8 * lightBoard, `${label}: the dark board (${darkBoard.toFixed(0)}) is darker than the light one (${lightBoard.toFixed(0)})`);
          for (const [scheme, { bare, marked }] of Object.entries(schemes)) {
            const kinds = ["owned", "crater", "empty", "plain"];
            for (const a of kinds) for (const b of kinds) {
              if (a < b) assert.ok(distance(bare[a].all, bare[b].all) > 10, `${label}, ${scheme}: ${a} and ${b} cells apart`);
            }
            const frames = [["the green frame", marked.plain, bare.plain], ["the chosen frame", marked.chosen, marked.plain],
              ["the focus ring", marked.focus, marked.plain], ["the focus ring and the chosen frame", marked.focus, marked.chosen]];
            for (const [what, a, b] of frames) {
              const d = distance(a.rim, b.rim);
              assert.ok(d > 40, `${label}, ${scheme}: ${what} stands out (${d.toFixed(0)})`);
            }
          }
        });

        await tab.fill("#name", X.name);
        await tab.fill("#pass", X.pass);

        await t.test(`${label}: the board refreshes when the turn comes, and lets go of a cell taken meanwhile`, async () => {
          const cell = starts[1];
          await choose(cell);
          assert.equal((await tab.evaluate(cellState, at(cell))).chosen, 1, `${label}: the cell is chosen`);
          assert.equal(await tab.evaluate(() => document.querySelector("#register-again:not([hidden])")), null,
            `${label}: a registered player is not asked to register`);
          await claimed(Y, cell);
          await tab.evaluate((key) => localStorage.setItem(key, String(Date.now() + 1500)), `game1.turn.${X.name}`);
          await tab.waitFor(() => /あなたの番です/.test(document.getElementById("turn").textContent), null, "the turn", 8000);
          let seen;
          try {
            await until(async () => { seen = await tab.evaluate(cellState, at(cell)); return seen.note === taken(cell); }, "the refresh", 3000);
          } catch { /* compared below */ }
          assert.deepEqual(seen, { clickable: false, chosen: 0, fields: ",", note: taken(cell) }, `${label}: the board at the turn`);
        });

        await t.test(`${label}: the back link of a refusal returns to the present board`, async () => {
          const cell = starts[4];
          await claimed(Z, cell);
          // The stale page still offers the cell: the player sends it, by
          // two touches on a phone, by a click on a desktop.
          if (view.touch && name !== "webkit") await tab.tap(at(cell));
          await tab.evaluate(() => { window.__leaving = true; });
          if (view.touch && name !== "webkit") await tab.tap(at(cell));
          else await tab.click(at(cell));
          await tab.waitFor(() => !window.__leaving && /そのマスは取れません/.test(document.title), null, "the refusal");
          await tab.click("a[data-back]");
          // WebKitWebDriver leaves a script unanswered that runs while
          // history brings a page back.
          await new Promise((r) => setTimeout(r, 1000));
          await tab.waitFor(() => location.search === "?log=1" && document.readyState === "complete", null, "the game page");
          let seen;
          try {
            await until(async () => { seen = await tab.evaluate(cellState, at(cell)); return seen.note === taken(cell); }, "the refresh", 4000);
          } catch { /* compared below */ }
          assert.deepEqual(seen, { clickable: false, chosen: 0, fields: ",", note: taken(cell) }, `${label}: the page come back`);
        });

        await t.test(`${label}: the end shows where the player is, announced once`, async () => {
          await tab.evaluate(() => {
            window.announced = [];
            for (const region of document.querySelectorAll("[role=status], [role=alert], [aria-live]:not([aria-live=off])")) {
              new MutationObserver(() => window.announced.push(`${region.id}: ${region.textContent.trim()}`))
                .observe(region, { childList: true, characterData: true, subtree: true });
            }
            document.getElementById("log").scrollIntoView({ block: "start" });
          });
          assert.ok(await tab.evaluate(() => document.querySelector("h1").getBoundingClientRect().bottom < 0), `${label}: scrolled down`);
          gameCycle.end(siteDir);
          await tab.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
          await tab.waitFor(() => !document.getElementById("final").hidden, null, "the result");
          await new Promise((r) => setTimeout(r, 300));
          const box = await tab.evaluate(() => {
            const r = document.getElementById("final").getBoundingClientRect();
            return { top: r.top, bottom: r.bottom, height: innerHeight };
          });
          assert.ok(box.top >= -1 && box.bottom <= box.height + 1, `${label}: the result box in view (${JSON.stringify(box)})`);
          const ends = [...new Set((await tab.evaluate(() => window.announced)).filter((a) => /終了/.test(a)))];
          assert.equal(ends.length, 1, `${label}: one announcement of the end: ${ends.join(" / ")}`);
        });

        await t.test(`${label}: after the next start the page says to register again and carries the name`, async () => {
          gameCycle.pause(siteDir);
          await tab.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
          await tab.waitFor(() => /^(?!.*終了).*開始/.test(document.getElementById("message-box").textContent), null, "the pause");
          gameCycle.start(siteDir);
          await tab.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
          let note;
          try {
            await until(async () => (note = await tab.evaluate(() => {
              const n = document.querySelector("#register-again:not([hidden])"), a = n && n.querySelector("a");
              return n && !document.forms.move.hidden ? { text: n.textContent, href: a && a.getAttribute("href") } : null;
            })), "the note", 5000);
          } catch { /* compared below */ }
          assert.ok(note, `${label}: a note by the open form`);
          assert.match(note.text, /新しいゲーム.*参加登録をし直してください/);
          assert.match(note.href, /mode=user_s&log=1#name=/);
          await tab.click("#register-again a");
          await tab.waitFor(() => /mode=user_s/.test(location.search) && document.readyState === "complete", null, "the registration form");
          assert.equal(await tab.evaluate(() => document.querySelector("form input[name=name]").value), X.name, `${label}: the name carried`);
        });
        await tab.close();
      }
    } finally {
      await engine.close();
    }
  });
}
