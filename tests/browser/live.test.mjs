// The live game page as players meet it: the board walked by the keyboard, a
// phone that keeps the turn in sight, a chosen cell that somebody else takes,
// the note by an emptied password, names matched as the game stores them,
// and a page kept open through a game's end, the pause and the next start
// that behaves, after each refresh, as a page loaded fresh. The game's times
// are moved on by writing them into its data file, and by the settings change.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, assertAccessible, chromiumPath, freePort, repo, startServer, stopServer } from "./site.mjs";
import { changeStart, createGame, gameCycle, move, readTimes, register, writeName } from "./game_file.mjs";
import { clickable, pageState, tabStops } from "./live_page.mjs";

const shots = path.join(repo, "test-output", "browser");
const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), "game-live-"));
const ALICE = { name: "alice", pass: "alice-pass", icon: 1 };
const BOB = { name: "bob", pass: "bob-pass", icon: 2 };
const CAROL = { name: "carol", pass: "carol-pass", icon: 3 };
const DAVE = { name: "dave", pass: "dave-pass", icon: 4 };

const DEVICES = {
  desk: { viewport: { width: 1100, height: 800 } },
  narrow: { viewport: { width: 360, height: 740 }, hasTouch: true, isMobile: true, deviceScaleFactor: 2 },
};

let server, base, browser;

async function open(device, { mover = "alice", turnIn = null, dark = false } = {}) {
  const context = await browser.newContext({ ...DEVICES[device], timezoneId: "UTC", colorScheme: dark ? "dark" : "light" });
  await context.addInitScript(([who, at]) => {
    if (sessionStorage.getItem("set")) return;
    sessionStorage.setItem("set", "1");
    if (who) localStorage.setItem("game1.mover", who);
    if (at) localStorage.setItem(`game1.turn.${who}`, String(Date.now() + at));
  }, [mover, turnIn]);
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  await page.goto(`${base}/game.cgi?log=1`);
  return page;
}

// The cell (x, y), counted from 1, by its place in the board's table.
function cell(page, x, y) { return page.locator("#board tr").nth(y).locator("img").nth(x - 1); }
function focused(page) {
  return page.evaluate(() => {
    const e = document.activeElement, row = e.closest("#board tr");
    if (e.tagName !== "IMG" || !row) return e.id || e.tagName;
    return `${[...row.querySelectorAll("img")].indexOf(e) + 1},${[...row.parentNode.children].indexOf(row)}`;
  });
}

// A refresh of the live parts now, as a tab shown again asks for; resolves
// once its answer is in place.
async function refresh(page) {
  const fetched = page.waitForResponse((r) => r.url().endsWith("/game.cgi?log=1") && r.request().resourceType() === "fetch");
  await page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
  await fetched;
  await page.waitForTimeout(400);
}

function snapshot(page) { return page.evaluate(pageState); }

before(async () => {
  fs.mkdirSync(shots, { recursive: true });
  const port = await freePort();
  base = `http://127.0.0.1:${port}`;
  server = await startServer(port, siteDir, ["--tz", "UTC"]);
  await createGame(base);
  for (const p of [ALICE, BOB, CAROL, DAVE]) await register(base, p);
  await move(base, ALICE, 0, 7, 7);
  await move(base, BOB, 0, 6, 6);
  browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
});

after(async () => {
  if (browser) await browser.close();
  await stopServer(server);
  fs.rmSync(siteDir, { recursive: true, force: true });
});

test("the live game page", async (t) => {
  await t.test("the board is one tab stop, walked by the arrow keys, with a skip link past it", async () => {
    const page = await open("desk");
    await page.locator(".skip a").focus();
    await page.keyboard.press("Tab");
    const stop = await focused(page);
    assert.match(stop, /^\d+,\d+$/, "Tab enters the board");
    assert.equal(await page.locator("#board img[tabindex='0']").count(), 1);
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "name", "the next Tab leaves the board for the move form");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await focused(page), stop, "Shift+Tab comes back to the same cell");
    await cell(page, 7, 7).focus();
    const walk = [["ArrowRight", "8,7"], ["ArrowDown", "8,8"], ["ArrowLeft", "7,8"], ["ArrowUp", "7,7"], ["Home", "1,7"],
      ["ArrowLeft", "1,7"], ["End", "15,7"], ["ArrowRight", "15,7"], ["PageDown", "15,12"], ["PageDown", "15,15"],
      ["ArrowDown", "15,15"], ["PageUp", "15,10"], ["Control+Home", "1,1"], ["ArrowUp", "1,1"], ["Control+End", "15,15"]];
    for (const [key, at] of walk) {
      await page.keyboard.press(key);
      assert.equal(await focused(page), at, key);
      assert.equal(await page.locator("#board img[tabindex='0']").count(), 1, `${key}: one tab stop`);
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute("tabindex")), "0", `${key}: the focused cell holds it`);
    }
    assert.equal(await page.evaluate(() => window.scrollY), 0, "the keys move the focus, not the page");
    await page.locator(".skip a").focus();
    await page.keyboard.press("Enter");
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "name", "the skip link leads past the board");
    await assertAccessible(page, "game page with the board as a grid");
    assert.deepEqual(page.errors, []);
  });

  await t.test("the focus ring shows on every kind of cell, in light and in dark", async () => {
    for (const dark of [false, true]) {
      const page = await open("desk", { dark });
      await page.locator("#x").fill("8");
      await page.locator("#y").fill("7");
      await page.locator("#x").dispatchEvent("input");
      // (8,8) is alice's own choice, (5,5) only bob's, (7,7) hers, (1,1)
      // nobody's, (8,7) the chosen one; and a start cell.
      const start = page.locator('#board img[data-code="-1"][onclick]').first();
      const kinds = { yours: [8, 8], theirs: [5, 5], owned: [7, 7], empty: [1, 1], chosen: [8, 7],
        start: [+(await start.getAttribute("data-x")), +(await start.getAttribute("data-y"))] };
      for (const [kind, [x, y]] of Object.entries(kinds)) {
        const img = cell(page, x, y);
        if (kind === "yours" || kind === "theirs" || kind === "chosen") assert.ok(await img.evaluate((e, k) => e.classList.contains(k), kind), kind);
        await img.focus();
        const style = await img.evaluate((e) => {
          const s = getComputedStyle(e);
          return { style: s.outlineStyle, width: s.outlineWidth, color: s.outlineColor, opacity: s.opacity,
            focus: getComputedStyle(document.documentElement).getPropertyValue("--focus").trim() };
        });
        const label = `${kind} cell${dark ? " in dark" : ""}`;
        assert.equal(style.style, "solid", label);
        assert.equal(style.width, "3px", label);
        assert.equal(style.opacity, "1", label);
        assert.equal(style.color, dark ? "rgb(255, 197, 61)" : "rgb(240, 164, 0)", label);
        if (kind === "yours") await page.locator("#board").screenshot({ path: path.join(shots, `live-focus-${dark ? "dark" : "light"}.png`) });
      }
      await page.context().close();
    }
  });

  await t.test("a chosen cell is announced when it or its meaning changes, not on every key", async () => {
    const page = await open("narrow", { mover: null });
    await page.evaluate(() => {
      window.announced = [];
      new MutationObserver(() => window.announced.push(document.getElementById("chosen").textContent))
        .observe(document.getElementById("chosen"), { childList: true, characterData: true, subtree: true });
    });
    await cell(page, 8, 8).tap();
    await page.getByLabel("名前", { exact: true }).pressSequentially("carol");
    await refresh(page);
    assert.deepEqual(await page.evaluate(() => window.announced), ["選んだマス: 8列8行 空き。もう一度タップするか「送信」で送ります。"]);
    await page.getByLabel("地雷を埋める").check();  // carol owns nothing: no mine of hers may go there
    assert.deepEqual((await page.evaluate(() => window.announced)).slice(1), ["選んだマス: 8列8行 空き。このマスはあなたには選べません。"]);
    await page.getByLabel("陣地を取る").check();

    // Another player takes the chosen cell: the next refresh says so and lets it go.
    assert.match(new TextDecoder("euc-jp").decode(await move(base, DAVE, 0, 8, 8)), /陣地を取りました/);
    await refresh(page);
    assert.equal(await page.locator("#chosen").innerText(), "8列8行のマスはほかの人に取られました。別のマスを選んでください。");
    assert.equal(await page.locator("#x").inputValue(), "");
    assert.equal(await page.locator("#board img.chosen").count(), 0);
    let sent = 0;
    page.on("request", (r) => { if (r.method() === "POST") sent++; });
    await cell(page, 8, 8).tap();
    assert.equal(sent, 0, "a tap on the taken cell sends nothing");
    assert.deepEqual(page.errors, []);
  });

  await t.test("on a phone the countdown bar stays in sight and shows the turn when it comes", async () => {
    const page = await open("narrow", { turnIn: 4000 });
    const bar = page.locator("#turn");
    const inView = async () => {
      const box = await bar.boundingBox();
      return box && box.y >= 0 && box.y + box.height <= 740 && box.width >= 300;
    };
    assert.match(await bar.innerText(), /^aliceさんの次のターンまで あと \d秒$/);
    assert.ok(await inView(), "the bar is in view at the top of the page");
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    assert.ok(await inView(), "and at its foot");
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.waitForFunction(() => /あなたの番です/.test(document.getElementById("turn").textContent), null, { timeout: 8000 });
    assert.equal(await bar.innerText(), "aliceさん、あなたの番です。");
    assert.ok(await inView(), "the turn shows without scrolling");
    const board = await page.locator("#board").boundingBox(), form = await page.locator("#move").boundingBox();
    assert.ok(form.y - (board.y + board.height) < 80, `the move form starts ${form.y - board.y - board.height} px under the board`);
    await page.screenshot({ path: path.join(shots, "live-phone-bar.png") });
    await assertAccessible(page, "game page with the countdown bar at 360 px");
    await page.context().close();
  });

  await t.test("after an error's back link the emptied password field asks for the password again", async () => {
    const page = await open("desk");
    await page.getByLabel("パスワード", { exact: true }).fill("wrong-pass");
    await Promise.all([page.waitForURL("**/game.cgi"), cell(page, 8, 7).click()]);
    assert.match(await page.locator("main").innerText(), /パスワードが違います/);
    await page.getByRole("link", { name: "前の画面に戻って直す" }).click();
    await page.waitForURL("**/game.cgi?log=1");
    assert.equal(await page.getByLabel("名前", { exact: true }).inputValue(), "alice");
    const pass = page.getByLabel("パスワード", { exact: true });
    if (await pass.inputValue() === "") {
      assert.equal(await page.locator("#pass-again").innerText(), "パスワードをもう一度入力してください");
      assert.match(await pass.getAttribute("aria-describedby"), /pass-again/);
      await pass.fill("alice-pass");
      assert.equal(await page.locator("#pass-again").isHidden(), true);
    } else {
      assert.equal(await page.locator("#pass-again").count(), 0, "a kept password needs no note");
    }
    const fresh = await open("desk");
    assert.equal(await fresh.locator("#pass-again").count(), 0, "a page loaded anew has no note");
  });

  await t.test("the name typed at registration comes to the game page, the password never", async () => {
    const page = await open("desk", { mover: null });
    await page.goto(`${base}/game.cgi?mode=user_s&log=1`);
    await page.getByLabel("名前", { exact: true }).fill("erin");
    await page.getByLabel("パスワード", { exact: true }).fill("erin-pass");
    await page.getByLabel("パスワード(確認)").fill("erin-pass");
    await page.locator('input[name="icon"][value="5"]').check();
    await Promise.all([page.waitForURL("**/game.cgi"), page.getByRole("button", { name: "登録する" }).click()]);
    assert.match(await page.locator("main").innerText(), /登録完了しました/);
    await page.goto(`${base}/game.cgi?log=1`);
    assert.equal(await page.getByLabel("名前", { exact: true }).inputValue(), "erin");
    assert.ok(!JSON.stringify(await page.evaluate(() => ({ ...localStorage }))).includes("erin-pass"));
  });

  await t.test("a typed name finds the player whose stored name it is, never a look-alike", async () => {
    // Stored names as older games may hold them: a reference that spells an
    // ASCII letter, an emoji's reference, and a yen sign sent as its byte.
    writeName(siteDir, 1, "Alice");
    writeName(siteDir, 2, "&#65;lice");
    writeName(siteDir, 3, Buffer.concat([Buffer.from([0xA4, 0xE6, 0xA4, 0xAD]), Buffer.from("&#128512;")]));
    writeName(siteDir, 4, "yen\\");
    const page = await open("desk", { mover: null });
    assert.equal((await page.locator("#ranking").innerText()).match(/Alice/g).length, 2, "both show as Alice");
    // Probes: (8,6) lies next to slot 1's cell only, (5,5) next to slot 2's,
    // (8,9) next to slot 4's; slot 3 owns nothing.
    const probes = [[8, 6], [5, 5], [8, 9]];
    for (const [x, y] of probes) assert.equal(await cell(page, x, y).getAttribute("data-code"), "00");
    const cases = [
      ["Alice", "1", ["yours", "theirs", "theirs"]],
      ["&#65;lice", "1", ["theirs", "yours", "theirs"]],
      ["yen¥", "1", ["theirs", "theirs", "yours"]],
      ["ゆき😀", "0", ["yours", "yours", "yours"]],
      ["alice", "1", ["", "", ""]],
      ["ALICE", "1", ["", "", ""]],
    ];
    for (const [typed, command, marks] of cases) {
      await page.getByLabel("名前", { exact: true }).fill(typed);
      await page.locator(`input[name=command][value="${command}"]`).check();
      const seen = [];
      for (const [x, y] of probes) seen.push(await cell(page, x, y).evaluate((e) => ["yours", "theirs"].find((c) => e.classList.contains(c)) || ""));
      assert.deepEqual(seen, marks, typed);
    }
    writeName(siteDir, 1, "alice");
    writeName(siteDir, 2, "bob");
    writeName(siteDir, 3, "carol");
    writeName(siteDir, 4, "dave");
  });

  await t.test("a send while the refresh at the turn is on its way waits for it, and goes out only for a cell still free", async () => {
    const page = await open("desk", { turnIn: 1500 });
    await page.getByLabel("パスワード", { exact: true }).fill(ALICE.pass);
    const starts = await page.evaluate(() => [...document.querySelectorAll('#board img[data-code="-1"][onclick]')]
      .map((i) => [+i.getAttribute("data-x"), +i.getAttribute("data-y")]));
    const [gone, free] = starts;
    // The game page's refreshes take a second on their way.
    let refreshes = 0;
    await page.route("**/game.cgi?log=1", async (route) => {
      if (route.request().resourceType() !== "fetch") return route.continue();
      refreshes++;
      await new Promise((r) => setTimeout(r, 1000));
      return route.continue();
    });
    const sent = [];
    page.on("request", (r) => { if (r.method() === "POST") sent.push(r.postData()); });
    assert.match(new TextDecoder("euc-jp").decode(await move(base, CAROL, 0, gone[0], gone[1])), /陣地を取りました/);
    await page.waitForFunction(() => /あなたの番です/.test(document.getElementById("turn").textContent), null, { timeout: 8000 });
    await cell(page, ...gone).click();
    await page.waitForTimeout(1500);
    assert.equal(refreshes, 1, "the turn refreshed the board");
    assert.deepEqual(sent, [], "the taken cell was not sent");
    assert.equal(await page.locator("#chosen").innerText(), `${gone[0]}列${gone[1]}行のマスはほかの人に取られました。別のマスを選んでください。`);
    assert.equal(await page.locator("#x").inputValue(), "");

    await page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
    await cell(page, ...free).click();
    assert.deepEqual(sent, [], "held while the refresh is on its way");
    await page.waitForURL("**/game.cgi", { timeout: 5000 });
    assert.equal(sent.length, 1);
    assert.match(sent[0], new RegExp(`x=${free[0]}&y=${free[1]}`));
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  await t.test("a page that history loads again lets go of a restored cell that can no longer be taken", async () => {
    const GINA = { name: "gina", pass: "gina-pass", icon: 7 }, FRED = { name: "fred", pass: "fred-pass", icon: 6 };
    for (const p of [GINA, FRED]) await register(base, p);
    const page = await open("desk", { mover: GINA.name });
    // The game page stays out of the back/forward cache: history loads it
    // again, with its fields as they were.
    await page.route("**/game.cgi?log=1", async (route) => {
      if (route.request().resourceType() !== "document") return route.continue();
      const answer = await route.fetch();
      return route.fulfill({ response: answer, headers: { ...answer.headers(), "cache-control": "no-store" } });
    });
    await page.reload();
    await page.getByLabel("パスワード", { exact: true }).fill(GINA.pass);
    const [x, y] = await page.evaluate(() => {
      const i = document.querySelector('#board img[data-code="-1"][onclick]');
      return [+i.getAttribute("data-x"), +i.getAttribute("data-y")];
    });
    assert.match(new TextDecoder("euc-jp").decode(await move(base, FRED, 0, x, y)), /陣地を取りました/);
    await Promise.all([page.waitForURL("**/game.cgi"), cell(page, x, y).click()]);
    assert.match(await page.title(), /そのマスは取れません/);
    await Promise.all([page.waitForURL("**/game.cgi?log=1"), page.getByRole("link", { name: "ゲーム画面に戻る" }).click()]);
    await page.waitForFunction(() => document.getElementById("chosen").textContent !== "", null, { timeout: 4000 }).catch(() => {});
    assert.equal(await page.locator("#chosen").innerText(), `${x}列${y}行のマスはほかの人に取られました。別のマスを選んでください。`);
    assert.deepEqual([await page.locator("#x").inputValue(), await page.locator("#y").inputValue()], ["", ""]);
    assert.equal(await page.locator("#board img.chosen").count(), 0);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  await t.test("a page kept open through an end, the pause and the next start behaves as a fresh one", async () => {
    const live = await open("desk");
    const same = async (label) => {
      await refresh(live);
      const fresh = await open("desk");
      const [a, b] = [await snapshot(live), await snapshot(fresh)];
      await fresh.context().close();
      assert.deepEqual(a, b, `${label}: the live page differs from a fresh load`);
      return a;
    };
    let shot = await same("running");
    assert.ok(clickable(shot) > 8);

    gameCycle.end(siteDir);
    shot = await same("ended");
    assert.equal(shot.form, true, "the form closes");
    assert.equal(clickable(shot), 0);
    assert.equal(tabStops(shot), 0, "no dead cell stays in the tab order");
    assert.match(shot.result, /^優勝: /);

    gameCycle.pause(siteDir);
    shot = await same("the pause's second half");
    assert.equal(readTimes(siteDir).state, 3);
    assert.equal(clickable(shot), 0);

    gameCycle.start(siteDir);
    shot = await same("started");
    assert.equal(readTimes(siteDir).state, 1);
    assert.equal(shot.form, false);
    assert.equal(clickable(shot), 8, "the eight start cells can be taken");
    assert.equal(tabStops(shot), 1);

    await register(base, ALICE);
    await move(base, ALICE, 0, 7, 7);
    shot = await same("the first claim of the new game");
    assert.ok(shot.cells.some((c) => c.includes("|yours|")), "the player's own choices are marked");
    const playing = clickable(shot);

    // The administrator moves the start ahead, then back: the board comes back.
    await changeStart(base, Date.now() + 2 * 3600 * 1000);
    shot = await same("the start moved ahead");
    assert.equal(clickable(shot), 0);
    await changeStart(base, Date.now() - 3600 * 1000);
    shot = await same("the start moved back");
    assert.equal(clickable(shot), playing);
    assert.equal(tabStops(shot), 1);
    assert.deepEqual(live.errors, []);
  });
});
