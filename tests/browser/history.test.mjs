// The history in Debian's chromium against the served site: a short game
// is played through the game's own pages, then its list and its replay are
// used as a player would: stepped by the links, the keys and the slider, a
// shared step address opened in a fresh page, without script, on a desktop
// and on a 360-pixel phone with touch, with axe-core on each page.
// Screenshots go to test-output/browser/.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, assertAccessible, chromiumPath, fillCreationPage, freePort, repo, startServer, stopServer } from "./site.mjs";

const shots = path.join(repo, "test-output", "browser");
const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), "game-history-"));
const ADMIN = { pass: "admin-pass", mail: "admin@example.com" };
const A = { name: "山田太郎", pass: "yamada-pass", icon: 1 };
const B = { name: "佐藤花子", pass: "sato-pass", icon: 2 };
// A character that EUC-JP lacks: the browser sends it as "&#128512;", and
// the pages show it as the character.
const C = { name: "ゆき😀", pass: "yuki-pass", icon: 3 };
// The moves, counted from 1: the log's entries 2 to 9 after the start.
const MOVES = [
  [A, 0, 7, 7], [B, 0, 9, 9], [C, 0, 5, 8],
  [A, 1, 8, 8],  // a mine next to A's cell
  [B, 1, 8, 8],  // B lays on it: A's mine goes off, B's cells in range go to A
  [C, 1, 4, 8],  // a mine of C's
  [A, 1, 6, 6], [A, 1, 6, 6],  // A lays on A's own mine
];
const LAST = MOVES.length + 1;
// Steps are the log's entries, the start among them; moves are counted
// without it, so step n is move n - 1.
const stepHead = (n) => (n === 1 ? "" : `${n - 1}手目 / `) + `全${MOVES.length}手`;

let server, base, browser, served = false;
const DESK = { viewport: { width: 1100, height: 800 } };
const PHONE = { viewport: { width: 360, height: 740 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 };

async function shot(page, name) {
  await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
}

async function playGame(page) {
  await fillCreationPage(page, base, ADMIN, 1);
  await page.getByRole("button", { name: "ゲームを作成する" }).click();
  assert.match(await page.locator("main").innerText(), /ゲームを作成しました/);
  for (const p of [A, B, C]) {
    await page.goto(`${base}/game.cgi?log=1`);
    await page.getByRole("link", { name: "参加登録" }).click();
    await page.getByLabel("名前", { exact: true }).pressSequentially(p.name);
    await page.getByLabel("パスワード", { exact: true }).fill(p.pass);
    await page.getByLabel("パスワード(確認)").fill(p.pass);
    await page.locator(`input[name="icon"][value="${p.icon}"]`).check();
    await page.getByRole("button", { name: "登録する" }).click();
    assert.match(await page.locator("main").innerText(), /登録完了しました/);
  }
  for (const [p, command, x, y] of MOVES) {
    await page.goto(`${base}/game.cgi?log=1`);
    await page.getByLabel("名前", { exact: true }).fill(p.name);
    await page.getByLabel("パスワード", { exact: true }).fill(p.pass);
    await page.getByLabel(command === 0 ? "陣地を取る" : "地雷を埋める").check();
    await page.getByLabel(/^列/).fill(String(x));
    await page.getByLabel(/^行/).fill(String(y));
    await Promise.all([page.waitForURL("**/game.cgi"), page.getByRole("button", { name: "送信" }).click()]);
  }
}

const stepText = (page) => page.locator("#step-text").innerText();
const cellImage = (page, x, y) => page.locator(`#c${(x - 1) * 15 + (y - 1)}`).getAttribute("src");

async function expectStep(page, n) {
  await assert.doesNotReject(page.waitForFunction((head) => document.querySelector("#step-text").textContent.startsWith(head), stepHead(n)));
  assert.equal(new URL(page.url()).searchParams.get("move"), String(n));
  assert.equal(await page.locator("#step-number").innerText(), String(n - 1), "the slider's move, counted as the text counts");
  assert.equal(await page.locator("#step-live").innerText(), await stepText(page));
  assert.equal(await page.locator('#moves a[aria-current="step"]').getAttribute("href"), `history.cgi?log=1&game=0&move=${n}`);
}

async function noSidewaysScroll(page, label) {
  const [scroll, width] = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
  assert.ok(scroll <= width, `${label}: the page scrolls sideways (${scroll} > ${width})`);
}

before(async () => {
  fs.mkdirSync(shots, { recursive: true });
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  server = await startServer(port, siteDir);
  served = (await fetch(`${base}/history.cgi?log=1`)).status !== 403;
  browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
});

after(async () => {
  if (browser) await browser.close();
  await stopServer(server);
  fs.rmSync(siteDir, { recursive: true, force: true });
});

test("the history of a game played in the browser", async (t) => {
  if (!served) {
    t.skip("the served site does not run history.cgi");
    return;
  }
  const context = await browser.newContext({ ...DESK, locale: "ja-JP" });
  const page = await context.newPage();
  await playGame(page);

  await t.test("the game page links to the list, which shows the game's result", async () => {
    await page.goto(`${base}/game.cgi?log=1`);
    await page.getByRole("button", { name: "過去の対局と手順の再生" }).click();
    await page.waitForURL("**/history.cgi?log=1");
    const summary = await page.locator(".game-summary").first().innerText();
    assert.match(summary, /いまの対局/);
    assert.match(summary, new RegExp(`${MOVES.length}手`));
    assert.match(summary, /3人/);
    assert.match(summary, /進行中/);
    assert.equal(await page.locator(".check.bad").count(), 0);
    await assertAccessible(page, "history list");
    await shot(page, "history-01-list");
  });

  await t.test("the replay opens on the last step and steps by its links", async () => {
    await page.getByRole("link", { name: "この対局を再生する" }).click();
    assert.ok((await stepText(page)).startsWith(`${stepHead(LAST)}: `), await stepText(page));
    assert.match(await page.locator(".check").first().innerText(), /規則どおり/);
    await page.getByRole("link", { name: "最初" }).click();
    await expectStep(page, 1);
    assert.equal(await page.locator('#board img[src="gifs/-1.gif"]').count(), 8);
    await page.getByRole("link", { name: "次の手" }).click();
    await expectStep(page, 2);
    assert.equal(await cellImage(page, 7, 7), "gifs/01.gif");
    assert.equal(await page.locator("#board img.last").getAttribute("id"), `c${6 * 15 + 6}`);
    assert.match(await page.locator("#standings").innerText(), /山田太郎\s+1/);
    await assertAccessible(page, "replay");
    await shot(page, "history-02-replay");
  });

  await t.test("the keys and the slider step too, and the blast is marked", async () => {
    await page.locator("body").press("ArrowRight");
    await expectStep(page, 3);
    await page.locator("body").press("End");
    await expectStep(page, LAST);
    await page.locator("body").press("Home");
    await expectStep(page, 1);
    await page.locator("#step-range").fill("6");  // B's mine on A's: the blast
    await expectStep(page, 6);
    assert.match(await stepText(page), /佐藤花子.*山田太郎の地雷を踏む/);
    assert.equal(await cellImage(page, 9, 9), "gifs/01.gif", "B's cell in range went to A");
    assert.ok(await page.locator("#board img.blasted").count() > 0);
    await page.locator("body").press("ArrowLeft");
    await expectStep(page, 5);
    assert.equal(await cellImage(page, 9, 9), "gifs/02.gif", "one step back undoes the blast");
  });

  await t.test("a shared step address opens on that step in a fresh page, also without script", async () => {
    const address = page.url();
    for (const javaScriptEnabled of [true, false]) {
      const fresh = await browser.newContext({ ...DESK, javaScriptEnabled });
      const other = await fresh.newPage();
      await other.goto(address);
      assert.match(await stepText(other), /^4手目/);
      assert.equal(await cellImage(other, 9, 9), "gifs/02.gif");
      await other.getByRole("link", { name: "次の手" }).click();
      await other.waitForURL(/move=6/);
      assert.match(await stepText(other), /^5手目/);
      await fresh.close();
    }
  });

  await t.test("the script shows every name as the page does, step by step", async () => {
    const plain = await browser.newContext({ ...DESK, javaScriptEnabled: false });
    const server = await plain.newPage();
    const texts = async (p) => ({
      standings: await p.locator("#standings-rows").innerText(),
      alts: await p.locator("#board img").evaluateAll((imgs) => imgs.map((img) => img.alt)),
      // Every name and comment stands in a <bdi> of its own, in the standings and the step's text.
      isolated: await p.evaluate(() => [
        [...document.querySelectorAll("#standings-rows tr")].map((tr) => tr.cells[2].firstElementChild?.tagName),
        [...document.querySelectorAll("#step-text bdi")].map((b) => b.textContent),
      ]),
    });
    await page.locator("body").press("Home");
    await expectStep(page, 1);
    for (let n = 2; n <= LAST; n++) {  // C's claim at step 4 changes the standings
      await page.locator("body").press("ArrowRight");
      await expectStep(page, n);
      await server.goto(`${base}/history.cgi?log=1&game=0&move=${n}`);
      assert.deepEqual(await texts(page), await texts(server), `step ${n}`);
    }
    const shown = await texts(page);
    assert.match(shown.standings, /ゆき😀/);
    assert.ok(shown.alts.some((alt) => alt.endsWith(" \u2068ゆき😀\u2069")), "the alt text of C's cell, isolated");
    assert.ok(shown.isolated[0].length === 3 && shown.isolated[0].every((tag) => tag === "BDI"), String(shown.isolated[0]));
    assert.equal(shown.isolated[1][0], A.name, "the mover of the last step");
    await plain.close();
  });

  await t.test("on a 360-pixel phone the board fits, taps step, nothing scrolls sideways", async () => {
    const phone = await browser.newContext({ ...PHONE, locale: "ja-JP" });
    const p = await phone.newPage();
    await p.goto(`${base}/history.cgi?log=1`);
    await noSidewaysScroll(p, "list");
    await assertAccessible(p, "history list on a phone");
    await p.goto(`${base}/history.cgi?log=1&game=0&move=2`);
    await noSidewaysScroll(p, "replay");
    const width = await p.locator("#c0").evaluate((img) => img.getBoundingClientRect().width);
    assert.ok(width >= 24, `cells are ${width}px`);
    await p.getByRole("link", { name: "次の手" }).tap();
    await expectStep(p, 3);
    await assertAccessible(p, "replay on a phone");
    await shot(p, "history-03-phone");
    await phone.close();
  });

  await t.test("a mine laid on a crater shows empty at the last step, as the game page shows it", async () => {
    // B's blast left a crater at (8,8) beside A's cell (9,9); A lays a mine there.
    await page.goto(`${base}/game.cgi?log=1`);
    await page.getByLabel("名前", { exact: true }).fill(A.name);
    await page.getByLabel("パスワード", { exact: true }).fill(A.pass);
    await page.getByLabel("地雷を埋める").check();
    await page.getByLabel(/^列/).fill("8");
    await page.getByLabel(/^行/).fill("8");
    await Promise.all([page.waitForURL("**/game.cgi"), page.getByRole("button", { name: "送信" }).click()]);
    const end = LAST + 1;
    await page.goto(`${base}/history.cgi?log=1&game=0&move=${end - 1}`);
    assert.equal(await cellImage(page, 8, 8), "gifs/-2.gif", "the crater before the mine");
    await page.locator("body").press("End");
    await page.waitForURL(new RegExp(`move=${end}$`));
    assert.equal(await cellImage(page, 8, 8), "gifs/00.gif", "the script's last step");
    assert.match(await page.locator("#c" + (7 * 15 + 7)).getAttribute("alt"), /空き$/);
    await page.locator("body").press("ArrowLeft");
    await page.waitForURL(new RegExp(`move=${end - 1}$`));
    assert.equal(await cellImage(page, 8, 8), "gifs/-2.gif");
    await page.goto(`${base}/history.cgi?log=1&game=0`);
    assert.equal(await cellImage(page, 8, 8), "gifs/00.gif", "the page's last step");
  });
  await context.close();
});
