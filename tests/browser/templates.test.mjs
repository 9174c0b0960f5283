// Checks the site's templates: EUC-JP text in lines the program scans whole,
// every template rendered by the real game.cgi with no placeholder left over,
// and forms (parsed by chromium) that send the fields their handlers read,
// "mode" first.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { chromium } from "playwright-core";
import os from "node:os";
import { CHROMIUM_ARGS, chromiumPath, freePort, playEveryPage, repo, startServer, stopServer } from "./site.mjs";

const site = path.join(repo, "site");

const PAGES = fs.readdirSync(site).filter((n) => n.endsWith(".html")).sort();
// game.cgi's templates and history.cgi's.
const TEMPLATES = PAGES.filter((n) => /^[oh]_/.test(n));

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
const served = { dir: fs.mkdtempSync(path.join(os.tmpdir(), "game-templates-")) };

before(async () => {
  browser = await chromium.launch({ executablePath: chromiumPath(), args: CHROMIUM_ARGS });
  page = await browser.newPage();
  const port = await freePort();
  served.base = `http://127.0.0.1:${port}`;
  served.htdocs = path.join(served.dir, "htdocs");
  served.server = await startServer(port, served.dir, ["--tz", "Etc/UTC"]);
});

after(async () => {
  if (browser) await browser.close();
  await stopServer(served.server);
  fs.rmSync(served.dir, { recursive: true, force: true });
});

test("every template is EUC-JP in lines the program scans whole", () => {
  for (const name of PAGES) {
    const decoded = text(name);
    assert.match(decoded, /<meta http-equiv="Content-Type" content="text\/html; charset=EUC-JP">/, name);
    assert.match(decoded, /<meta name="viewport"/, name);
    for (const line of read(name).toString("latin1").split("\n")) {
      assert.ok(line.length + 1 <= 1023, `${name}: a line longer than one scanned chunk`);
    }
  }
});

// The program prints a name its page does not fill back in its braces.
test("every template renders through game.cgi or history.cgi with no placeholder left", async () => {
  const { base, htdocs } = served;
  const seen = {};
  for (const [type, { bytes, template }] of Object.entries(await playEveryPage(base, htdocs))) {
    assert.ok(template, `${type}: the template is named`);
    const left = new TextDecoder("euc-jp").decode(bytes).match(/\{[a-z_]+\}/g);
    assert.equal(left, null, `${template} (${type}) left ${left}`);
    seen[template] = true;
  }
  assert.deepEqual(Object.keys(seen).sort(), TEMPLATES, "every template was rendered");
  for (const name of PAGES.filter((n) => !TEMPLATES.includes(n))) assert.equal(text(name).match(/\{[a-z_]+\}/g), null, name);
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
