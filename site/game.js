// Helpers shared by the game's pages: a board that keyboards, screen readers
// and fingers can use, byte counters that count as the game does, the live
// game page with the player's own turn countdown, and times in the server's
// zone. The password is never kept anywhere: the browser's own password
// manager fills the forms. Every page also works without this script.
(function () {
  "use strict";
  var store = (function () { try { return window.localStorage; } catch (e) { return null; } })();
  function remember(key, value) { try { if (store) store.setItem(key, value); } catch (e) { /* full or off */ } }
  function recall(key) { try { return store ? store.getItem(key) : null; } catch (e) { return null; } }
  function byId(id) { return document.getElementById(id); }

  // ---- Bytes as the game counts them: the form's text in EUC-JP. ----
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
      jis[0x2212] = true;  // the encoder writes the minus sign as the full-width hyphen-minus
    } catch (e) { jis = null; }
    return jis;
  }
  function eucBytes(text) {
    var n = 0, set = jisRepertoire();
    for (var i = 0; i < text.length; i++) {
      var c = text.codePointAt(i);
      if (c > 0xFFFF) i++;
      if (c < 0x80 || c === 0xA5 || c === 0x203E) n += 1;
      else if ((c >= 0xFF61 && c <= 0xFF9F) || (set ? set[c] : c < 0x10000)) n += 2;
      else n += String(c).length + 3;
    }
    return n;
  }
  window.eucBytes = eucBytes;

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
    input.setAttribute("aria-describedby", out.id);
    input.removeAttribute("maxlength");
    input.removeAttribute("minlength");
    function check() {
      var n = eucBytes(input.value), problem = "";
      if (n > most) problem = input.getAttribute("data-too-long");
      else if (least && n < least && (n > 0 || input.required)) problem = input.getAttribute("data-too-short");
      input.setCustomValidity(problem);
      var shown = n > 0 ? problem : "";  // an empty field is not yet wrong
      out.textContent = shown || "残り" + (most - n) + "バイト";
      out.classList.toggle("over", !!shown);
    }
    input.addEventListener("input", check);
    check();
  }

  // ---- Times in the server's zone (zone.js, written when the site is laid out). ----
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
  function nameZones(root) {
    var spans = (root || document).querySelectorAll("[data-zone]");
    for (var i = 0; zone && i < spans.length; i++) spans[i].textContent = spans[i].getAttribute("data-zone").replace("%s", zone);
  }

  function duration(seconds) {
    var d = Math.floor(seconds / 86400), h = Math.floor(seconds / 3600) % 24, m = Math.floor(seconds / 60) % 60;
    return (d ? d + "日" : "") + (d || h ? h + "時間" : "") + (d || h || m ? m + "分" : "") + seconds % 60 + "秒";
  }

  // ---- The board ----
  function cellName(src) {
    var m = /gifs\/(-?\d+|c\d?)\.gif$/.exec(src || "");
    return m ? m[1] : "";
  }
  // The standings, read from the ranking table: name, icon, score, place.
  function standings() {
    var list = [], ranking = byId("ranking");
    var rows = ranking ? ranking.getElementsByTagName("tr") : [];
    for (var i = 0; i < rows.length; i++) {
      var cells = rows[i].getElementsByTagName("td"), img = rows[i].getElementsByTagName("img")[0];
      if (!img || cells.length < 4) continue;
      var who = { place: +cells[0].textContent, icon: cellName(img.getAttribute("src")),
        name: cells[2].textContent, score: +cells[3].textContent };
      img.alt = who.name;
      list.push(who);
    }
    return list;
  }
  function cellLabel(code, owners) {
    if (code === "00") return "空き";
    if (code === "-1") return "開始地点";
    if (code === "-2") return "クレーター";
    return owners[code] ? owners[code] + "の陣地" : "陣地(アイコン" + code + ")";
  }
  function makeClickable(img) {
    img.tabIndex = 0;
    img.setAttribute("role", "button");
    img.addEventListener("keydown", function (e) {
      if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        img.click();
      }
    });
    img.addEventListener("focus", function () { if (img.onmouseover) img.onmouseover(); });
    img.addEventListener("blur", function () { if (img.onmouseout) img.onmouseout(); });
  }
  // The board as a grid of images, grid[x][y] counted from 1, each with its code.
  function boardCells() {
    var grid = [], board = byId("board");
    var rows = board ? board.getElementsByTagName("tr") : [];
    for (var r = 1; r < rows.length; r++) {
      var imgs = rows[r].getElementsByTagName("img");
      for (var c = 0; c < imgs.length; c++) {
        (grid[c + 1] = grid[c + 1] || [])[r] = imgs[c];
        imgs[c].setAttribute("data-code", imgs[c].getAttribute("data-code") || cellName(imgs[c].getAttribute("src")));
      }
    }
    return grid;
  }
  function describeBoard(closed) {
    var owners = {}, list = standings();
    for (var i = 0; i < list.length; i++) owners[list[i].icon] = list[i].name;
    var grid = boardCells();
    for (var x = 1; x < grid.length; x++) {
      for (var y = 1; y < grid[x].length; y++) {
        var img = grid[x][y];
        if (closed) ["onclick", "onmouseover", "onmouseout"].forEach(img.removeAttribute, img);
        var clickable = img.hasAttribute("onclick");
        img.setAttribute("data-label", x + "列" + y + "行 " + cellLabel(img.getAttribute("data-code"), owners));
        img.alt = img.title = img.getAttribute("data-label") + (clickable ? " (選択できます)" : "");
        if (clickable && !img.hasAttribute("tabindex")) makeClickable(img);
      }
    }
    return grid;
  }

  // The registration form's icon choices: a radio button and its picture.
  function describeIcons() {
    var radios = document.querySelectorAll("input[type='radio'][name='icon']");
    for (var i = 0; i < radios.length; i++) {
      var radio = radios[i], img = radio.nextElementSibling;
      var label = document.createElement("label");
      radio.parentNode.insertBefore(label, radio);
      label.appendChild(radio);
      radio.setAttribute("aria-label", "アイコン" + radio.value);
      if (!img || img.tagName !== "IMG") continue;
      img.alt = "アイコン" + radio.value;
      label.appendChild(img);
    }
  }

  // The ranking scrolls sideways on a narrow screen; then keyboards must reach it.
  function rankingFocus() {
    var r = byId("ranking");
    if (!r) return;
    if (r.scrollWidth > r.clientWidth + 1) {
      r.tabIndex = 0;
      r.setAttribute("role", "region");
      r.setAttribute("aria-label", "順位の表 (横にスクロールできます)");
    } else {
      r.removeAttribute("tabindex");
      r.removeAttribute("role");
      r.removeAttribute("aria-label");
    }
  }

  function gameNumber() {
    var m = /log=(\d+)/.exec(document.body.getAttribute("data-reload") || "");
    var field = document.querySelector("input[name='log']");
    return m ? m[1] : field ? field.value : "";
  }
  function turnKey(name) { return "game" + gameNumber() + ".turn." + name; }
  function moverKey() { return "game" + gameNumber() + ".mover"; }

  // ---- Result pages ----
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
    if (!box || isNaN(at)) return;
    var out = byId("countdown-left"), counted = false;
    (function tick() {
      var rest = Math.max(0, Math.ceil((at - Date.now()) / 1000));
      out.textContent = duration(rest);
      if (rest > 0) {
        counted = true;
        setTimeout(tick, 250);
        return;
      }
      box.textContent = "次のターンになりました。陣地を取れます。";
      var page = document.body.getAttribute("data-reload");
      if (page && counted) setTimeout(function () { location.href = page; }, 2000);
    })();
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
    for (var i = 0; log && i < links.length; i++) {
      links[i].href = "game.cgi?log=" + encodeURIComponent(log.value);
    }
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
    for (var k in parts) if (!f[k].value) f[k].value = parts[k];
    if (!zone) byId("zone-note").textContent = "サーバーの時間帯が分からないため、この端末の時刻を入れています。";
  }

  // ---- The game page ----
  var game = null;
  // The parts of the game page that the program fills anew on every view.
  var LIVE = ["board", "ranking", "log", "times", "message-box"];

  function GamePage() {
    var source = this.source = {};
    LIVE.forEach(function (id) { source[id] = byId(id).innerHTML; });
    this.form = document.forms.move;
    this.title = document.title;
    this.pointer = "mouse";
    this.closed = false;
    this.grid = [];
    this.turnAt = NaN;
    this.wasWaiting = false;
  }

  GamePage.prototype.start = function () {
    var self = this, f = this.form;
    document.addEventListener("pointerdown", function (e) { self.pointer = e.pointerType; }, true);
    document.addEventListener("keydown", function () { self.pointer = "keyboard"; }, true);
    window.chooseCell = function (x, y) { return self.choose(x, y); };
    if (!f.elements.name.value) f.elements.name.value = recall(moverKey()) || "";
    f.addEventListener("submit", function () { remember(moverKey(), f.elements.name.value); });
    f.elements.name.addEventListener("input", function () { self.update(); });
    f.elements.x.addEventListener("input", function () { self.markChosen(); });
    f.elements.y.addEventListener("input", function () { self.markChosen(); });
    for (var i = 0; i < f.elements.command.length; i++) f.elements.command[i].addEventListener("change", function () { self.update(); });
    this.alerts();
    this.refreshed();
    this.tick();
    this.live();
  };

  // A touch selects a cell first; a second touch on it, or the send button,
  // sends. A mouse click or the keyboard sends at once.
  GamePage.prototype.choose = function (x, y) {
    if (this.closed) return false;
    var f = this.form.elements, again = +f.x.value === x && +f.y.value === y && this.chosen;
    if ((this.pointer === "touch" || this.pointer === "pen") && !again) {
      f.x.value = x;
      f.y.value = y;
      this.markChosen();
      return false;
    }
    return true;
  };

  GamePage.prototype.markChosen = function () {
    var f = this.form.elements, x = +f.x.value, y = +f.y.value;
    var old = document.querySelector("#board img.chosen");
    if (old) old.classList.remove("chosen");
    var img = this.grid[x] && this.grid[x][y], note = byId("chosen");
    this.chosen = !!img;
    if (!img) { note.textContent = ""; return; }
    img.classList.add("chosen");
    var warn = img.classList.contains("theirs") ? " このマスはあなたには選べません。" : "";
    note.textContent = "選んだマス: " + img.getAttribute("data-label") + "。" + warn +
      "もう一度タップするか「送信」で送ります。";
  };

  GamePage.prototype.player = function () {
    var name = this.form.elements.name.value, list = standings();
    for (var i = 0; name && i < list.length; i++) if (list[i].name === name) return list[i];
    return null;
  };

  // Marks the cells that the named player may take (by the board's rules:
  // start cells, free cells next to an own cell, or, owning nothing, next to
  // anybody's cell; a mine only next to an own cell, never on a start cell).
  GamePage.prototype.markChoices = function () {
    var me = this.closed ? null : this.player(), grid = this.grid;
    var mine = this.form.elements.command.value === "1";
    function owned(code) { return /^\d\d$/.test(code) && code !== "00"; }
    for (var x = 1; x < grid.length; x++) {
      for (var y = 1; y < grid[x].length; y++) {
        var img = grid[x][y], code = img.getAttribute("data-code"), ok = false;
        img.classList.remove("yours", "theirs");
        if (!me || !img.hasAttribute("onclick")) continue;
        if (code === "-1") ok = !mine;
        else if (!owned(code)) {
          for (var i = x - 1; i <= x + 1 && !ok; i++) {
            for (var j = y - 1; j <= y + 1 && !ok; j++) {
              var c = grid[i] && grid[i][j] && grid[i][j].getAttribute("data-code");
              ok = c === me.icon || (!mine && me.score === 0 && owned(c));
            }
          }
        }
        img.classList.add(ok ? "yours" : "theirs");
        img.alt = img.title = img.getAttribute("data-label") + (ok ? " (あなたが選べます)" : " (ほかの人だけが選べます)");
      }
    }
  };

  GamePage.prototype.update = function () {
    this.markChoices();
    this.markChosen();
    this.tick();
  };

  // What the page shows of the game's state: running, finished with its
  // result, or waiting for a start; a game that is not running closes the form.
  GamePage.prototype.refreshed = function () {
    var message = byId("message-box").textContent, end = parseTime(message);
    var finished = /終了/.test(message), waiting = !finished && !isNaN(end);
    this.closed = finished || waiting;
    this.nextStart = this.closed ? end : NaN;
    this.grid = describeBoard(this.closed);
    byId("board").classList.toggle("closed", this.closed);
    this.form.hidden = this.closed;
    var final = byId("final"), list = standings();
    final.hidden = !this.closed;
    if (this.closed) {
      var best = list.filter(function (p) { return p.place === 1; }).map(function (p) { return p.name + " (" + p.score + "マス)"; });
      byId("final-result").textContent = !finished ? "" : best.length ? "優勝: " + best.join("、") : "参加者はいませんでした。";
    }
    nameZones(document);
    rankingFocus();
    this.update();
  };

  // Fetches the game page at its refresh period, and at once when the tab is
  // shown again, and puts its board, ranking, log, times and message in place.
  // The form, the focus, typed text, the chosen cell and the scroll stay.
  GamePage.prototype.live = function () {
    var self = this, seconds = parseInt(document.body.getAttribute("data-refresh"), 10);
    var address = document.body.getAttribute("data-reload");
    if (!(seconds > 0) || !address || !window.fetch || !window.DOMParser) return;
    var timer = null, busy = false;
    function later() {
      clearTimeout(timer);
      timer = setTimeout(function () { if (document.hidden) later(); else self.now(); }, seconds * 1000);
    }
    function done() { busy = false; later(); }
    this.now = function () {
      if (busy) return;
      busy = true;
      clearTimeout(timer);
      self.fetch(address, done);
    };
    document.addEventListener("visibilitychange", function () { if (!document.hidden) self.now(); });
    window.addEventListener("pageshow", function (e) { if (e.persisted) self.now(); });
    window.addEventListener("resize", rankingFocus);
    later();
  };

  GamePage.prototype.fetch = function (address, done) {
    var self = this;
    fetch(address, { cache: "no-store", credentials: "same-origin" })
      .then(function (r) { return r.ok ? r.arrayBuffer() : Promise.reject(r.status); })
      .then(function (bytes) {
        self.replace(new DOMParser().parseFromString(new TextDecoder("euc-jp").decode(bytes), "text/html"));
      })
      .catch(function () { /* the next period tries again */ })
      .then(done);
  };

  GamePage.prototype.replace = function (doc) {
    var focused = document.activeElement, cell = focused && focused.closest && focused.closest("#board img");
    var at = cell && cell.getAttribute("onclick");
    var log = byId("log"), bottom = log.scrollTop + log.clientHeight >= log.scrollHeight - 4, top = log.scrollTop;
    var source = this.source;
    LIVE.forEach(function (id) {
      var fresh = doc.getElementById(id), old = byId(id);
      if (!fresh || !old || fresh.innerHTML === source[id]) return;
      old.innerHTML = source[id] = fresh.innerHTML;
    });
    log.scrollTop = bottom ? log.scrollHeight : top;
    this.refreshed();
    if (at) {
      var again = document.querySelector('#board img[onclick="' + at + '"]');
      if (again) again.focus({ preventScroll: true });
    }
  };

  // The named player's own countdown to the next turn, kept by the result
  // pages; at zero the title changes, with a sound and a notification if chosen.
  GamePage.prototype.tick = function () {
    var self = this, box = byId("turn"), me = this.closed ? null : this.player();
    var at = me ? parseInt(recall(turnKey(me.name)), 10) : NaN;
    clearTimeout(this.ticker);
    var nextStart = this.nextStart, closedNote = byId("next-start");
    if (!isNaN(nextStart)) {
      var wait = Math.max(0, Math.ceil((nextStart - Date.now()) / 1000));
      closedNote.textContent = (/終了/.test(byId("message-box").textContent) ? "次のゲームの開始まで" : "ゲームの開始まで") +
        " あと " + duration(wait);
      if (wait === 0 && this.now) { this.nextStart = NaN; this.now(); }
    }
    if (isNaN(at)) {
      box.hidden = true;
      document.title = this.title;
      this.turnAt = NaN;
    } else {
      var rest = Math.max(0, Math.ceil((at - Date.now()) / 1000));
      box.hidden = false;
      box.textContent = rest > 0 ? me.name + "さんの次のターンまで あと " + duration(rest) : me.name + "さん、あなたの番です。";
      document.title = rest > 0 ? this.title : "【あなたの番です】" + this.title;
      if (rest === 0 && this.turnAt === at && this.waiting) this.alarm();
      this.waiting = rest > 0;
      this.turnAt = at;
    }
    this.ticker = setTimeout(function () { self.tick(); }, 1000 - Date.now() % 1000 + 20);
  };

  GamePage.prototype.alerts = function () {
    var self = this, button = byId("notify"), sound = byId("sound");
    byId("alerts").hidden = false;
    sound.checked = recall("game.sound") === "1";
    sound.addEventListener("change", function () {
      remember("game.sound", sound.checked ? "1" : "0");
      if (sound.checked) self.beep();
    });
    function show() {
      var p = window.Notification ? Notification.permission : "unsupported";
      button.hidden = p !== "default";
      byId("notify-state").textContent = p === "granted" ? "通知: オン" : p === "denied" ? "通知はブラウザの設定で止められています" : "";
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
    document.documentElement.setAttribute("data-your-turn", "1");
    if (byId("sound").checked) this.beep();
    if (window.Notification && Notification.permission === "granted") {
      try { new Notification("あなたの番です", { body: this.title, tag: "game" + gameNumber() }); } catch (e) { /* pages cannot notify here */ }
    }
  };

  document.addEventListener("DOMContentLoaded", function () {
    // The game page first notes the program's own text of its live parts.
    if (document.body.classList.contains("view") && document.forms.move) game = new GamePage();
    creditFooter();
    nameZones(document);
    byteCounters();
    describeIcons();
    backLinks();
    fillGameLinks();
    proposeStart();
    if (game) {
      game.start();
      var log = byId("log");
      log.scrollTop = log.scrollHeight;
    } else {
      describeBoard(true);
      rankingFocus();
      resultCountdown();
    }
  });
})();
