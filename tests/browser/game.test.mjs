// Plays a game in Debian's chromium against the real server, started by
// scripts/serve.sh on a free port: creation, registration, claims, a mine and
// its blast, the turn timer, and the files that must never be served.
// Screenshots go to test-output/browser/.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fillCreationPage, servedSite, shots } from "./site.mjs";


const ADMIN = { pass: "admin-pass", mail: "admin@example.com" };
const YAMADA = { name: "山田太郎", pass: "yamada-pass", mail: "yamada@example.com", icon: 1 };
const SATO = { name: "佐藤花子", pass: "sato-pass", mail: "sato@example.com", icon: 2 };
// EUC-JP has no emoji: the browser sends it as a numeric character reference.
const YUKI = { name: "ゆき😀", pass: "yuki-pass", mail: "", icon: 3 };
// Half-width katakana: in EUC-JP 0x8E and a byte of 0xA1 to 0xDF.
const TESUTO = { name: "ﾃｽﾄ", pass: "tesuto-pass", mail: "", icon: 4 };

let site, base, page;

async function shot(name, options = {}) {
  await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true, ...options });
}

// Runs an action that posts a form of the game page and waits for the answer.
async function posting(action) {
  await Promise.all([page.waitForURL("**/game.cgi", { waitUntil: "load" }), action()]);
}

async function gamePage() {
  await page.goto(`${base}/game.cgi?log=1`);
  return page;
}

async function register(player) {
  await gamePage();
  await page.getByRole("link", { name: "参加登録" }).click();
  await page.getByLabel("名前", { exact: true }).pressSequentially(player.name);
  await page.getByLabel("メールアドレス").fill(player.mail);
  await page.getByLabel("パスワード", { exact: true }).fill(player.pass);
  await page.getByLabel("パスワード(確認)").fill(player.pass);
  await page.locator(`input[name="icon"][value="${player.icon}"]`).check();
  await page.getByRole("button", { name: "登録する" }).click();
  assert.match(await page.locator("main").innerText(), /登録完了しました/);
}

// Fills the move form of the game page and clicks the cell (x, y), counted from 1.
async function move(player, command, x, y, comment) {
  await gamePage();
  await page.getByLabel("名前", { exact: true }).fill(player.name);
  await page.getByLabel("パスワード", { exact: true }).fill(player.pass);
  await page.getByLabel(command === 0 ? "陣地を取る" : "地雷を埋める").check();
  await page.getByLabel("コメント").fill(comment);
  await posting(() => page.locator(`#board img[onclick="s(${x},${y})"]`).click());
  return page.locator("main").innerText();
}

async function fetchRaw(urlPath) {
  const r = await fetch(base + urlPath);
  return { status: r.status, type: r.headers.get("content-type"), bytes: Buffer.from(await r.arrayBuffer()) };
}

function eucText(bytes) {
  return new TextDecoder("euc-jp").decode(bytes);
}

before(async () => {
  site = await servedSite("game-site-");
  base = site.base;
  page = await site.browser.newPage({ viewport: { width: 1100, height: 900 } });
});

after(() => site?.close());

test("a game played in the browser", async (t) => {
  await t.test("the creation page creates the game with a start in the past", async () => {
    await fillCreationPage(page, base, ADMIN, 2);
    await shot("01-create");
    await page.getByRole("button", { name: "ゲームを作成する" }).click();
    assert.match(await page.locator("main").innerText(), /ゲームを作成しました/);
  });

  await t.test("the game page runs at once and offers the eight start cells", async () => {
    await gamePage();
    assert.equal(await page.locator("#board img[onclick]").count(), 8);
    assert.equal(await page.locator('#board img[src="gifs/-1.gif"]').count(), 8);
    assert.equal(await page.locator(".message").innerText(), "");
    assert.match(await page.locator("#log").innerText(), /ゲーム開始/);
    await shot("02-new-game");
  });

  await t.test("players register with Japanese names typed into the form", async () => {
    await register(YAMADA);
    await register(SATO);
    await gamePage();
    const ranking = await page.locator("#ranking").innerText();
    assert.match(ranking, /山田太郎/);
    assert.match(ranking, /佐藤花子/);
  });

  await t.test("a name with an emoji arrives as a character reference and displays", async () => {
    await register(YUKI);
    const raw = await fetchRaw("/game.cgi?log=1");
    assert.ok(eucText(raw.bytes).includes("ゆき&#128512;"), "stored as EUC-JP text with a reference");
    await gamePage();
    assert.match(await page.locator("#ranking").innerText(), /ゆき😀/);
  });

  await t.test("a click on a start cell claims it and shows the countdown to the next turn", async () => {
    const text = await move(YAMADA, 0, 7, 7, "よろしく");
    assert.match(text, /陣地を取りました/);
    // A full turn of 10 minutes, less the few seconds since registration.
    assert.match(await page.locator("#countdown-left").innerText(), /^([5-9]分\d+秒|10分0秒)$/);
    await shot("03-claimed");
  });

  await t.test("a second claim before the next turn shows the turn timer page", async () => {
    const text = await move(YAMADA, 0, 7, 8, "");
    assert.match(text, /まだ次のターンではありません/);
    assert.match(await page.locator("#countdown-left").innerText(), /分\d+秒$/);
    await shot("04-turn-timer");
  });

  await t.test("a mine is laid next to the player's own cell without using the turn", async () => {
    const text = await move(YAMADA, 1, 8, 8, "罠です");
    assert.match(text, /地雷を埋めました/);
    // The mine is hidden: the cell still looks empty.
    assert.equal(await page.locator("#board tr").nth(8).locator("img").nth(7).getAttribute("src"), "gifs/00.gif");
  });

  await t.test("the other player steps on the mine and the blast hands the cell to its owner", async () => {
    const text = await move(SATO, 0, 8, 8, "あっ");
    assert.match(text, /山田太郎 の地雷を踏みました/);
    assert.equal(await page.locator("#board tr").nth(8).locator("img").nth(7).getAttribute("src"), "gifs/01.gif");
    assert.ok(await page.locator('#board img[src="gifs/-2.gif"]').count() > 0, "the blast left craters");
    await shot("05-blast");
  });

  await t.test("a cell can be claimed from the keyboard", async () => {
    await gamePage();
    await page.getByLabel("名前", { exact: true }).fill(YUKI.name);
    await page.getByLabel("パスワード", { exact: true }).fill(YUKI.pass);
    const cell = page.locator('#board img[onclick="s(5,8)"]');
    assert.match(await cell.getAttribute("alt"), /^5列8行 開始地点/);
    await cell.focus();
    await posting(() => page.keyboard.press("Enter"));
    assert.match(await page.locator("main").innerText(), /陣地を取りました/);
  });

  await t.test("the game page shows the ranking, the log and the times", async () => {
    await gamePage();
    const rows = page.locator("#ranking tr");
    assert.match(await rows.nth(1).innerText(), /^1\s+山田太郎\s+2\s+4\s+0\s+罠です/);
    const log = await page.locator("#log").innerText();
    assert.match(log, /奪取:00 {2}host : 127\.0\.0\.1\n山田太郎「よろしく」/);
    assert.match(log, /地雷を設置 host/);
    assert.match(log, /山田太郎の地雷を踏む host : 127\.0\.0\.1\n佐藤花子「あっ」/);
    assert.match(await page.locator("dl.times").innerText(), /1ターン\s+0時間10分/);
    for (const alt of await page.locator("#board img").evaluateAll((imgs) => imgs.map((i) => i.alt))) {
      assert.ok(alt.length > 0, "every board image has a text");
    }
    await shot("06-game-in-progress");
    await page.setViewportSize({ width: 390, height: 844 });
    await gamePage();
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 390, `the page fits a phone (${width} pixels wide)`);
    await shot("07-phone");
    await page.setViewportSize({ width: 1100, height: 900 });
  });

  await t.test("the settings form comes back filled with the game's settings and saves them", async () => {
    await gamePage();
    await page.getByLabel("管理者パスワード").fill(ADMIN.pass);
    await posting(() => page.getByRole("button", { name: "設定画面へ" }).click());
    const shown = { "1ターンの長さ": "10", "地雷の爆破範囲": "2", "最大人数": "20", "メールアドレス": ADMIN.mail };
    for (const [label, value] of Object.entries(shown)) assert.equal(await page.getByLabel(label).inputValue(), value);
    await page.getByLabel("管理者パスワード").fill(ADMIN.pass);
    await posting(() => page.getByRole("button", { name: "設定を変更する" }).click());
    assert.match(await page.locator("main").innerText(), /設定変更しました/);
  });

  await t.test("the password reminder form checks the registered address", async () => {
    await gamePage();
    await page.getByRole("link", { name: "パスワードを忘れたとき" }).click();
    await page.getByLabel("名前").fill(YAMADA.name);
    await page.getByLabel("メールアドレス").fill("other@example.com");
    await posting(() => page.getByRole("button", { name: "送信" }).click());
    assert.match(await page.locator("main").innerText(), /登録時のメールアドレスと違います/);
  });

  await t.test("the server refuses the game's files and declares the pages' charsets", async () => {
    for (const p of ["/data0001.cgi", "/bbsd0001.log", "/bbsd0001.log.1", "/bbsd_tmp", "/game.conf", "/o_view.html",
      "/o_put.html", "/gifs/"]) {
      assert.equal((await fetchRaw(p)).status, 403, p);
    }
    assert.equal((await fetchRaw("/gifs/01.gif")).type, "image/gif");
    assert.equal((await fetchRaw("/create.html")).type, "text/html; charset=EUC-JP");
    assert.equal((await fetchRaw("/game.cgi?log=1")).type, "text/html");
  });

  await t.test("serving again keeps the game and its key", async () => {
    const conf = path.join(site.dir, "htdocs", "game.conf");
    const key = fs.readFileSync(conf, "utf8");
    assert.equal(fs.statSync(conf).mode & 0o777, 0o600);
    assert.match(key, /^password_key = (8[0-9a-d]|9[0-9a-f]|a0){16}$/m);
    await site.restart();
    assert.equal(fs.readFileSync(conf, "utf8"), key);
    await gamePage();
    assert.match(await page.locator("#ranking").innerText(), /山田太郎[\s\S]*ゆき😀[\s\S]*佐藤花子/);
    // The stored passwords still work under the kept key.
    assert.match(await move(YAMADA, 1, 7, 8, ""), /地雷を埋めました/);
  });

  await t.test("half-width katakana stay as typed, and the mine page shows an emoji as the ranking does", async () => {
    assert.match(await move(YUKI, 1, 4, 9, "ここ"), /地雷を埋めました/);
    await register(TESUTO);
    assert.match(await move(TESUTO, 0, 4, 9, "ｶﾞﾝﾊﾞﾙ"), /ゆき😀 の地雷を踏みました/);
    await shot("08-mine-owner-emoji");
    await gamePage();
    assert.match(await page.locator("#ranking").innerText(), /ﾃｽﾄ\s+0\s+\d+\s+0\s+ｶﾞﾝﾊﾞﾙ/);
    assert.match(await page.locator("#log").innerText(), /ゆき😀の地雷を踏む host : 127\.0\.0\.1\nﾃｽﾄ「ｶﾞﾝﾊﾞﾙ」/);
  });
});
