// Checks the site's templates as files: EUC-JP text in lines the program
// scans whole, only placeholders their page fills, and forms (parsed by
// chromium) that send the fields their handlers read, "mode" first.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import { CHROMIUM_ARGS, chromiumPath, repo } from "./site.mjs";

const site = path.join(repo, "site");

const RESULT = ["reload", "message", "log", "start_time"];
const CLAIM = ["map", "refresh", "reload", "lastupdate", "user_gazou", "revers", "nexttime", "now", "mine_owner"];
const MINE = ["map", "refresh", "reload", "lastupdate", "user_gazou", "nexttime", "mine_owner"];
const PLACEHOLDERS = {
  "o_error.html": RESULT,
  "o_error2.html": RESULT,
  "o_no_start.html": RESULT,
  "o_rq_pass.html": RESULT,
  "o_view.html": ["refresh", "map", "reload", "new_user", "rq_pass", "log", "lastupdate", "start_time", "end_time",
    "turn_time_hh", "turn_time_mm", "user_gazou", "hp", "bbs", "message"],
  "o_put.html": CLAIM,
  "o_put_error.html": CLAIM,
  "o_expl.html": CLAIM,
  "o_time.html": CLAIM,
  "o_mine.html": MINE,
  "o_mine_error.html": MINE,
  "o_mine_expl.html": MINE,
  "o_mine_nothing.html": MINE,
  "o_user_s.html": ["log", "gazou"],
  "o_admin_s.html": ["log", "hp", "mail", "end_time", "turn_time", "nextgame", "plimit", "mine", "mine_range",
    "mine_bonus", "yy", "md", "dd", "hh", "mm"],
  "create.html": [],
  "index.html": [],
};

const SETTINGS = ["yy", "md", "dd", "hh", "mm", "end_time", "turn_time", "next_time", "maxplayer", "mine",
  "mine_range", "mine_bonus"];
// Each form: the page, its "mode", and every field its handler reads.
const FORMS = [
  ["o_view.html", "game", ["log", "name", "pass", "command", "x", "y", "coment"]],
  ["o_view.html", "admin_s", ["log", "admin_pass"]],
  ["o_user_s.html", "new_user", ["log", "name", "mail", "pass1", "pass2", "icon"]],
  ["o_rq_pass.html", "rq_pass", ["log", "name", "mail"]],
  ["o_admin_s.html", "edit", ["log", "pass", "new_pass1", "new_pass2", "hp", "mail", ...SETTINGS]],
  ["create.html", "create", ["pass1", "pass2", "hp", "mail", ...SETTINGS]],
];

// What the program puts in for the placeholders that carry form fields.
const FILL = {
  log: '<input type="hidden" name="log" value="1">',
  gazou: '<input type="radio" name="icon" value="1"><img src="gifs/01.gif" width="32" height="32">\n',
};

function read(name) {
  return fs.readFileSync(path.join(site, name));
}

function text(name) {
  return new TextDecoder("euc-jp", { fatal: true }).decode(read(name));
}

let browser, page;

before(async () => {
  browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
  page = await browser.newPage();
});

after(async () => { if (browser) await browser.close(); });

test("every template is EUC-JP in lines the program scans whole", () => {
  for (const name of Object.keys(PLACEHOLDERS)) {
    const decoded = text(name);
    assert.match(decoded, /<meta http-equiv="Content-Type" content="text\/html; charset=EUC-JP">/, name);
    assert.match(decoded, /<meta name="viewport"/, name);
    for (const line of read(name).toString("latin1").split("\n")) {
      assert.ok(line.length + 1 <= 1023, `${name}: a line longer than one scanned chunk`);
    }
  }
});

test("templates use only the placeholders their page fills", () => {
  for (const [name, known] of Object.entries(PLACEHOLDERS)) {
    for (const line of text(name).split("\n")) {
      // The program's rule: an opening brace, then the next closing brace.
      for (let i = line.indexOf("{"); i >= 0; i = line.indexOf("{", i + 1)) {
        const j = line.indexOf("}", i + 1);
        if (j < 0) break;
        const inner = line.slice(i + 1, j);
        if (/^[a-z_]+$/.test(inner)) assert.ok(known.includes(inner), `${name}: {${inner}} is not filled on this page`);
        i = j;
      }
    }
  }
});

test("forms post EUC-JP to game.cgi with mode first and the fields their handler reads", async () => {
  for (const [name, mode, fields] of FORMS) {
    const html = text(name).replace(/\{(log|gazou)\}/g, (_, k) => FILL[k]);
    await page.setContent(html, { waitUntil: "domcontentloaded" });
    const form = await page.evaluate((m) => {
      const f = [...document.forms].find((x) => x.elements[0] && x.elements[0].value === m);
      if (!f) return null;
      const names = [...f.elements].map((e) => e.name).filter(Boolean);
      const secret = [...f.querySelectorAll("input[name=name], input[type=password]")].map((e) => e.autocomplete);
      return { first: f.elements[0].name, names, method: f.method, action: f.getAttribute("action"),
        charset: f.acceptCharset, secret };
    }, mode);
    assert.ok(form, `${name}: a form with mode ${mode} first`);
    assert.equal(form.first, "mode", name);
    assert.deepEqual([...new Set(form.names.slice(1))].sort(), [...fields].sort(), `${name} (${mode})`);
    assert.equal(form.method, "post", name);
    assert.equal(form.action, "game.cgi", name);
    assert.equal(form.charset.toUpperCase(), "EUC-JP", name);
    assert.ok(form.secret.every((a) => a !== ""), `${name}: autocomplete on name and password fields`);
  }
});

test("the game page defines s(x, y), which sends the move form for a cell", async () => {
  const html = text("o_view.html").replace(/\{log\}/g, FILL.log).replace(/src="game\.js"/, "");
  await page.setContent(html, { waitUntil: "domcontentloaded" });
  const sent = await page.evaluate(() => {
    const f = document.forms.move;
    f.elements.name.value = "n";
    f.elements.pass.value = "pass";
    let data = null;
    f.addEventListener("submit", (e) => { e.preventDefault(); data = [...new FormData(f)]; });
    window.s(3, 12);
    return data;
  });
  assert.deepEqual(sent.slice(0, 1), [["mode", "game"]]);
  assert.deepEqual(Object.fromEntries(sent), { mode: "game", log: "1", name: "n", pass: "pass", command: "0",
    x: "3", y: "12", coment: "" });
});
