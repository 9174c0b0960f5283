// Helpers shared by the game's pages: a board that keyboards, screen readers
// and fingers can use, byte counters that count as the game does, the live
// game page with the player's own turn countdown, and times in the server's
// zone. The password is never kept anywhere: the browser's own password
// manager fills the forms. Every page also works without this script.
//
// The templates are the site owner's: each feature below starts on its own,
// finds its elements and steps aside when they are missing, so that an edited
// template loses that feature and nothing else.
(function () {
  "use strict";
  var store = (function () { try { return window.localStorage; } catch (e) { return null; } })();
  function remember(key, value) { try { if (store) store.setItem(key, value); } catch (e) { /* full or off */ } }
  function recall(key) { try { return store ? store.getItem(key) : null; } catch (e) { return null; } }
  function byId(id) { return document.getElementById(id); }
  function setText(el, text) { if (el && el.textContent !== text) el.textContent = text; }

  // ==== Readers of game.cgi's output ====
  // All that this script knows of a game it reads here, from the markup the
  // program prints; nothing else depends on that markup.

  // print_board (page/board_table.cpp): a table whose first row holds the
  // column numbers and every further row a row number and 15 cells
  // <img src="gifs/%02d.gif">, gifs/-1.gif a start cell, gifs/-2.gif a crater;
  // a cell that somebody may claim carries OnClick="s(x,y)" and hover images.
  // Returns grid[x][y], counted from 1; each image keeps its code in data-code.
  function readBoard(board) {
    var grid = [], rows = board ? board.getElementsByTagName("tr") : [];
    for (var r = 1; r < rows.length; r++) {
      var imgs = rows[r].getElementsByTagName("img");
      for (var c = 0; c < imgs.length; c++) {
        var img = imgs[c];
        (grid[c + 1] = grid[c + 1] || [])[r] = img;
        if (!img.hasAttribute("data-code")) img.setAttribute("data-code", imageCode(img.getAttribute("src")));
        img.setAttribute("data-x", c + 1);
        img.setAttribute("data-y", r);
      }
    }
    return grid;
  }
  function imageCode(src) {
    var m = /gifs\/(-?\d+|c\d?)\.gif$/.exec(src || "");
    return m ? m[1] : "";
  }
  function claimable(img) { return img.hasAttribute("onclick"); }
  function ownedCode(code) { return /^\d\d$/.test(code) && code !== "00"; }

  // print_ranking (page/ranking.cpp): a header row, then one row per player,
  // highest score first: place, <image src="gifs/%02u.gif">, name, score,
  // mines left, mines in the ground, comment. The icon says nothing that the
  // name beside it does not, so it gets an empty text.
  function readStandings(ranking) {
    var list = [], rows = ranking ? ranking.getElementsByTagName("tr") : [];
    for (var i = 0; i < rows.length; i++) {
      var cells = rows[i].getElementsByTagName("td"), img = rows[i].getElementsByTagName("img")[0];
      if (!img || cells.length < 4) continue;
      img.alt = "";
      list.push({ place: +cells[0].textContent, icon: imageCode(img.getAttribute("src")),
        name: cells[2].textContent, score: +cells[3].textContent, stored: null });
    }
    return list;
  }
  // The same rows as the program wrote them, before the browser read them: a
  // name keeps its character references as stored ("&#65;lice" stays apart
  // from "Alice", which the page shows alike).
  var RANKING_ROW = /<tr align="center" valign="middle"><td><font size="-1">\d+<\/font><\/td><td><image src="gifs\/\d+\.gif"[^>]*><\/td><td><font size="-1">([^\n]*?)<\/font><\/td>/g;
  function readStoredNames(html) {
    var names = [], m;
    RANKING_ROW.lastIndex = 0;
    while ((m = RANKING_ROW.exec(html || ""))) names.push(m[1]);
    return names;
  }
  // The text of the ranking as printed, where the page carries it: the
  // template's <script type="text/plain" id="ranking-source">{user_gazou}</script>,
  // whose content the browser leaves raw.
  function rankingSource(doc) {
    var raw = doc.getElementById("ranking-source");
    return raw ? raw.textContent : null;
  }

  // view_page's message (game/view_schedule.cpp with page/messages.h):
  // empty while a game runs, "\u30b2\u30fc\u30e0\u306f\u7d42\u4e86\u3057\u307e\u3057\u305f\u3002<p>\u6b21\u306e\u958b\u59cb\u6642\u523b\u306f %s \u3067\u3059\u3002"
  // after one, "\u30b2\u30fc\u30e0\u958b\u59cb\u6642\u523b\u306f %s \u3067\u3059\u3002" before one.
  function readSchedule(message) {
    var at = parseTime(message), finished = /\u7d42\u4e86/.test(message), waiting = !finished && !isNaN(at);
    return { finished: finished, waiting: waiting, closed: finished || waiting, nextStart: finished || waiting ? at : NaN };
  }

  // ==== Bytes as the game counts them: the form's text in EUC-JP ====
  // The browser's encoder knows JIS X 0208 and the half-width katakana; it
  // sends every other character as a reference "&#NNNN;". The JIS X 0208
  // repertoire is read from the browser's own decoder once.
  var jis = null;
  function jisRepertoire() {
    if (jis) return jis;
    jis = {};
    try {
      var pairs = new Uint8Array(94 * 94 * 2), k = 0;
      for (var a = 0xA1; a <= 0xFE; a++) for (var b = 0xA1; b <= 0xFE; b++) { pairs[k++] = a; pairs[k++] = b; }
      var text = new TextDecoder("euc-jp").decode(pairs);
      for (var i = 0; i < text.length; i++) jis[text.charCodeAt(i)] = true;
      delete jis[0xFFFD];
    } catch (e) { jis = null; }
    return jis;
  }
  // Typed text as the game stores it, read back as the page shows stored
  // text: yen sign and overline are the ASCII bytes, the minus sign the
  // full-width hyphen-minus, and a character EUC-JP lacks its reference.
  function storedText(text) {
    var set = jisRepertoire(), out = "";
    for (var i = 0; i < text.length; i++) {
      var c = text.codePointAt(i);
      if (c > 0xFFFF) i++;
      if (c === 0xA5) out += "\\";
      else if (c === 0x203E) out += "~";
      else if (c === 0x2212) out += "\uFF0D";
      else if (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F) || (set ? set[c] : c < 0x10000)) out += String.fromCodePoint(c);
      else out += "&#" + c + ";";
    }
    return out;
  }
  function eucBytes(text) {
    var n = 0, set = jisRepertoire();
    for (var i = 0; i < text.length; i++) {
      var c = text.codePointAt(i);
      if (c > 0xFFFF) i++;
      if (c < 0x80 || c === 0xA5 || c === 0x203E) n += 1;
      else if ((c >= 0xFF61 && c <= 0xFF9F) || c === 0x2212 || (set ? set[c] : c < 0x10000)) n += 2;
      else n += String(c).length + 3;
    }
    return n;
  }
  window.eucBytes = eucBytes;

  // ==== Times in the server's zone (zone.js, written when the site is laid out) ====
  var zone = (function () {
    var z = window.GAME_ZONE;
    try { new Intl.DateTimeFormat("en", { timeZone: z }); return typeof z === "string" && z ? z : null; }
    catch (e) { return null; }
  })();
  function wallClock(ms) {  // the server zone's date and time at ms
    var p = {};
    new Intl.DateTimeFormat("en-US", { timeZone: zone, hourCycle: "h23", year: "numeric", month: "numeric",
      day: "numeric", hour: "numeric", minute: "numeric", second: "numeric" })
      .formatToParts(new Date(ms)).forEach(function (x) { p[x.type] = +x.value; });
    return p;
  }
  function zoneTime(y, mo, d, h, mi, s) {  // a date and time in the server's zone, as ms
    if (!zone) return new Date(y, mo - 1, d, h, mi, s).getTime();
    var wall = Date.UTC(y, mo - 1, d, h, mi, s), t = wall;
    for (var i = 0; i < 2; i++) {
      var p = wallClock(t);
      t = wall - (Date.UTC(p.year, p.month - 1, p.day, p.hour, p.minute, p.second) - Math.floor(t / 1000) * 1000);
    }
    return t;
  }
  // The game prints "2001/05/12(Sat) 09:30", some pages with ":SS".
  function parseTime(text) {
    var m = /(\d{4})\/(\d\d)\/(\d\d)\(\w+\) (\d\d):(\d\d)(?::(\d\d))?/.exec(text || "");
    return m ? zoneTime(+m[1], +m[2], +m[3], +m[4], +m[5], +(m[6] || 0)) : NaN;
  }
  function duration(seconds) {
    var d = Math.floor(seconds / 86400), h = Math.floor(seconds / 3600) % 24, m = Math.floor(seconds / 60) % 60;
    return (d ? d + "\u65e5" : "") + (d || h ? h + "\u6642\u9593" : "") + (d || h || m ? m + "\u5206" : "") + seconds % 60 + "\u79d2";
  }

  function gameNumber() {
    var m = /log=(\d+)/.exec(document.body.getAttribute("data-reload") || "");
    var field = document.querySelector("input[name='log']");
    return m ? m[1] : field ? field.value : "";
  }
  function turnKey(name) { return "game" + gameNumber() + ".turn." + name; }
  function moverKey() { return "game" + gameNumber() + ".mover"; }

  // ==== Features of every page ====

  // Spans with data-zone name the server's zone.
  function nameZones() {
    var spans = document.querySelectorAll("[data-zone]");
    for (var i = 0; zone && i < spans.length; i++) setText(spans[i], spans[i].getAttribute("data-zone").replace("%s", zone));
  }

  // Fields with data-bytes (most bytes) and data-min-bytes show what is left
  // and refuse, with the game's own message, what the game would refuse.
  function byteCounters() {
    var fields = document.querySelectorAll("input[data-bytes]");
    for (var i = 0; i < fields.length; i++) counter(fields[i]);
  }
  function counter(input) {
    var most = +input.getAttribute("data-bytes"), least = +input.getAttribute("data-min-bytes") || 0;
    var out = document.createElement("span");
    out.className = "bytes";
    out.id = input.id + "-bytes";
    input.parentNode.insertBefore(out, input.nextSibling);
    describedBy(input, out.id);
    input.removeAttribute("maxlength");
    input.removeAttribute("minlength");
    function check() {
      var n = eucBytes(input.value), problem = "";
      if (n > most) problem = input.getAttribute("data-too-long") || "";
      else if (least && n < least && (n > 0 || input.required)) problem = input.getAttribute("data-too-short") || "";
      input.setCustomValidity(problem);
      var shown = n > 0 ? problem : "";  // an empty field is not yet wrong
      out.textContent = shown || "\u6b8b\u308a" + (most - n) + "\u30d0\u30a4\u30c8";
      out.classList.toggle("over", !!shown);
    }
    input.addEventListener("input", check);
    check();
  }
  function describedBy(input, id) {
    var ids = (input.getAttribute("aria-describedby") || "").split(/\s+/).filter(Boolean);
    if (ids.indexOf(id) < 0) ids.push(id);
    input.setAttribute("aria-describedby", ids.join(" "));
  }

  // The registration form's icon choices: a radio button and its picture.
  function describeIcons() {
    var radios = document.querySelectorAll("input[type='radio'][name='icon']");
    for (var i = 0; i < radios.length; i++) {
      var radio = radios[i], img = radio.nextElementSibling;
      var label = document.createElement("label");
      radio.parentNode.insertBefore(label, radio);
      label.appendChild(radio);
      radio.setAttribute("aria-label", "\u30a2\u30a4\u30b3\u30f3" + radio.value);
      if (!img || img.tagName !== "IMG") continue;
      img.alt = "\u30a2\u30a4\u30b3\u30f3" + radio.value;
      label.appendChild(img);
    }
  }

  // The name typed at registration is the name the game page then offers,
  // as a move keeps it; the password never.
  function keepRegisteredName() {
    var forms = document.querySelectorAll("form");
    for (var i = 0; i < forms.length; i++) {
      var mode = forms[i].querySelector("input[name='mode']");
      if (mode && mode.value === "new_user") keepName(forms[i], forms[i].querySelector("input[name='name']"));
    }
  }
  // The registration form takes the name that the game page's link carries
  // after "#name=" (never sent to the server).
  function nameFromLink() {
    var m = /^#name=(.+)$/.exec(location.hash);
    var forms = document.querySelectorAll("form");
    for (var i = 0; m && i < forms.length; i++) {
      var mode = forms[i].querySelector("input[name='mode']"), name = forms[i].querySelector("input[name='name']");
      if (!mode || mode.value !== "new_user" || !name || name.value) continue;
      try { name.value = decodeURIComponent(m[1]); } catch (e) { continue; }
      name.dispatchEvent(new Event("input", { bubbles: true }));
    }
  }
  function keepName(form, name) {
    if (name) form.addEventListener("submit", function () { if (name.value) remember(moverKey(), name.value); });
  }

  // A page that came back by history keeps the name but (in most browsers)
  // not the password: say so by the empty password field.
  function passwordAgain() {
    var nav = window.performance && performance.getEntriesByType && performance.getEntriesByType("navigation")[0];
    function check() {
      var forms = document.querySelectorAll("form");
      for (var i = 0; i < forms.length; i++) {
        var name = forms[i].querySelector("input[name='name']:not([type='hidden']):not([hidden])");
        var pass = forms[i].querySelector("input[type='password']");
        if (name && pass && name.value && !pass.value) passwordNote(pass);
      }
    }
    window.addEventListener("pageshow", function (e) { if (e.persisted || (nav && nav.type === "back_forward")) check(); });
  }
  function passwordNote(pass) {
    var id = (pass.id || pass.name) + "-again";
    if (byId(id)) return;
    var note = document.createElement("span");
    note.id = id;
    note.className = "again";
    note.textContent = "\u30d1\u30b9\u30ef\u30fc\u30c9\u3092\u3082\u3046\u4e00\u5ea6\u5165\u529b\u3057\u3066\u304f\u3060\u3055\u3044";
    var after = byId(pass.id + "-bytes") || pass;
    after.parentNode.insertBefore(note, after.nextSibling);
    describedBy(pass, id);
    pass.addEventListener("input", function () { note.hidden = !!pass.value; });
  }

  // The back link of an error page goes back to the filled form, as the
  // browser's back button does, when there is a page to go back to.
  function backLinks() {
    var links = document.querySelectorAll("a[data-back]");
    for (var i = 0; i < links.length; i++) {
      links[i].addEventListener("click", function (e) {
        if (history.length > 1) {
          e.preventDefault();
          history.back();
        }
      });
    }
  }

  // Pages that know the game only by their hidden "log" field.
  function fillGameLinks() {
    var log = document.querySelector("input[name='log']");
    var links = document.querySelectorAll("a[data-game-link]");
    for (var i = 0; log && i < links.length; i++) links[i].href = "game.cgi?log=" + encodeURIComponent(log.value);
  }

  // The credit line that the program adds before the end of the body.
  function creditFooter() {
    var footer = document.querySelector("footer.credit");
    while (footer && footer.nextSibling) footer.appendChild(footer.nextSibling);
  }

  // The creation page proposes the present minute in the server's zone.
  function proposeStart() {
    var form = byId("create");
    if (!form) return;
    var f = form.elements, p = zone ? wallClock(Date.now()) : null, now = new Date();
    var parts = p ? { yy: p.year, md: p.month, dd: p.day, hh: p.hour, mm: p.minute }
      : { yy: now.getFullYear(), md: now.getMonth() + 1, dd: now.getDate(), hh: now.getHours(), mm: now.getMinutes() };
    for (var k in parts) if (f[k] && !f[k].value) f[k].value = parts[k];
    if (!zone) setText(byId("zone-note"), "\u30b5\u30fc\u30d0\u30fc\u306e\u6642\u9593\u5e2f\u304c\u5206\u304b\u3089\u306a\u3044\u305f\u3081\u3001\u3053\u306e\u7aef\u672b\u306e\u6642\u523b\u3092\u5165\u308c\u3066\u3044\u307e\u3059\u3002");
  }

  // The ranking scrolls sideways on a narrow screen; then keyboards must reach it.
  function rankingFocus() {
    var r = byId("ranking");
    if (!r) return;
    if (r.scrollWidth > r.clientWidth + 1) {
      r.tabIndex = 0;
      r.setAttribute("role", "region");
      r.setAttribute("aria-label", "\u9806\u4f4d\u306e\u8868 (\u6a2a\u306b\u30b9\u30af\u30ed\u30fc\u30eb\u3067\u304d\u307e\u3059)");
    } else {
      r.removeAttribute("tabindex");
      r.removeAttribute("role");
      r.removeAttribute("aria-label");
    }
  }

  // Every cell says where it is and what it holds.
  function cellLabel(code, owners) {
    if (code === "00") return "\u7a7a\u304d";
    if (code === "-1") return "\u958b\u59cb\u5730\u70b9";
    if (code === "-2") return "\u30af\u30ec\u30fc\u30bf\u30fc";
    return owners[code] ? owners[code] + "\u306e\u9663\u5730" : "\u9663\u5730(\u30a2\u30a4\u30b3\u30f3" + code + ")";
  }
  function labelBoard(grid, standings, closed) {
    var owners = {};
    for (var i = 0; i < standings.length; i++) owners[standings[i].icon] = standings[i].name;
    eachCell(grid, function (img, x, y) {
      if (closed) ["onclick", "onmouseover", "onmouseout"].forEach(img.removeAttribute, img);
      img.setAttribute("data-label", x + "\u5217" + y + "\u884c " + cellLabel(img.getAttribute("data-code"), owners));
      img.alt = img.title = img.getAttribute("data-label") + (claimable(img) ? " (\u9078\u629e\u3067\u304d\u307e\u3059)" : "");
    });
  }
  function eachCell(grid, fn) {
    for (var x = 1; x < grid.length; x++) for (var y = 1; y < grid[x].length; y++) fn(grid[x][y], x, y);
  }

  // ---- Result pages: the board and ranking as they stand, and the countdown ----
  function resultPage() {
    if (document.body.classList.contains("view")) return;
    labelBoard(readBoard(byId("board")), readStandings(byId("ranking")), true);
    rankingFocus();
    resultCountdown();
  }
  // The countdown to the next turn; a claim page also keeps that time for the
  // game page, under the game and the mover's name.
  function resultCountdown() {
    var box = byId("countdown"), kind = document.body.getAttribute("data-turn");
    var left = box ? parseInt(box.getAttribute("data-seconds"), 10) : NaN;
    var next = byId("nexttime");
    var at = left >= 0 && left < 1800 ? Date.now() + left * 1000 : parseTime(next && next.textContent);
    if (kind === "now") at = Date.now();
    var mover = recall(moverKey());
    if (kind && mover && !isNaN(at)) remember(turnKey(mover), String(at));
    var out = byId("countdown-left");
    if (!box || !out || isNaN(at)) return;
    var counted = false;
    (function tick() {
      var rest = Math.max(0, Math.ceil((at - Date.now()) / 1000));
      out.textContent = duration(rest);
      if (rest > 0) {
        counted = true;
        setTimeout(tick, 250);
        return;
      }
      box.textContent = "\u6b21\u306e\u30bf\u30fc\u30f3\u306b\u306a\u308a\u307e\u3057\u305f\u3002\u9663\u5730\u3092\u53d6\u308c\u307e\u3059\u3002";
      var page = document.body.getAttribute("data-reload");
      if (page && counted) setTimeout(function () { location.href = page; }, 2000);
    })();
  }

  // ==== The game page ====
  // The page is drawn from the program's text of its live parts alone: after
  // every refresh that changed anything the board is laid anew from that text,
  // so that a page kept open through an end, a pause and a start behaves as a
  // page loaded fresh in that state.
  var LIVE = ["board", "ranking", "log", "times", "message-box"];

  function GamePage() {
    var source = this.source = {};
    LIVE.forEach(function (id) { var el = byId(id); source[id] = el ? el.innerHTML : null; });
    this.stored = rankingSource(document);
    this.form = document.forms.move || null;
    this.title = document.title;
    this.pointer = "mouse";
    this.grid = [];
    this.standings = [];
    this.schedule = readSchedule("");
    this.active = null;  // the cell the keyboard last stood on, "x,y"
    this.chosenAt = null;  // the chosen claimable cell, "x,y"
    this.dropped = "";  // why a chosen cell was let go
    this.turnAt = NaN;
    this.refreshing = false;  // a refresh is on its way: a send waits for it
    this.held = false;  // a send that waits for the refresh
    this.drawn = false;  // the page has been laid out once
    this.sawClosed = false;  // the page has shown a game that is not running
    this.players = Object.create(null);  // names seen in the ranking while a game ran
    this.restored = false;  // history brought the page back: its choice is checked at the next refresh
  }

  function gamePage() {
    if (!document.body.classList.contains("view")) return;
    var game = new GamePage();
    [game.draw, game.pointers, game.boardKeys, game.moveForm, game.alerts, game.live, game.tick].forEach(function (part) {
      try { part.call(game); } catch (e) { if (window.console) console.error(e); }
    });
    var log = byId("log");
    if (log) log.scrollTop = log.scrollHeight;
  }

  // Reads the program's parts as they stand and lays the page out from them.
  GamePage.prototype.draw = function () {
    var box = byId("message-box"), wasOpen = this.drawn && !this.schedule.closed;
    this.schedule = readSchedule(box ? box.textContent : "");
    if (this.schedule.closed) this.sawClosed = true;
    this.standings = readStandings(byId("ranking"));
    var names = this.stored === null ? null : readStoredNames(this.stored);
    for (var i = 0; names && names.length === this.standings.length && i < names.length; i++) this.standings[i].stored = names[i];
    var board = byId("board");
    this.grid = readBoard(board);
    labelBoard(this.grid, this.standings, this.schedule.closed);
    if (board) board.classList.toggle("closed", this.schedule.closed);
    if (!this.schedule.closed) this.makeGrid(board);
    if (this.form) this.form.hidden = this.schedule.closed;
    this.showFinal();
    nameZones();
    rankingFocus();
    this.update();
    if (wasOpen && this.schedule.finished) this.endInSight();
    this.drawn = true;
  };

  // An open board is one stop of the tab order, walked by the arrow keys
  // (the grid pattern of WAI-ARIA): every cell is focusable from the script,
  // one of them from the keyboard.
  GamePage.prototype.makeGrid = function (board) {
    var table = board && board.querySelector("table");
    if (!table || this.grid.length < 2) return;
    table.setAttribute("role", "grid");
    if (byId("board-title")) table.setAttribute("aria-labelledby", "board-title");
    else table.setAttribute("aria-label", "\u76e4\u9762");
    var rows = table.getElementsByTagName("tr");
    for (var r = 0; r < rows.length; r++) {
      var cells = rows[r].getElementsByTagName("td");
      for (var c = 0; c < cells.length; c++) {
        if (r === 0 && c > 0) cells[c].setAttribute("role", "columnheader");
        else if (r > 0 && c === 0) cells[c].setAttribute("role", "rowheader");
      }
    }
    var first = null;
    eachCell(this.grid, function (img, x, y) {
      img.tabIndex = -1;
      if (claimable(img)) {
        img.setAttribute("role", "button");
        if (!first || y < +first.getAttribute("data-y") || (y === +first.getAttribute("data-y") && x < +first.getAttribute("data-x"))) first = img;
      }
    });
    var stop = this.cellAt(this.active) || this.cellAt(this.chosenAt) || first || this.grid[1][1];
    if (stop) stop.tabIndex = 0;
  };

  GamePage.prototype.cellAt = function (key) {
    var p = key ? key.split(",") : [], col = this.grid[+p[0]];
    return col && col[+p[1]] || null;
  };

  GamePage.prototype.pointers = function () {
    var self = this;
    document.addEventListener("pointerdown", function (e) { self.pointer = e.pointerType; }, true);
    document.addEventListener("keydown", function () { self.pointer = "keyboard"; }, true);
  };

  // Arrow keys move by a cell, Home and End to the row's ends, Ctrl+Home and
  // Ctrl+End to the board's corners, PageUp and PageDown by five rows; Enter
  // and Space take the cell.
  var PAGE_ROWS = 5;
  GamePage.prototype.boardKeys = function () {
    var self = this, board = byId("board");
    if (!board) return;
    board.addEventListener("keydown", function (e) {
      var img = e.target, x = +img.getAttribute("data-x"), y = +img.getAttribute("data-y");
      if (!x || self.schedule.closed) return;
      var last = self.grid.length - 1, to = null;
      switch (e.key) {
        case "ArrowRight": to = [Math.min(last, x + 1), y]; break;
        case "ArrowLeft": to = [Math.max(1, x - 1), y]; break;
        case "ArrowDown": to = [x, Math.min(last, y + 1)]; break;
        case "ArrowUp": to = [x, Math.max(1, y - 1)]; break;
        case "Home": to = e.ctrlKey ? [1, 1] : [1, y]; break;
        case "End": to = e.ctrlKey ? [last, last] : [last, y]; break;
        case "PageDown": to = [x, Math.min(last, y + PAGE_ROWS)]; break;
        case "PageUp": to = [x, Math.max(1, y - PAGE_ROWS)]; break;
        case "Enter": case " ":
          e.preventDefault();
          if (claimable(img)) img.click();
          return;
        default: return;
      }
      e.preventDefault();
      var next = self.cellAt(to.join(","));
      if (next) next.focus();
    });
    board.addEventListener("focusin", function (e) {
      var img = e.target;
      if (!img.hasAttribute("data-x") || self.schedule.closed) return;
      eachCell(self.grid, function (cell) { if (cell !== img && cell.tabIndex === 0) cell.tabIndex = -1; });
      img.tabIndex = 0;
      self.active = img.getAttribute("data-x") + "," + img.getAttribute("data-y");
      if (img.onmouseover) img.onmouseover();
    });
    board.addEventListener("focusout", function (e) { if (e.target.onmouseout) e.target.onmouseout(); });
  };

  GamePage.prototype.field = function (name) {
    return this.form ? this.form.querySelector("[name='" + name + "']") : null;
  };

  GamePage.prototype.moveForm = function () {
    var self = this, f = this.form;
    if (!f) return;
    var name = this.field("name"), x = this.field("x"), y = this.field("y");
    window.chooseCell = function (cx, cy) { return self.choose(cx, cy); };
    if (name && !name.value) name.value = recall(moverKey()) || "";
    keepName(f, name);
    if (name) name.addEventListener("input", function () { self.update(); });
    [x, y].forEach(function (input) {
      if (input) input.addEventListener("input", function () { self.dropped = ""; self.markChosen(); });
    });
    var commands = f.querySelectorAll("input[name='command']");
    for (var i = 0; i < commands.length; i++) commands[i].addEventListener("change", function () { self.update(); });
    // A send during a refresh waits for its board.
    f.addEventListener("submit", function (e) {
      if (!self.refreshing) return;
      e.preventDefault();
      self.held = true;
    });
    this.registerNote = byId("register-again");
    if (!this.registerNote && name && name.parentNode) {
      this.registerNote = document.createElement("p");
      this.registerNote.id = "register-again";
      this.registerNote.className = "register-again";
      this.registerNote.setAttribute("role", "status");
      name.parentNode.parentNode.insertBefore(this.registerNote, name.parentNode.nextSibling);
    }
    this.update();
  };

  // After a refresh, the held send goes out if its cell can still be taken.
  GamePage.prototype.sendHeld = function () {
    var f = this.form;
    if (!this.held || !f) return;
    this.held = false;
    var at = this.formCell(), img = this.cellAt(at);
    if (this.schedule.closed || !img) return;
    if (!claimable(img)) {
      this.dropTaken(at);
      this.markChosen();
      return;
    }
    if (f.requestSubmit) f.requestSubmit(); else f.submit();
  };

  // The cell that the form's x and y name, "x,y", or null.
  GamePage.prototype.formCell = function () {
    var fx = this.field("x"), fy = this.field("y");
    var img = fx && fy ? this.cellAt(fx.value + "," + fy.value) : null;
    return img ? img.getAttribute("data-x") + "," + img.getAttribute("data-y") : null;
  };

  // A touch selects a cell first; a second touch on it, or the send button,
  // sends. A mouse click or the keyboard sends at once.
  GamePage.prototype.choose = function (x, y) {
    var fx = this.field("x"), fy = this.field("y");
    if (this.schedule.closed) return false;
    if (!fx || !fy) return true;
    var again = this.chosenAt === x + "," + y;
    if ((this.pointer === "touch" || this.pointer === "pen") && !again) {
      fx.value = x;
      fy.value = y;
      this.dropped = "";
      this.markChosen();
      return false;
    }
    return true;
  };

  GamePage.prototype.markChosen = function () {
    var fx = this.field("x"), fy = this.field("y"), note = byId("chosen");
    var old = document.querySelectorAll("#board img.chosen");
    for (var i = 0; i < old.length; i++) old[i].classList.remove("chosen");
    var img = fx && fy && !this.schedule.closed ? this.cellAt(fx.value + "," + fy.value) : null;
    this.chosenAt = img && claimable(img) ? img.getAttribute("data-x") + "," + img.getAttribute("data-y") : null;
    if (!img) { setText(note, this.dropped); return; }
    img.classList.add("chosen");
    var text = "\u9078\u3093\u3060\u30de\u30b9: " + img.getAttribute("data-label") + "\u3002";
    if (!claimable(img)) text += "\u3053\u306e\u30de\u30b9\u306f\u53d6\u308c\u307e\u305b\u3093\u3002";
    else if (img.classList.contains("theirs")) text += "\u3053\u306e\u30de\u30b9\u306f\u3042\u306a\u305f\u306b\u306f\u9078\u3079\u307e\u305b\u3093\u3002";
    else text += "\u3082\u3046\u4e00\u5ea6\u30bf\u30c3\u30d7\u3059\u308b\u304b\u300c\u9001\u4fe1\u300d\u3067\u9001\u308a\u307e\u3059\u3002";
    setText(note, text);
  };

  // A chosen cell that the refresh shows no longer claimable is let go.
  GamePage.prototype.dropTaken = function (before) {
    var img = this.cellAt(before), fx = this.field("x"), fy = this.field("y");
    if (!before || !img || claimable(img) || this.schedule.closed || !fx || !fy) return;
    var p = before.split(",");
    fx.value = fy.value = "";
    this.dropped = p[0] + "\u5217" + p[1] + "\u884c\u306e\u30de\u30b9\u306f" + (ownedCode(img.getAttribute("data-code")) ?
      "\u307b\u304b\u306e\u4eba\u306b\u53d6\u3089\u308c\u307e\u3057\u305f\u3002" : "\u9078\u3079\u306a\u304f\u306a\u308a\u307e\u3057\u305f\u3002") + "\u5225\u306e\u30de\u30b9\u3092\u9078\u3093\u3067\u304f\u3060\u3055\u3044\u3002";
  };

  // The named player's standing, found by the name as the game stores it.
  GamePage.prototype.player = function () {
    var name = this.field("name"), typed = name ? storedText(name.value) : "";
    for (var i = 0; typed && i < this.standings.length; i++) if (this.standings[i].stored === typed) return this.standings[i];
    return null;
  };

  // Marks the cells that the named player may take (by the board's rules:
  // start cells, free cells next to an own cell, or, owning nothing, next to
  // anybody's cell; a mine only next to an own cell, never on a start cell).
  GamePage.prototype.markChoices = function () {
    var me = this.schedule.closed ? null : this.player(), grid = this.grid;
    var command = this.form && this.form.querySelector("input[name='command']:checked");
    var mine = !!command && command.value === "1";
    eachCell(grid, function (img, x, y) {
      var code = img.getAttribute("data-code"), ok = false;
      img.classList.remove("yours", "theirs");
      if (!me || !claimable(img)) return;
      if (code === "-1") ok = !mine;
      else if (!ownedCode(code)) {
        for (var i = x - 1; i <= x + 1 && !ok; i++) {
          for (var j = y - 1; j <= y + 1 && !ok; j++) {
            var c = grid[i] && grid[i][j] && grid[i][j].getAttribute("data-code");
            ok = c === me.icon || (!mine && me.score === 0 && ownedCode(c));
          }
        }
      }
      img.classList.add(ok ? "yours" : "theirs");
      img.alt = img.title = img.getAttribute("data-label") + (ok ? " (\u3042\u306a\u305f\u304c\u9078\u3079\u307e\u3059)" : " (\u307b\u304b\u306e\u4eba\u3060\u3051\u304c\u9078\u3079\u307e\u3059)");
    });
  };

  GamePage.prototype.update = function () {
    this.markChoices();
    this.markChosen();
    this.registerAgain();
    this.tick();
  };

  // A name that played here before a new game began, or any name once the
  // page has seen a game end or wait, is not on the new game's roster: the
  // note says so and links to the registration form with the name.
  GamePage.prototype.registerAgain = function () {
    var note = this.registerNote, name = this.field("name"), me = this.player();
    var typed = name ? name.value : "";
    if (me && !this.schedule.closed) this.players[typed] = true;
    if (!note) return;
    var show = !!typed && !this.schedule.closed && !me && (this.sawClosed || this.players[typed] === true);
    note.hidden = !show;
    if (!show) { if (note.textContent) note.textContent = ""; return; }
    var nav = document.querySelector("a[href*='mode=user_s']");
    var href = (nav ? nav.getAttribute("href") : "game.cgi?mode=user_s&log=" + encodeURIComponent(gameNumber())).split("#")[0] +
      "#name=" + encodeURIComponent(typed);
    var link = note.querySelector("a");
    if (link && link.getAttribute("href") === href) return;
    note.textContent = "\u65b0\u3057\u3044\u30b2\u30fc\u30e0\u304c\u59cb\u307e\u308a\u3001\u53c2\u52a0\u8005\u306e\u767b\u9332\u306f\u6d88\u3048\u307e\u3057\u305f\u3002\u53c2\u52a0\u3059\u308b\u306b\u306f";
    link = document.createElement("a");
    link.href = href;
    link.textContent = "\u53c2\u52a0\u767b\u9332";
    note.appendChild(link);
    note.appendChild(document.createTextNode("\u3092\u3057\u76f4\u3057\u3066\u304f\u3060\u3055\u3044\u3002"));
  };

  // A game that ends while the page is open brings its result into view
  // once; the message box alone announces it.
  GamePage.prototype.endInSight = function () {
    var final = byId("final") || byId("message-box");
    if (!final || final.hidden || !final.getBoundingClientRect) return;
    var r = final.getBoundingClientRect();
    if (r.top < 0 || r.bottom > window.innerHeight) final.scrollIntoView({ block: "start" });
  };

  // A game that is not running shows its result, or the wait for its start.
  GamePage.prototype.showFinal = function () {
    var final = byId("final"), closed = this.schedule.closed;
    if (!final) return;
    final.hidden = !closed;
    var best = this.standings.filter(function (p) { return p.place === 1; })
      .map(function (p) { return p.name + " (" + p.score + "\u30de\u30b9)"; });
    setText(byId("final-result"), !closed || !this.schedule.finished ? "" :
      best.length ? "\u512a\u52dd: " + best.join("\u3001") : "\u53c2\u52a0\u8005\u306f\u3044\u307e\u305b\u3093\u3067\u3057\u305f\u3002");
  };

  // Fetches the game page at its refresh period, and at once when the tab is
  // shown again, and puts its board, ranking, log, times and message in place.
  // The form, the focus, typed text, the chosen cell and the scroll stay.
  GamePage.prototype.live = function () {
    var self = this, seconds = parseInt(document.body.getAttribute("data-refresh"), 10);
    var address = document.body.getAttribute("data-reload");
    if (!(seconds > 0) || !address || !window.fetch || !window.DOMParser || !window.TextDecoder) return;
    var timer = null, busy = false, again = false, nav = window.performance && performance.getEntriesByType &&
      performance.getEntriesByType("navigation")[0];
    function later() {
      clearTimeout(timer);
      timer = setTimeout(function () { if (document.hidden) later(); else self.now(); }, seconds * 1000);
    }
    function done() {
      busy = self.refreshing = false;
      later();
      self.sendHeld();
      if (again) self.now();
    }
    // A refresh asked for while one is on its way follows it: the answer on
    // its way may predate what the later ask is for.
    this.now = function () {
      again = busy;
      if (busy) return;
      busy = self.refreshing = true;
      clearTimeout(timer);
      self.fetch(address, done);
    };
    document.addEventListener("visibilitychange", function () { if (!document.hidden) self.now(); });
    // A page that history brings back (from the back/forward cache, or
    // loaded again with its fields as they were) is as old as its first
    // load: it refreshes at once and its choice is checked against that.
    window.addEventListener("pageshow", function (e) {
      if (!e.persisted && !(nav && nav.type === "back_forward")) return;
      nav = null;
      self.held = false;
      self.restored = true;
      self.now();
    });
    window.addEventListener("resize", rankingFocus);
    // Without the ranking's raw text the page learns the stored names from
    // its first fetch.
    if (this.stored === null) this.now();
    else later();
  };

  GamePage.prototype.fetch = function (address, done) {
    var self = this;
    fetch(address, { cache: "no-store", credentials: "same-origin" })
      .then(function (r) { return r.ok ? r.arrayBuffer() : Promise.reject(r.status); })
      .then(function (bytes) {
        var html = new TextDecoder("euc-jp").decode(bytes);
        self.replace(new DOMParser().parseFromString(html, "text/html"), html);
      })
      .catch(function (e) { if (typeof e !== "number" && !(e instanceof TypeError) && window.console) console.error(e); })
      .then(done);
  };

  GamePage.prototype.replace = function (doc, html) {
    var source = this.source, changed = false;
    var stored = rankingSource(doc);
    if (stored === null) stored = html;
    if (stored !== this.stored) changed = true;
    this.stored = stored;
    LIVE.forEach(function (id) {
      var fresh = doc.getElementById(id);
      if (fresh && byId(id) && fresh.innerHTML !== source[id]) { source[id] = fresh.innerHTML; changed = true; }
    });
    var restored = this.restored;
    this.restored = false;
    if (!changed) {
      if (restored) {
        this.dropTaken(this.formCell());
        this.update();
      }
      return;
    }
    var focused = document.activeElement, board = byId("board");
    var at = board && focused && board.contains(focused) && focused.hasAttribute("data-x") ?
      focused.getAttribute("data-x") + "," + focused.getAttribute("data-y") : null;
    var log = byId("log"), bottom = log && log.scrollTop + log.clientHeight >= log.scrollHeight - 4, top = log && log.scrollTop;
    var named = this.cellAt(this.formCell()), before = named && (restored || claimable(named)) ? this.formCell() : null;
    LIVE.forEach(function (id) { var el = byId(id); if (el && source[id] !== null) el.innerHTML = source[id]; });
    if (log) log.scrollTop = bottom ? log.scrollHeight : top;
    this.grid = readBoard(board);
    this.dropTaken(before);
    this.draw();
    var again = at && !this.schedule.closed ? this.cellAt(at) : null;
    if (again) again.focus({ preventScroll: true });
  };

  // The named player's own countdown to the next turn, kept by the result
  // pages; at zero the title changes, with a sound and a notification if chosen.
  GamePage.prototype.tick = function () {
    var self = this, box = byId("turn"), me = this.schedule.closed ? null : this.player();
    var at = me ? parseInt(recall(turnKey(this.field("name").value)), 10) : NaN;
    clearTimeout(this.ticker);
    var nextStart = this.schedule.nextStart;
    if (!isNaN(nextStart)) {
      var wait = Math.max(0, Math.ceil((nextStart - Date.now()) / 1000));
      setText(byId("next-start"), (this.schedule.finished ? "\u6b21\u306e\u30b2\u30fc\u30e0\u306e\u958b\u59cb\u307e\u3067" : "\u30b2\u30fc\u30e0\u306e\u958b\u59cb\u307e\u3067") + " \u3042\u3068 " + duration(wait));
      if (wait === 0 && this.now) { this.schedule.nextStart = NaN; this.now(); }
    }
    if (isNaN(at)) {
      if (box) box.hidden = true;
      document.title = this.title;
      this.turnAt = NaN;
    } else {
      var rest = Math.max(0, Math.ceil((at - Date.now()) / 1000));
      if (box) {
        box.hidden = false;
        box.classList.toggle("now", rest === 0);
        setText(box, rest > 0 ? me.name + "\u3055\u3093\u306e\u6b21\u306e\u30bf\u30fc\u30f3\u307e\u3067 \u3042\u3068 " + duration(rest) : me.name + "\u3055\u3093\u3001\u3042\u306a\u305f\u306e\u756a\u3067\u3059\u3002");
      }
      document.title = rest > 0 ? this.title : "\u3010\u3042\u306a\u305f\u306e\u756a\u3067\u3059\u3011" + this.title;
      if (rest === 0 && this.turnAt === at && this.waiting) {
        if (this.now) this.now();  // the board as it stands when the turn comes
        this.alarm();
      }
      this.waiting = rest > 0;
      this.turnAt = at;
    }
    this.ticker = setTimeout(function () { self.tick(); }, 1000 - Date.now() % 1000 + 20);
  };

  GamePage.prototype.alerts = function () {
    var self = this, box = byId("alerts"), button = byId("notify"), sound = byId("sound");
    if (!box) return;
    box.hidden = false;
    if (sound) {
      sound.checked = recall("game.sound") === "1";
      sound.addEventListener("change", function () {
        remember("game.sound", sound.checked ? "1" : "0");
        if (sound.checked) self.beep();
      });
    }
    if (!button) return;
    function show() {
      var p = window.Notification ? Notification.permission : "unsupported";
      button.hidden = p !== "default";
      setText(byId("notify-state"), p === "granted" ? "\u901a\u77e5: \u30aa\u30f3" : p === "denied" ? "\u901a\u77e5\u306f\u30d6\u30e9\u30a6\u30b6\u306e\u8a2d\u5b9a\u3067\u6b62\u3081\u3089\u308c\u3066\u3044\u307e\u3059" : "");
    }
    // Asked only when the player presses the button, never on load.
    button.addEventListener("click", function () {
      var asked = Notification.requestPermission(show);
      if (asked && asked.then) asked.then(show);
    });
    show();
  };

  GamePage.prototype.beep = function () {
    try {
      var Ctx = window.AudioContext || window.webkitAudioContext;
      var audio = this.audio = this.audio || new Ctx(), osc = audio.createOscillator(), gain = audio.createGain();
      osc.frequency.value = 880;
      gain.gain.setValueAtTime(0.15, audio.currentTime);
      gain.gain.exponentialRampToValueAtTime(0.001, audio.currentTime + 0.4);
      osc.connect(gain).connect(audio.destination);
      osc.start();
      osc.stop(audio.currentTime + 0.4);
    } catch (e) { /* no sound here */ }
  };

  GamePage.prototype.alarm = function () {
    var sound = byId("sound");
    document.documentElement.setAttribute("data-your-turn", "1");
    if (sound && sound.checked) this.beep();
    if (window.Notification && Notification.permission === "granted") {
      try { new Notification("\u3042\u306a\u305f\u306e\u756a\u3067\u3059", { body: this.title, tag: "game" + gameNumber() }); } catch (e) { /* pages cannot notify here */ }
    }
  };

  // Each feature on its own: one that fails leaves the others running.
  var FEATURES = [creditFooter, nameZones, byteCounters, describeIcons, nameFromLink, keepRegisteredName, passwordAgain, backLinks,
    fillGameLinks, proposeStart, resultPage, gamePage];
  document.addEventListener("DOMContentLoaded", function () {
    FEATURES.forEach(function (start) {
      try { start(); } catch (e) { if (window.console) console.error(e); }
    });
  });
})();
