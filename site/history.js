// The replay page: steps through a game without reloading, from the
// per-step changes that the page carries as data (#replay-data). Without
// this script the page works by its links and its form alone; each part
// below steps aside when the element it needs is missing.
(function () {
  "use strict";
  var CELLS = 225, MAX_SLOT = 20;
  // Cell words and images for the codes that are not a player's (empty, start, crater).
  var WORDS = { 0: "\u7a7a\u304d", 100: "\u958b\u59cb\u5730\u70b9", 101: "\u7a74" };
  var IMAGES = { 0: "00", 100: "-1", 101: "-2" };
  var MARKS = ["last", "captured", "blasted"];

  function byId(id) { return document.getElementById(id); }
  function pad2(n) { return n < 10 && n >= 0 ? "0" + n : String(n); }

  function readData() {
    var el = byId("replay-data");
    if (!el) return null;
    try {
      var data = JSON.parse(el.textContent);
      return data && data.last > 0 && data.steps && data.steps.length >= data.last ? data : null;
    } catch (e) {
      return null;
    }
  }

  function Replay(data, cells) {
    this.data = data;
    this.cells = cells;
    this.codes = [];
    for (var i = 0; i < CELLS; i++) this.codes.push(0);
    this.step = 0;
    this.where = cells.map(function (img) { return img.alt.split(" ")[0]; });
    // The start and the end (kind 2) are steps but no moves: movesUpTo[k]
    // counts the moves of steps 1 to k + 1.
    this.movesUpTo = [];
    this.moves = 0;
    for (var k = 0; k < data.last; k++) {
      if (data.steps[k][1] !== 2) this.moves++;
      this.movesUpTo.push(this.moves);
    }
    this.hidden = {};
    (data.hidden || []).forEach(function (c) { this.hidden[c] = true; }, this);
    this.moveTo(data.step);
  }

  // Entry n's changes, applied forward or undone.
  Replay.prototype.apply = function (n, forward) {
    var st = this.data.steps[n - 1];
    for (var j = 2; j + 2 < st.length; j += 3) this.codes[st[j]] = forward ? st[j + 2] : st[j + 1];
  };
  Replay.prototype.moveTo = function (n) {
    while (this.step < n) this.apply(++this.step, true);
    while (this.step > n) this.apply(this.step--, false);
  };

  Replay.prototype.image = function (code) {
    if (code >= 1 && code <= MAX_SLOT) return pad2(this.data.icons[code - 1] || 0);
    return IMAGES[code] || "00";
  };
  // A player's name stands isolated, as the page prints it, so that no
  // direction it carries reorders the text around it.
  Replay.prototype.word = function (code) {
    if (code >= 1 && code <= MAX_SLOT) return "\u2068" + (this.data.names[code - 1] || "") + "\u2069";
    return WORDS[code] || WORDS[0];
  };

  Replay.prototype.drawBoard = function () {
    var st = this.data.steps[this.step - 1], marks = {};
    for (var j = 2; j + 2 < st.length; j += 3) marks[st[j]] = st[1] === 1 ? "blasted" : "captured";
    if (st[0] >= 0) marks[st[0]] = "last";
    // The last step draws the cells that hide a mine as the game page does.
    var last = this.step === this.data.last;
    for (var i = 0; i < CELLS; i++) {
      var img = this.cells[i], code = last && this.hidden[i] ? 0 : this.codes[i];
      var src = "gifs/" + this.image(code) + ".gif";
      if (img.getAttribute("src") !== src) img.setAttribute("src", src);
      img.alt = this.where[i] + " " + this.word(code);
      MARKS.forEach(function (m) { img.classList.toggle(m, marks[i] === m); });
    }
  };

  // The standings at the step: cells counted from the board, most first.
  Replay.prototype.drawStandings = function () {
    var body = byId("standings-rows");
    if (!body) return;
    var names = this.data.names, counts = [], order = [], self = this;
    for (var s = 1; s <= names.length; s++) { counts[s] = 0; order.push(s); }
    this.codes.forEach(function (c) { if (c >= 1 && c <= names.length) counts[c]++; });
    order.sort(function (a, b) { return counts[b] - counts[a] || a - b; });
    while (body.firstChild) body.removeChild(body.firstChild);
    var place = 0, previous = -1;
    order.forEach(function (slot, position) {
      if (counts[slot] !== previous) place = position + 1;
      previous = counts[slot];
      var row = document.createElement("tr"), img = document.createElement("img");
      img.src = "gifs/" + self.image(slot) + ".gif";
      img.width = img.height = 32;
      img.alt = "";
      var name = document.createElement("bdi");
      name.textContent = names[slot - 1];
      [String(place), img, name, String(counts[slot])].forEach(function (content) {
        var cell = document.createElement("td");
        if (typeof content === "string") cell.textContent = content; else cell.appendChild(content);
        row.appendChild(cell);
      });
      body.appendChild(row);
    });
  };

  Replay.prototype.address = function (n) {
    var params = new URLSearchParams(location.search);
    params.set("move", String(n));
    return location.pathname + "?" + params.toString();
  };

  Replay.prototype.drawControls = function () {
    var self = this, last = this.data.last, targets = { first: 1, prev: this.step - 1, next: this.step + 1, last: last };
    document.querySelectorAll("a[data-nav]").forEach(function (a) {
      var to = Math.min(last, Math.max(1, targets[a.getAttribute("data-nav")] || 1));
      a.href = self.address(to);
      a.classList.toggle("nav-off", to === self.step);
      if (to === self.step) a.setAttribute("aria-disabled", "true"); else a.removeAttribute("aria-disabled");
    });
    var range = byId("step-range"), number = byId("step-number");
    if (range) range.value = String(this.step);
    if (number) number.textContent = String(this.movesUpTo[this.step - 1]);
  };

  // The move list marks the step and keeps it in view inside its own box.
  Replay.prototype.drawMoves = function () {
    var old = document.querySelector('#moves a[aria-current="step"]');
    if (old) old.removeAttribute("aria-current");
    var item = byId("m" + this.step), link = item && item.querySelector("a");
    if (!link) return null;
    link.setAttribute("aria-current", "step");
    var box = item.closest(".move-list");
    if (box) {
      var top = item.offsetTop - box.offsetTop;
      if (top < box.scrollTop || top + item.offsetHeight > box.scrollTop + box.clientHeight)
        box.scrollTop = Math.max(0, top - box.clientHeight / 2);
    }
    return link;
  };

  // The step's text: its number, then the move list's entry as it stands
  // there, its names and comments still in their own <bdi>.
  function setStepText(el, head, link) {
    if (!el) return;
    while (el.firstChild) el.removeChild(el.firstChild);
    el.appendChild(document.createTextNode(head));
    if (link) link.childNodes.forEach(function (n) { el.appendChild(n.cloneNode(true)); });
  }

  Replay.prototype.show = function (n) {
    n = Math.min(this.data.last, Math.max(1, n | 0));
    if (n === this.step) return;
    this.moveTo(n);
    this.drawBoard();
    this.drawStandings();
    this.drawControls();
    var isMove = this.data.steps[this.step - 1][1] !== 2;
    var head = (isMove ? this.movesUpTo[this.step - 1] + "\u624b\u76ee / " : "") + "\u5168" + this.moves + "\u624b: ";
    var link = this.drawMoves();
    setStepText(byId("step-text"), head, link);
    setStepText(byId("step-live"), head, link);  // announced once for each change
    if (history.replaceState) history.replaceState(null, "", this.address(this.step));
  };

  function listen(replay) {
    document.addEventListener("click", function (e) {
      var a = e.target.closest && e.target.closest("a[data-nav], #moves a");
      if (!a || e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey) return;
      var to = new URLSearchParams(a.search).get("move");
      if (to === null) return;
      e.preventDefault();
      replay.show(Number(to));
    });
    var range = byId("step-range");
    if (range) {
      range.addEventListener("input", function () { replay.show(Number(range.value)); });
      if (range.form) range.form.addEventListener("submit", function (e) { e.preventDefault(); replay.show(Number(range.value)); });
    }
    document.addEventListener("keydown", function (e) {
      if (e.altKey || e.ctrlKey || e.metaKey || e.defaultPrevented) return;
      var t = e.target, tag = t && t.tagName;
      if (tag === "TEXTAREA" || tag === "SELECT" || (tag === "INPUT" && t.type !== "range") || (t && t.isContentEditable)) return;
      if (tag === "INPUT" && (e.key === "ArrowLeft" || e.key === "ArrowRight")) return;  // the slider moves itself
      var to = { ArrowLeft: replay.step - 1, ArrowRight: replay.step + 1, Home: 1, End: replay.data.last }[e.key];
      if (to === undefined) return;
      e.preventDefault();
      replay.show(to);
    });
  }

  document.addEventListener("DOMContentLoaded", function () {
    var data = readData();
    if (!data) return;
    var cells = [];
    for (var i = 0; i < CELLS; i++) {
      var img = byId("c" + i);
      if (!img) return;
      cells.push(img);
    }
    listen(new Replay(data, cells));
  });
})();
