// The administrator's home page address on the game page, in Debian's
// chromium against the real server: an address refused at creation, and
// values written into the data file as an older program let them in, which
// must neither run on a plain load nor on a click of the link.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, chromiumPath, freePort, startServer, stopServer } from "./site.mjs";

const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), "game-hp-"));
const dataFile = path.join(siteDir, "htdocs", "data0001.cgi");
const HP_SIZE = 65; // the hp field at the start of the data file

let server, base, browser, page;

function creation(hp) {
  const start = new Date(Date.now() - 24 * 3600 * 1000);
  return new URLSearchParams({
    mode: "create", pass1: "admin-pass", pass2: "admin-pass", hp, mail: "admin@example.com",
    yy: String(start.getFullYear()), md: String(start.getMonth() + 1), dd: String(start.getDate()), hh: "9", mm: "0",
    end_time: "48", turn_time: "10", next_time: "1440", maxplayer: "10", mine: "5", mine_range: "2", mine_bonus: "4",
  });
}

async function create(hp) {
  const r = await fetch(`${base}/game.cgi`, { method: "POST", body: creation(hp) });
  return new TextDecoder("euc-jp").decode(await r.arrayBuffer());
}

function storeHomePage(text) {
  const field = Buffer.alloc(HP_SIZE);
  field.write(text, "latin1");
  const fd = fs.openSync(dataFile, "r+");
  fs.writeSync(fd, field, 0, HP_SIZE, 0);
  fs.closeSync(fd);
}

before(async () => {
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  server = await startServer(port, siteDir);
  browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
  page = await browser.newPage();
  page.on("dialog", (d) => d.dismiss());
});

after(async () => {
  if (browser) await browser.close();
  await stopServer(server);
  fs.rmSync(siteDir, { recursive: true, force: true });
});

test("the administrator's home page on the game page", async (t) => {
  await t.test("creation refuses an address that is not http:// or https://", async () => {
    for (const hp of ["javascript:window.ran=1", "\"><img src=x onerror=window.ran=1>"]) {
      assert.match(await create(hp), /ホームページのアドレスは http:\/\/ か https:\/\/ で始めてください/, hp);
      assert.equal(fs.existsSync(dataFile), false, hp);
    }
    assert.match(await create("https://example.com/"), /ゲームを作成しました/);
  });

  const stored = [
    { hp: "\"><img src=x onerror=window.ran=1>", href: "" },
    { hp: "http://x/\"><img src=x onerror=window.ran=1>", href: "http://x/\"><img src=x onerror=window.ran=1>" },
    { hp: "javascript:window.ran=1", href: "" },
  ];
  for (const { hp, href } of stored) {
    await t.test(`a stored ${hp} runs no script, loaded or clicked`, async () => {
      storeHomePage(hp);
      await page.goto(`${base}/game.cgi?log=1`);
      assert.equal(await page.locator('img[src="x"]').count(), 0);
      assert.equal(await page.evaluate(() => window.ran), undefined, "ran on load");
      const link = page.locator("a", { hasText: "管理人のホームページ" });
      // A web address would leave the site: only a link that stays is clicked.
      if (!href.startsWith("http") && await link.isVisible()) await link.click();
      assert.equal(await page.evaluate(() => window.ran), undefined, "ran on a click");
      assert.equal(await link.getAttribute("href"), href);
      // The site's style hides a link without an address.
      assert.equal(await link.isVisible(), href !== "");
    });
  }
});
