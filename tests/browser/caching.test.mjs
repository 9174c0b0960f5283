// A phone player on a slow 3G line (Chromium's own network emulation: 400 ms
// of latency, 400 kbit/s each way) opens the replay and the game page cold,
// with an empty cache, and again later as a returning player: the second
// load asks the server for the program's page alone, nothing of the images,
// stylesheets and scripts that did not change. Each load's time, to the load
// event and to the first paint, is printed.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { servedSite } from "./site.mjs";
import { createGame, move, register } from "./game_file.mjs";

const SLOW_3G = { offline: false, latency: 400, downloadThroughput: 400_000 / 8, uploadThroughput: 400_000 / 8 };
// Twenty players, one of each icon; three of them take a start each.
const PLAYERS = Array.from({ length: 20 }, (_, i) => ({ name: `player${i + 1}`, pass: `pass-${i + 1}`, icon: i + 1 }));
const STARTS = [[7, 7], [9, 9], [5, 8]];
const PHONE = { viewport: { width: 360, height: 740 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 };
const PAGES = { replay: "/history.cgi?log=1&game=0&move=4", game: "/game.cgi?log=1" };

let site;
before(async () => {
  site = await servedSite("game-caching-");
  await createGame(site.base);
  for (const p of PLAYERS) await register(site.base, p);
  for (const [i, [x, y]] of STARTS.entries()) await move(site.base, PLAYERS[i], 0, x, y);
  // The site's files as an install or an upgrade leaves them: written this
  // minute, so that a browser's own guess of how long they stay fresh
  // (a tenth of their age) is nil.
  const htdocs = path.join(site.dir, "htdocs");
  const now = new Date();
  for (const name of fs.readdirSync(htdocs, { recursive: true })) fs.utimesSync(path.join(htdocs, name), now, now);
});
after(async () => { if (site) await site.close(); });

// Opens the address in a new tab of the context on slow 3G and answers the
// load's times (ms from the navigation's start: to the load event's end, to
// the first paint, to the end of the page, of the last stylesheet or script
// and of the last image) and the addresses that went to the network, each
// with its status.
async function load(context, where) {
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", SLOW_3G);
  const fetched = [];
  cdp.on("Network.responseReceived", ({ response }) => {
    if (!response.fromDiskCache && !response.fromPrefetchCache && !response.fromServiceWorker) {
      fetched.push(`${response.status} ${response.url.slice(site.base.length)}`);
    }
  });
  await page.goto(site.base + where, { waitUntil: "load", timeout: 60_000 });
  await page.waitForFunction(() => performance.getEntriesByName("first-contentful-paint").length > 0,
    null, { timeout: 5000 }).catch(() => {});
  const times = await page.evaluate(() => {
    const nav = performance.getEntriesByType("navigation")[0];
    const end = (kind) => Math.max(0, ...performance.getEntriesByType("resource")
      .filter((r) => (r.initiatorType === "img") === (kind === "img")).map((r) => r.responseEnd));
    return { ms: nav.loadEventEnd, paint: (performance.getEntriesByName("first-contentful-paint")[0] || {}).startTime,
      page: nav.responseEnd, styles: end("other"), images: end("img") };
  });
  await page.close();
  return { ...Object.fromEntries(Object.entries(times).map(([k, v]) => [k, Math.round(v)])), fetched };
}

for (const [label, where] of Object.entries(PAGES)) {
  test(`the ${label} page on slow 3G: a returning player fetches the page alone`, async () => {
    const context = await site.browser.newContext(PHONE);
    try {
      const cold = await load(context, where);
      const warm = await load(context, where);
      const figures = (l) => `load ${l.ms} ms (first paint ${l.paint}; page ${l.page}, stylesheets and scripts ` +
        `${l.styles}, images ${l.images}), ${l.fetched.length} requests`;
      console.log(`slow 3G ${label}: cold ${figures(cold)}; warm ${figures(warm)}`);
      assert.ok(cold.fetched.length > 5, `the cold load fetched the page's files: ${cold.fetched}`);
      assert.deepEqual(warm.fetched, [`200 ${where}`], "the returning load fetched more than the page");
    } finally {
      await context.close();
    }
  });
}
