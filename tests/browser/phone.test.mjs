// A game with a one-minute turn, played on a desktop and on phones (390x844
// and 360x740, touch) against the real server in the zone Asia/Tokyo while
// the browsers run in Los Angeles: the live game page, the player's own turn
// countdown, tap to choose and confirm, the player's own choices, byte
// counters, the back link of error pages, the end of a game, and axe-core on
// every page type. Screenshots go to test-output/browser/.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { assertAccessible, servedSite, shots } from "./site.mjs";

const ZONE = "Asia/Tokyo";
const BROWSER_ZONE = "America/Los_Angeles";
const REFRESH = 60;  // the game page's refresh period: one turn of one minute

const ADMIN = { pass: "admin-pass", mail: "admin@example.com" };
const A = { name: "山田太郎", pass: "yamada-pass", mail: "yamada@example.com", icon: 1 };
const B = { name: "佐藤花子", pass: "sato-pass", mail: "", icon: 2 };
const C = { name: "ゆき", pass: "yuki-pass", mail: "", icon: 3 };

let site, base, browser;
const views = {};  // name -> { context, page }

const DEVICES = {
  desk: { viewport: { width: 1100, height: 700 } },
  phone: { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
  narrow: { viewport: { width: 360, height: 740 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
};

// Stands in for the browser's notifications and records them, the requests
// for permission and the sounds played.
function recordAlerts() {
  window.alerts = { asked: 0, shown: [], beeps: 0 };
  let permission = "default";
  window.Notification = class {
    constructor(title) { window.alerts.shown.push(title); }
    static get permission() { return permission; }
    static requestPermission() { window.alerts.asked++; permission = "granted"; return Promise.resolve(permission); }
  };
  const oscillator = AudioContext.prototype.createOscillator;
  AudioContext.prototype.createOscillator = function () { window.alerts.beeps++; return oscillator.call(this); };
}

async function view(name, device = name) {
  if (!views[name]) {
    const context = await browser.newContext({ ...DEVICES[device], timezoneId: BROWSER_ZONE, locale: "ja-JP" });
    if (name === "desk") await context.addInitScript(recordAlerts);
    views[name] = { context, page: await context.newPage() };
  }
  return views[name].page;
}

// The server zone's wall clock at ms, as the forms' fields.
function serverClock(ms) {
  const p = {};
  for (const x of new Intl.DateTimeFormat("en-US", { timeZone: ZONE, hourCycle: "h23", year: "numeric",
    month: "numeric", day: "numeric", hour: "numeric", minute: "numeric" }).formatToParts(new Date(ms))) p[x.type] = +x.value;
  return { 年: p.year, 月: p.month, 日: p.day, 時: p.hour, 分: p.minute };
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(shots, `${name}.png`), fullPage: true });
}

async function gamePage(page) {
  await page.goto(`${base}/game.cgi?log=1`);
  return page;
}

// Runs an action that posts a form and returns the page's bytes as served.
async function posting(page, action) {
  const [response] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith("/game.cgi") && r.request().method() === "POST"),
    action(),
  ]);
  await page.waitForLoadState("load");
  return response.body();
}

// axe-core on a page as the server sent it, on the desktop and on the phone.
async function assertPageAccessible(bytes, label) {
  for (const device of ["desk", "phone"]) {
    const page = await view(`axe-${device}`, device);
    const address = `${base}/axe-preview`;
    await page.route(address, (route) => route.fulfill({ body: bytes, contentType: "text/html; charset=EUC-JP" }));
    await page.goto(address);
    await assertAccessible(page, `${label} on ${device}`);
    await page.unroute(address);
  }
}

async function register(page, player) {
  await page.goto(`${base}/game.cgi?mode=user_s&log=1`);
  await page.getByLabel("名前", { exact: true }).fill(player.name);
  await page.getByLabel("メールアドレス").fill(player.mail);
  await page.getByLabel("パスワード", { exact: true }).fill(player.pass);
  await page.getByLabel("パスワード(確認)").fill(player.pass);
  await page.locator(`input[name="icon"][value="${player.icon}"]`).check();
  const bytes = await posting(page, () => page.getByRole("button", { name: "登録する" }).click());
  assert.match(await page.locator("main").innerText(), /登録完了しました/);
  return bytes;
}

async function fillMove(page, player, command, comment = "") {
  await page.getByLabel("名前", { exact: true }).fill(player.name);
  await page.getByLabel("パスワード", { exact: true }).fill(player.pass);
  await page.getByLabel(command === 0 ? "陣地を取る" : "地雷を埋める").check();
  await page.getByLabel("コメント").fill(comment);
}

// A move with a mouse click on the cell (x, y), counted from 1.
async function move(page, player, command, x, y, comment = "") {
  await gamePage(page);
  await fillMove(page, player, command, comment);
  return posting(page, () => page.locator(`#board img[onclick="s(${x},${y})"]`).click());
}

function cell(page, x, y) {
  return page.locator("#board tr").nth(y).locator("img").nth(x - 1);
}

before(async () => {
  site = await servedSite("game-phone-", ["--tz", ZONE]);
  ({ base, browser } = site);
});

after(() => site?.close());

test("the game on a phone and a desktop", async (t) => {
  await t.test("the creation page proposes the present minute in the server's zone and names it", async () => {
    const page = await view("desk");
    await page.goto(`${base}/create.html`);
    const fields = {};
    for (const label of ["年", "月", "日", "時", "分"]) fields[label] = +(await page.getByLabel(label, { exact: true }).inputValue());
    const before = serverClock(Date.now() - 60_000), now = serverClock(Date.now());
    assert.ok([JSON.stringify(before), JSON.stringify(now)].includes(JSON.stringify(fields)),
      `proposed ${JSON.stringify(fields)}, the server's clock reads ${JSON.stringify(now)}`);
    assert.match(await page.locator("legend").innerText(), /時間帯 Asia\/Tokyo/);
    await assertAccessible(page, "creation page on desk");
    const phone = await view("phone");
    await phone.goto(`${base}/create.html`);
    await assertAccessible(phone, "creation page on phone");
  });

  await t.test("without zone.js the creation page proposes the browser's clock and says so", async () => {
    const page = await view("nozone", "desk");
    await page.route(`${base}/zone.js`, (route) => route.fulfill({ status: 404, body: "" }));
    await page.goto(`${base}/create.html`);
    const hour = +(await page.getByLabel("時", { exact: true }).inputValue());
    const local = +new Intl.DateTimeFormat("en-US", { timeZone: BROWSER_ZONE, hour: "numeric", hourCycle: "h23" }).format(new Date());
    assert.ok(hour === local || hour === (local + 1) % 24, `hour ${hour}, the browser's ${local}`);
    assert.match(await page.locator("#zone-note").innerText(), /サーバーの時間帯が分からない/);
  });

  await t.test("the game is created with a one-minute turn and a start in the past", async () => {
    const page = await view("desk");
    await page.goto(`${base}/create.html`);
    await page.getByLabel("管理者パスワード").fill(ADMIN.pass);
    await page.getByLabel("パスワード(確認)").fill(ADMIN.pass);
    await page.getByLabel("ホームページ").fill("http://127.0.0.1/");
    await page.getByLabel("メールアドレス").fill(ADMIN.mail);
    const start = serverClock(Date.now() - 24 * 3600 * 1000);
    for (const [label, value] of Object.entries(start)) await page.getByLabel(label, { exact: true }).fill(String(value));
    await page.getByLabel("1ターンの長さ").fill("1");
    await page.getByLabel("地雷の数").fill("2");
    await page.getByLabel("地雷の爆破範囲").fill("1");
    const bytes = await posting(page, () => page.getByRole("button", { name: "ゲームを作成する" }).click());
    assert.match(await page.locator("main").innerText(), /ゲームを作成しました/);
    await assertPageAccessible(bytes, "creation result (o_error.html)");
  });

  await t.test("registration counts bytes and refuses a long name before sending", async () => {
    const page = await view("phone");
    await page.goto(`${base}/game.cgi?mode=user_s&log=1`);
    await assertAccessible(page, "registration on phone");
    const name = page.getByLabel("名前", { exact: true });
    await name.fill("あいうえおかきくけこさしすせそたち");  // 17 characters, 34 bytes
    assert.equal(await page.locator("#name-bytes").innerText(), "名前が長すぎます");
    let sent = 0;
    page.on("request", (r) => { if (r.method() === "POST") sent++; });
    await page.getByRole("button", { name: "登録する" }).click();
    assert.equal(sent, 0, "nothing was sent");
    assert.equal(await name.evaluate((e) => e.validationMessage), "名前が長すぎます");
    await name.fill("あいうえおかきくけこさしすせそた");  // 32 bytes
    assert.equal(await page.locator("#name-bytes").innerText(), "残り0バイト");
    page.removeAllListeners("request");
    for (const player of [A, B, C]) await register(page, player);
  });

  await t.test("the game page fits 24-pixel cells on both phones and passes axe-core there", async () => {
    for (const name of ["desk", "phone", "narrow"]) {
      const page = await gamePage(await view(name));
      const width = DEVICES[name].viewport.width;
      const box = await cell(page, 15, 15).boundingBox();
      const first = await cell(page, 1, 1).boundingBox();
      assert.ok(first.width >= 24 && first.height >= 24, `${name}: cells of ${first.width}x${first.height}`);
      assert.ok(first.x >= 0 && box.x + box.width <= width, `${name}: the board spans ${first.x} to ${box.x + box.width}`);
      assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= width, `${name}: the page fits`);
      await assertAccessible(page, `game page on ${name}`);
      await shot(page, `phone-game-${name}`);
    }
    // The ranking scrolls sideways at 360 pixels, so the keyboard reaches it there.
    const narrow = await view("narrow");
    assert.equal(await narrow.locator("#ranking").getAttribute("tabindex"), "0");
    assert.equal(await (await view("desk")).locator("#ranking").getAttribute("tabindex"), null);
    // The program's credit line ends up inside the page's footer.
    assert.equal(await narrow.locator("footer.credit a[target=_blank]").count(), 1);
  });

  await t.test("the site serves its icon and the server's zone", async () => {
    const icon = await fetch(`${base}/favicon.ico`);
    assert.equal(icon.status, 200);
    assert.equal(icon.headers.get("content-type"), "image/vnd.microsoft.icon");
    assert.deepEqual([...Buffer.from(await icon.arrayBuffer()).subarray(0, 4)], [0, 0, 1, 0]);
    assert.equal(await (await fetch(`${base}/zone.js`)).text(), 'window.GAME_ZONE = "Asia/Tokyo";\n');
  });

  await t.test("the game page in dark mode passes axe-core", async () => {
    const page = await view("dark", "desk");
    await page.emulateMedia({ colorScheme: "dark" });
    await gamePage(page);
    const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(background, "rgb(28, 27, 24)");
    await assertAccessible(page, "game page in dark mode");
    await shot(page, "phone-dark");
  });

  await t.test("the reminder form passes axe-core", async () => {
    for (const name of ["desk", "phone"]) {
      const page = await view(name);
      await page.goto(`${base}/game.cgi?mode=rq_pass_s&log=1`);
      await assertAccessible(page, `reminder form on ${name}`);
    }
  });

  // The live page of player A stays open from here on; the other steps play
  // in other browsers meanwhile, and it must show their moves in place.
  let live, liveFetches = 0, liveStart;
  await t.test("a claim keeps the player's next turn in the browser, never the password", async () => {
    live = await view("desk");
    const bytes = await move(live, A, 0, 7, 7, "よろしく");
    assert.match(await live.locator("main").innerText(), /陣地を取りました/);
    await assertPageAccessible(bytes, "claim page (o_put.html)");
    const kept = await live.evaluate(() => ({ ...localStorage }));
    const turn = +kept[`game1.turn.${A.name}`];
    // A full turn less the claim's delay since registration, at least half a turn.
    assert.ok(turn > Date.now() + 29_000 && turn <= Date.now() + 61_000, `the next turn kept for ${A.name}`);
    assert.ok(!JSON.stringify(kept).includes(A.pass), "no password is kept");
    assert.match(await live.locator("p", { hasText: "次に陣地を取れる時刻" }).innerText(), /\(Asia\/Tokyo\)/);
  });

  await t.test("the game page shows the player's own countdown and keeps typed text on its refreshes", async () => {
    await gamePage(live);
    liveStart = Date.now();
    live.on("request", (r) => { if (r.url().endsWith("/game.cgi?log=1") && r.resourceType() === "fetch") liveFetches++; });
    assert.equal(await live.getByLabel("名前", { exact: true }).inputValue(), A.name, "the name is remembered");
    assert.match(await live.locator("#turn").innerText(), /^山田太郎さんの次のターンまで あと \d+秒$/);
    assert.match(await live.locator("#times").innerText(), /最終更新\s+\S+ \d\d:\d\d \(Asia\/Tokyo\)/);
    await live.evaluate(() => { window.stillHere = true; });
    await live.getByLabel("パスワード", { exact: true }).fill(A.pass);
    await live.locator("#x").fill("6");
    await live.locator("#y").fill("8");
    await live.getByLabel("コメント").fill("考え中です");
    assert.equal(await live.evaluate(() => window.alerts.asked), 0, "no permission is asked on load");
    await live.getByRole("button", { name: "番が来たら通知する" }).click();
    assert.equal(await live.evaluate(() => window.alerts.asked), 1);
    assert.equal(await live.locator("#notify-state").innerText(), "通知: オン");
    await live.getByLabel("番が来たら音で知らせる").check();
    assert.equal(await live.evaluate(() => window.alerts.beeps), 1, "checking the box plays the sound once");
    await live.evaluate(() => window.scrollTo(0, 300));
    assert.equal(await cell(live, 6, 8).evaluate((e) => e.classList.contains("chosen")), true, "the typed cell is marked");
  });

  await t.test("a second claim before the turn gives the turn timer page", async () => {
    const page = await view("desk2", "desk");
    const bytes = await move(page, A, 0, 6, 6);
    assert.match(await page.locator("main").innerText(), /まだ次のターンではありません/);
    await assertPageAccessible(bytes, "turn timer page (o_time.html)");
  });

  await t.test("mines: laid, refused on a start cell, and none left", async () => {
    const page = await view("desk2", "desk");
    const pages = [[7, 8, /地雷を埋めました/, "o_mine.html"], [9, 7, /そこには地雷を埋められません/, "o_mine_error.html"],
      [8, 8, /地雷を埋めました/, null], [6, 7, /もう地雷を持っていません/, "o_mine_nothing.html"]];
    for (const [x, y, text, template] of pages) {
      const bytes = await move(page, A, 1, x, y);
      assert.match(await page.locator("main").innerText(), text);
      if (template) await assertPageAccessible(bytes, template);
    }
  });

  await t.test("refused moves: the error page's back link returns to the filled form", async () => {
    const page = await view("desk2", "desk");
    // player, comment, password typed, how it is sent, the answer, its template, the back link
    const cases = [
      [B, "ここは?", B.pass, () => page.getByRole("button", { name: "送信" }).click(), /そのマスは取れません/,
        "refused claim (o_put_error.html)", "ゲーム画面に戻る", [1, 1]],
      [C, "まちがい", "wrong-pass", () => page.locator('#board img[onclick="s(9,9)"]').click(), /パスワードが違います/,
        "input error (o_error2.html)", "前の画面に戻って直す", null],
    ];
    for (const [player, comment, pass, send, answer, template, back, typed] of cases) {
      await gamePage(page);
      await fillMove(page, player, 0, comment);
      await page.getByLabel("パスワード", { exact: true }).fill(pass);
      if (typed) {
        await page.locator("#x").fill(String(typed[0]));
        await page.locator("#y").fill(String(typed[1]));
      }
      const bytes = await posting(page, send);
      assert.match(await page.locator("main").innerText(), answer);
      await assertPageAccessible(bytes, template);
      await page.getByRole("link", { name: back }).click();
      await page.waitForURL("**/game.cgi?log=1");
      assert.equal(await page.getByLabel("名前", { exact: true }).inputValue(), player.name, template);
      assert.equal(await page.getByLabel("コメント").inputValue(), comment, template);
    }
  });

  await t.test("on a phone a first tap only selects a cell, a tap elsewhere changes it, a second tap sends", async () => {
    const page = await gamePage(await view("phone"));
    await fillMove(page, B, 0, "タップ");
    let sent = 0;
    page.on("request", (r) => { if (r.method() === "POST") sent++; });
    await page.locator('#board img[onclick="s(8,11)"]').tap();
    assert.equal(await page.locator("#x").inputValue(), "8");
    assert.equal(await page.locator("#y").inputValue(), "11");
    assert.match(await page.locator("#chosen").innerText(), /8列11行 開始地点/);
    await page.locator('#board img[onclick="s(7,9)"]').tap();
    assert.equal(await page.locator("#x").inputValue(), "7");
    assert.equal(await cell(page, 7, 9).evaluate((e) => e.classList.contains("chosen")), true);
    assert.equal(await cell(page, 8, 11).evaluate((e) => e.classList.contains("chosen")), false);
    await shot(page, "phone-chosen");
    assert.equal(sent, 0, "the taps sent nothing");
    page.removeAllListeners("request");
    await posting(page, () => page.locator('#board img[onclick="s(7,9)"]').tap());
    assert.match(await page.locator("main").innerText(), /陣地を取りました/);
  });

  await t.test("the named player's own choices are marked apart from the cells only others may take", async () => {
    const page = await gamePage(await view("phone"));
    const marks = () => page.evaluate(() => Object.fromEntries(["6,6", "6,10", "9,9", "1,1"].map((k) => {
      const [x, y] = k.split(",");
      const img = document.querySelectorAll("#board tr")[+y].querySelectorAll("img")[x - 1];
      return [k, img.classList.contains("yours") ? "yours" : img.classList.contains("theirs") ? "theirs" : ""];
    })));
    const name = page.getByLabel("名前", { exact: true });
    await name.fill("");
    assert.deepEqual(await marks(), { "6,6": "", "6,10": "", "9,9": "", "1,1": "" }, "no name, no marks");
    await name.fill(B.name);  // owns (7,9): its neighbours and the start cells
    assert.deepEqual(await marks(), { "6,6": "theirs", "6,10": "yours", "9,9": "yours", "1,1": "" });
    await shot(page, "phone-own-choices");
    await name.fill(C.name);  // owns nothing yet: next to anybody's cell
    assert.deepEqual(await marks(), { "6,6": "yours", "6,10": "yours", "9,9": "yours", "1,1": "" });
    await page.getByLabel("地雷を埋める").check();  // a mine only next to an own cell
    assert.deepEqual(await marks(), { "6,6": "theirs", "6,10": "theirs", "9,9": "theirs", "1,1": "" });
    await name.fill(B.name);
    assert.deepEqual(await marks(), { "6,6": "theirs", "6,10": "yours", "9,9": "theirs", "1,1": "" });
  });

  await t.test("mines go off: laid onto another's mine, and claimed", async () => {
    const page = await view("desk2", "desk");
    let bytes = await move(page, B, 1, 7, 8);
    assert.match(await page.locator("main").innerText(), /山田太郎 の地雷が埋まっていました/);
    await assertPageAccessible(bytes, "mine set off by a mine (o_mine_expl.html)");
    bytes = await move(page, C, 0, 8, 8);
    assert.match(await page.locator("main").innerText(), /山田太郎 の地雷を踏みました/);
    await assertPageAccessible(bytes, "mine set off by a claim (o_expl.html)");
  });

  await t.test("the comment counts EUC-JP bytes and a comment over 30 bytes is stopped before sending", async () => {
    const page = await gamePage(await view("desk2", "desk"));
    await fillMove(page, C, 0, "");
    const comment = page.getByLabel("コメント");
    const cases = [["あいうえおかきくけこさしすせそ", "残り0バイト"], ["あいうえおかきくけこさしすせそた", "コメントが長すぎます。"],
      ["😀😀😀a", "残り2バイト"], ["ｱｲｳ¥", "残り23バイト"], ["😀😀😀abcd", "コメントが長すぎます。"]];
    for (const [text, shown] of cases) {
      await comment.fill(text);
      assert.equal(await page.locator("#coment-bytes").innerText(), shown, text);
    }
    let sent = 0;
    page.on("request", (r) => { if (r.method() === "POST") sent++; });
    await page.locator('#board img[onclick="s(9,9)"]').click();
    await page.getByRole("button", { name: "送信" }).click();
    assert.equal(sent, 0, "nothing was sent");
    assert.equal(await comment.evaluate((e) => e.validationMessage), "コメントが長すぎます。");
    page.removeAllListeners("request");
    await page.getByLabel("パスワード", { exact: true }).fill("ab");
    assert.equal(await page.locator("#pass-bytes").innerText(), "パスワードは４～１６文字です");
    await page.getByLabel("パスワード", { exact: true }).fill("ああ");
    assert.equal(await page.locator("#pass-bytes").innerText(), "残り12バイト");
  });

  await t.test("the byte count of every kind of character is what chromium sends in EUC-JP", async () => {
    const page = await gamePage(await view("desk2", "desk"));
    const chars = ["a", "あ", "漢", "ｱ", "ﾟ", "¥", "‾", "−", "～", "〜", "①", "髙", "丂", "한", "é", "×", "😀", "\u{20BB7}"];
    let body = null;
    await page.route(`${base}/echo`, (route) => { body = route.request().postDataBuffer(); route.fulfill({ body: "" }); });
    const counted = await page.evaluate((list) => {
      const f = document.createElement("form");
      f.method = "post";
      f.action = "echo";
      f.acceptCharset = "EUC-JP";
      list.forEach((c, i) => { const e = document.createElement("input"); e.name = "c" + i; e.value = c; f.appendChild(e); });
      document.body.appendChild(f);
      f.submit();
      return list.map((c) => window.eucBytes(c));
    }, chars);
    await page.waitForURL("**/echo");
    const sent = {};
    for (const pair of body.toString("latin1").split("&")) {
      const [k, v] = pair.split("=");
      sent[k] = v.replace(/%[0-9A-F]{2}/gi, "_").length;  // each escape stands for one byte
    }
    const expected = Object.fromEntries(chars.map((c, i) => [c, sent["c" + i]]));
    assert.deepEqual(Object.fromEntries(chars.map((c, i) => [c, counted[i]])), expected);
    await page.unroute(`${base}/echo`);
  });

  await t.test("after two refresh periods the live page shows the others' moves in place and the player's turn", async () => {
    const wait = liveStart + 2 * REFRESH * 1000 + 4000 - Date.now();
    if (wait > 0) await live.waitForTimeout(wait);
    assert.equal(await live.evaluate(() => window.stillHere), true, "the page was not reloaded");
    assert.ok(liveFetches >= 2 && liveFetches <= 3, `${liveFetches} fetches in two periods`);
    assert.equal(await live.getByLabel("パスワード", { exact: true }).inputValue(), A.pass);
    assert.equal(await live.getByLabel("コメント").inputValue(), "考え中です");
    assert.equal(await live.locator("#x").inputValue(), "6");
    assert.equal(await cell(live, 6, 8).evaluate((e) => e.classList.contains("chosen")), true, "the chosen cell stays");
    assert.equal(await live.evaluate(() => window.scrollY), 300);
    const fresh = await gamePage(await view("desk3", "desk"));
    const board = (p) => p.locator("#board img").evaluateAll((imgs) => imgs.map((i) => i.getAttribute("data-code")).join(" "));
    assert.equal(await board(live), await board(fresh), "the live board is the server's board");
    assert.equal(await cell(live, 7, 9).getAttribute("src"), "gifs/01.gif", "the blast's cell shows in place");
    assert.match(await live.locator("#log").innerText(), /ゆき「/);
    assert.equal(await live.locator("#turn").innerText(), "山田太郎さん、あなたの番です。");
    assert.equal(await live.title(), "【あなたの番です】ゲーム画面 - 陣取り地雷");
    assert.deepEqual(await live.evaluate(() => window.alerts.shown), ["あなたの番です"]);
    assert.equal(await live.evaluate(() => window.alerts.beeps), 2, "the turn played the sound");
    await shot(live, "phone-live-your-turn");
  });

  await t.test("the live page fetches at once when its tab is shown again", async () => {
    // Headless chromium keeps every tab visible; the page is told what a
    // switch of tabs tells it.
    const show = (hidden) => live.evaluate((h) => {
      Object.defineProperty(document, "hidden", { value: h, configurable: true });
      Object.defineProperty(document, "visibilityState", { value: h ? "hidden" : "visible", configurable: true });
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
    const before = liveFetches;
    await show(true);
    await live.waitForTimeout(500);
    assert.equal(liveFetches, before, "a hidden tab fetches nothing");
    await show(false);
    await live.waitForTimeout(1500);
    assert.equal(liveFetches, before + 1);
  });

  await t.test("without JavaScript the move form still sends the typed cell", async () => {
    const context = await browser.newContext({ ...DEVICES.phone, javaScriptEnabled: false });
    const page = await context.newPage();
    await gamePage(page);
    assert.equal(await page.locator('noscript').count(), 1);
    await fillMove(page, B, 0, "");
    await page.locator("#x").fill("9");
    await page.locator("#y").fill("9");
    await posting(page, () => page.getByRole("button", { name: "送信" }).click());
    assert.match(await page.locator("main").innerText(), /陣地を取りました/);
    await context.close();
  });

  await t.test("the settings form passes axe-core and moves the game's end into the past", async () => {
    const page = await gamePage(await view("desk2", "desk"));
    await page.getByLabel("管理者パスワード").fill(ADMIN.pass);
    const bytes = await posting(page, () => page.getByRole("button", { name: "設定画面へ" }).click());
    await assertPageAccessible(bytes, "settings form (o_admin_s.html)");
    assert.match(await page.locator("legend").innerText(), /時間帯 Asia\/Tokyo/);
    await page.getByLabel("管理者パスワード").fill(ADMIN.pass);
    const start = serverClock(Date.now() - 3 * 3600 * 1000);
    for (const [label, value] of Object.entries(start)) await page.getByLabel(label, { exact: true }).fill(String(value));
    await page.getByLabel("強制終了までの時間").fill("2");
    await posting(page, () => page.getByRole("button", { name: "設定を変更する" }).click());
    assert.match(await page.locator("main").innerText(), /設定変更しました/);
  });

  await t.test("a finished game shows its winner with the score, closes the form and counts down to the next start", async () => {
    await live.waitForFunction(() => !document.getElementById("final").hidden, null, { timeout: (REFRESH + 10) * 1000 });
    assert.equal(await live.evaluate(() => window.stillHere), true, "the page was not reloaded");
    const rows = await live.locator("#ranking tr").evaluateAll((trs) => trs.slice(1).map((tr) =>
      [...tr.querySelectorAll("td")].map((td) => td.textContent)));
    const winners = rows.filter((r) => r[0] === "1").map((r) => `${r[2]} (${r[3]}マス)`);
    assert.ok(winners.length > 0);
    assert.equal(await live.locator("#final-result").innerText(), `優勝: ${winners.join("、")}`);
    assert.match(await live.locator("#next-start").innerText(), /^次のゲームの開始まで あと 20時間5\d分\d+秒$/);
    assert.equal(await live.locator("#move").isHidden(), true, "the move form is closed");
    assert.equal(await live.locator("#board img[onclick]").count(), 0, "no cell can be chosen");
    assert.equal(await live.title(), "ゲーム画面 - 陣取り地雷");
    // The program's end message holds a paragraph: it stays inside the status box.
    assert.match(await live.locator("#message-box p").innerText(), /次の開始時刻は .* です。/);
    assert.equal(await live.locator("#message-box").getAttribute("role"), "status");
    assert.equal(await live.locator(".message-zone").innerText(), "(時刻は Asia/Tokyo の時刻です)");
    await assertAccessible(live, "finished game on desk");
    await shot(live, "phone-finished-desk");
    const phone = await gamePage(await view("phone"));
    assert.equal(await phone.locator("#final-result").innerText(), `優勝: ${winners.join("、")}`);
    await assertAccessible(phone, "finished game on phone");
    await shot(phone, "phone-finished");
  });

  await t.test("registration in a finished game gives the page of a game not running", async () => {
    for (const name of ["desk", "phone"]) {
      const page = await view(name);
      await page.goto(`${base}/game.cgi?mode=user_s&log=1`);
      assert.match(await page.locator("main").innerText(), /ゲーム中ではありません/);
      assert.match(await page.locator("main").innerText(), /\(Asia\/Tokyo\)/);
      await assertAccessible(page, `game not running (o_no_start.html) on ${name}`);
    }
  });
});
