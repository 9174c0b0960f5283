// A game page kept open through a game's end, the pause and the next start,
// in Chromium, Firefox ESR and WebKit: after each refresh it offers what a
// page loaded fresh offers (cells, roles, tab stops, marks, open parts). The
// game's times are moved on by writing them into its data file.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { ENGINES, freePort, launchEngine, startServer, stopServer, until } from "./site.mjs";
import { createGame, gameCycle, move, readTimes, register } from "./game_file.mjs";
import { clickable, pageState, tabStops } from "./live_page.mjs";

const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), "game-engines-live-"));
const DESK = { width: 1100, height: 800 };

let server, base;

before(async () => {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  server = await startServer(port, siteDir, ["--tz", "Etc/UTC"]);
  await createGame(base, { turn: 10 });
});

after(async () => {
  await stopServer(server);
  fs.rmSync(siteDir, { recursive: true, force: true });
});

for (const name of ENGINES) {
  test(`a page kept open through an end, the pause and the next start behaves as a fresh one in ${name}`, async () => {
    const engine = await launchEngine(name);
    try {
      // Each engine's round plays in the game that the round before started.
      const player = { name: `p${name}`, pass: `${name}-pass`, icon: 1 };
      await register(base, player);
      await move(base, player, 0, 7, 7);
      // The name as typed, also where the form is closed.
      const typeName = (tab) => tab.evaluate((n) => {
        const field = document.getElementById("name");
        field.value = n;
        field.dispatchEvent(new Event("input", { bubbles: true }));
      }, player.name);
      const live = await engine.open(`${base}/game.cgi?log=1`, DESK);
      await typeName(live);
      // Refreshes the live page, as a tab shown again asks for, until it
      // offers what a fresh load offers; answers the fresh load's state.
      const same = async (label) => {
        const fresh = await engine.open(`${base}/game.cgi?log=1`, DESK);
        await typeName(fresh);
        const expected = await fresh.evaluate(pageState);
        await fresh.close();
        await live.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
        let seen;
        try {
          await until(async () => JSON.stringify(seen = await live.evaluate(pageState)) === JSON.stringify(expected),
            "the live page", 8000);
        } catch { assert.deepEqual(seen, expected, `${name}, ${label}: the live page differs from a fresh load`); }
        return expected;
      };
      let shot = await same("running");
      assert.ok(clickable(shot) > 8);
      assert.ok(shot.cells.some((c) => c.includes("|yours|")), "the player's own choices are marked");

      gameCycle.end(siteDir);
      shot = await same("ended");
      assert.equal(shot.form, true, "the form closes");
      assert.deepEqual([clickable(shot), tabStops(shot)], [0, 0], "no cell to take, none in the tab order");

      gameCycle.pause(siteDir);
      shot = await same("the pause's second half");
      assert.equal(readTimes(siteDir).state, 3);
      assert.equal(clickable(shot), 0);

      gameCycle.start(siteDir);
      shot = await same("started");
      assert.equal(readTimes(siteDir).state, 1);
      assert.deepEqual([shot.form, clickable(shot), tabStops(shot)], [false, 8, 1], "the eight start cells, one tab stop");
      await live.close();
    } finally {
      await engine.close();
    }
  });
}
