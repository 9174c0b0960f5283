// Helpers shared by the game's pages: a board that keyboards and screen
// readers can use, the countdown to the next turn on the result pages, the
// game page's automatic refresh, and links back to the game. The password is
// never kept anywhere: the browser's own password manager fills the forms.
(function () {
  "use strict";

  function cellName(src) {
    var m = /gifs\/(-?\d+|c\d?)\.gif$/.exec(src || "");
    return m ? m[1] : "";
  }

  // Icon number -> player name, read from the ranking table of the page.
  function iconOwners() {
    var owners = {};
    var ranking = document.getElementById("ranking");
    if (!ranking) return owners;
    var rows = ranking.getElementsByTagName("tr");
    for (var i = 0; i < rows.length; i++) {
      var cells = rows[i].getElementsByTagName("td");
      var img = rows[i].getElementsByTagName("img")[0];
      if (!img || cells.length < 3) continue;
      var name = cells[2].textContent;
      owners[cellName(img.getAttribute("src"))] = name;
      img.alt = name;
    }
    return owners;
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

  function describeBoard() {
    var board = document.getElementById("board");
    if (!board) return;
    var owners = iconOwners();
    var rows = board.getElementsByTagName("tr");
    for (var r = 1; r < rows.length; r++) {
      var imgs = rows[r].getElementsByTagName("img");
      for (var c = 0; c < imgs.length; c++) {
        var img = imgs[c];
        var clickable = img.hasAttribute("onclick");
        img.alt = (c + 1) + "列" + r + "行 " + cellLabel(cellName(img.getAttribute("src")), owners) +
          (clickable ? " (選択できます)" : "");
        img.title = img.alt;
        if (clickable) makeClickable(img);
      }
    }
  }

  // The registration form's icon choices: a radio button and its picture.
  function describeIcons() {
    var radios = document.querySelectorAll("input[type='radio'][name='icon']");
    for (var i = 0; i < radios.length; i++) {
      var radio = radios[i], img = radio.nextElementSibling;
      radio.setAttribute("aria-label", "アイコン" + radio.value);
      if (!img || img.tagName !== "IMG") continue;
      img.alt = "アイコン" + radio.value;
      img.addEventListener("click", radio.click.bind(radio));
    }
  }

  function duration(seconds) {
    var h = Math.floor(seconds / 3600), m = Math.floor(seconds / 60) % 60, s = seconds % 60;
    return (h ? h + "時間" : "") + (h || m ? m + "分" : "") + s + "秒";
  }

  function gameAddress() {
    return document.body.getAttribute("data-reload");
  }

  // The result pages print the seconds to the player's next turn, capped at
  // 1800; on a claim page the cap means "half an hour or more".
  function startCountdown() {
    var box = document.getElementById("countdown");
    if (!box) return;
    var out = document.getElementById("countdown-left");
    var left = parseInt(box.getAttribute("data-seconds"), 10);
    if (isNaN(left) || left < 0) return;
    if (left >= 1800) {
      if (box.getAttribute("data-kind") === "claim") out.textContent = "30分以上";
      else box.hidden = true;
      return;
    }
    var end = Date.now() + left * 1000;
    (function tick() {
      var rest = Math.max(0, Math.ceil((end - Date.now()) / 1000));
      out.textContent = duration(rest);
      if (rest > 0) {
        setTimeout(tick, 250);
        return;
      }
      box.textContent = "次のターンになりました。陣地を取れます。";
      if (gameAddress()) setTimeout(function () { location.href = gameAddress(); }, 2000);
    })();
  }

  // Reloads the game page after its refresh time, but never while somebody
  // is typing into one of its forms (a reload would empty them).
  function scheduleRefresh() {
    var seconds = parseInt(document.body.getAttribute("data-refresh"), 10);
    if (!(seconds > 0) || !gameAddress()) return;
    var lastInput = 0;
    document.addEventListener("input", function () { lastInput = Date.now(); }, true);
    function attempt() {
      var active = document.activeElement;
      if ((active && active.form) || Date.now() - lastInput < 60000) {
        setTimeout(attempt, 15000);
        return;
      }
      location.replace(gameAddress());
    }
    setTimeout(attempt, seconds * 1000);
  }

  // Pages that know the game only by their hidden "log" field.
  function fillGameLinks() {
    var log = document.querySelector("input[name='log']");
    var links = document.querySelectorAll("a[data-game-link]");
    for (var i = 0; log && i < links.length; i++) {
      links[i].href = "game.cgi?log=" + encodeURIComponent(log.value);
    }
  }

  function scrollLogToEnd() {
    var log = document.getElementById("log");
    if (log) log.scrollTop = log.scrollHeight;
  }

  document.addEventListener("DOMContentLoaded", function () {
    describeBoard();
    describeIcons();
    startCountdown();
    scheduleRefresh();
    fillGameLinks();
    scrollLogToEnd();
  });
})();
