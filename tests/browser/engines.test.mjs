// The site in Chromium, Firefox ESR and WebKit: every page type through axe-core
// in light and dark, and the small things of layout that differ by engine:
// byte counters and zone names kept whole, five icons to a row at 360 pixels,
// and a 360-pixel board that fits the width the page really has, also beside
// a classic scrollbar. The pages come from the real server (playEveryPage),
// each answer kept as a file of the site so that every engine loads the same
// bytes with their styles and script.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { ENGINES, freePort, launchEngine, playEveryPage, startServer, stopServer } from "./site.mjs";

const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), "game-engines-"));
const htdocs = path.join(siteDir, "htdocs");
const DESK = { width: 1100, height: 800 };
const NARROW = { width: 360, height: 740, touch: true };

let server, base;
const pages = {};  // page type -> path on the site

before(async () => {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  server = await startServer(port, siteDir, ["--tz", "Etc/UTC"]);
  for (const [type, { bytes }] of Object.entries(await playEveryPage(base, htdocs))) {
    fs.writeFileSync(path.join(htdocs, `kept-${type}.html`), bytes);
    pages[type] = `/kept-${type}.html`;
  }
  Object.assign(pages, { index: "/index.html", create: "/create.html" });
});

after(async () => {
  await stopServer(server);
  fs.rmSync(siteDir, { recursive: true, force: true });
});

// Elements that a line break splits show as more than one box.
function splitElements(selector) {
  return [...document.querySelectorAll(selector)].filter((e) => e.getClientRects().length > 1)
    .map((e) => `${e.id || e.className || e.tagName}: ${JSON.stringify(e.textContent)}`);
}

for (const name of ENGINES) {
  test(`the site in ${name}`, async (t) => {
    const engine = await launchEngine(name);
    try {
      await t.test("every page type passes axe-core in light and dark, on a desktop and at 360 pixels", async () => {
        for (const [label, view] of [["desktop", DESK], ["360 pixels", NARROW]]) {
          for (const dark of [false, true]) {
            const tab = await engine.open(`${base}${pages.index}`, { ...view, dark });
            for (const [type, where] of Object.entries(pages)) {
              await tab.goto(`${base}${where}`);
              await tab.axe(`${type} in ${dark ? "dark" : "light"} mode on ${label}`);
            }
            await tab.close();
          }
        }
      });

      await t.test("byte counters and zone names stay whole at 360 pixels", async () => {
        const tab = await engine.open(`${base}${pages.game}`, NARROW);
        // Every count from an empty field to a full one, at the end of its line.
        for (const text of ["", "あい", "あいうえおかきくけこさしす", "abcdefghij"]) {
          await tab.fill("#coment", text);
          await tab.fill("#name", text.slice(0, 3));
          assert.deepEqual(await tab.evaluate(splitElements, ".bytes, span[data-zone]"), [], `game page, "${text}"`);
        }
        for (const type of ["registration", "claim", "mine", "turn-timer", "not-running"]) {
          await tab.goto(`${base}${pages[type]}`);
          assert.deepEqual(await tab.evaluate(splitElements, ".bytes, span[data-zone]"), [], type);
        }
        await tab.close();
      });

      await t.test("the registration icons fit five to a row at 360 pixels", async () => {
        const tab = await engine.open(`${base}${pages.registration}`, NARROW);
        const rows = await tab.evaluate(() => [...document.querySelectorAll(".icons label")].slice(0, 5)
          .map((l) => Math.round(l.getBoundingClientRect().top)));
        assert.equal(rows.length, 5);
        assert.equal(new Set(rows).size, 1, `the first five icons start at ${rows.join(", ")}`);
        await tab.axe("registration at 360 pixels");
        await tab.close();
      });

      await t.test("the 360-pixel board fits the page's width, also beside a classic scrollbar", async () => {
        for (const classicScrollbars of [false, true]) {
          const tab = await engine.open(`${base}${pages.game}`, { ...NARROW, classicScrollbars });
          const fit = await tab.evaluate(() => {
            const cells = document.querySelectorAll("#board img");
            const last = cells[cells.length - 1].getBoundingClientRect();
            const page = document.documentElement;
            return { right: last.right, width: page.clientWidth, scroll: page.scrollWidth, cell: last.width };
          });
          const label = `${classicScrollbars ? "classic" : "overlay"} scrollbars: ${JSON.stringify(fit)}`;
          assert.ok(fit.right <= fit.width + 0.5, `column 15 in sight, ${label}`);
          assert.ok(fit.scroll <= fit.width, `no sideways scroll, ${label}`);
          assert.ok(fit.cell >= 22, `cells stay large enough to tap, ${label}`);
          await tab.close();
        }
      });

      await t.test("the board is one tab stop, walked by the arrow keys", async () => {
        const tab = await engine.open(`${base}${pages.game}`, DESK);
        const at = () => tab.evaluate(() => {
          const e = document.activeElement, stops = document.querySelectorAll("#board [tabindex='0']");
          return { x: +e.getAttribute("data-x"), y: +e.getAttribute("data-y"), stops: stops.length,
            isStop: stops[0] === e };
        });
        await tab.evaluate(() => document.querySelector("a[href='#move-title']").focus());
        await tab.press("Tab");
        const first = await at();
        assert.ok(first.x >= 1 && first.y >= 1 && first.stops === 1 && first.isStop, `Tab enters the board: ${JSON.stringify(first)}`);
        // key, where the focus goes from (x, y)
        const steps = [["ArrowRight", (x, y) => [x + 1, y]], ["ArrowDown", (x, y) => [x, y + 1]],
          ["ArrowLeft", (x, y) => [x - 1, y]], ["ArrowUp", (x, y) => [x, y - 1]], ["End", (x, y) => [15, y]],
          ["Home", (x, y) => [1, y]], ["PageDown", (x, y) => [x, Math.min(15, y + 5)]],
          ["PageUp", (x, y) => [x, Math.max(1, y - 5)]]];
        let now = first;
        for (const [key, to] of steps) {
          await tab.press(key);
          const next = await at();
          assert.deepEqual([next.x, next.y, next.stops, next.isStop], [...to(now.x, now.y), 1, true],
            `${key} from ${now.x},${now.y}`);
          now = next;
        }
        await tab.press("Tab");
        assert.equal((await at()).x, 0, "the next Tab leaves the board");
        await tab.close();
      });
    } finally {
      await engine.close();
    }
  });
}
