// Notes of the site's own pages that only a look at the program's answers
// can give: the front page says when no game exists yet, and the settings
// form says which stored value its fields cannot keep. Each note starts on
// its own and does nothing where its page lacks the elements it needs.
(function () {
  "use strict";

  // The front page: the game page answers this line while no game was created.
  var NO_GAME = "Error : game data open : No such file or directory";
  function noGameNote() {
    var note = document.getElementById("no-game");
    if (!note || !window.fetch) return;
    fetch("game.cgi?log=1", { cache: "no-store" }).then(function (r) { return r.text(); }).then(function (text) {
      if (text.indexOf(NO_GAME) >= 0) note.hidden = false;
    }).catch(function () { /* no answer: nothing to say */ });
  }

  // The settings form, filled with the stored settings: a stored value that
  // the field refuses would stop every change until it is edited.
  function storedValueNotes() {
    var fields = document.querySelectorAll("form[data-stored] input[type='number']");
    for (var i = 0; i < fields.length; i++) {
      var input = fields[i], v = input.validity;
      if (input.value === "" || !(v.rangeUnderflow || v.rangeOverflow)) continue;
      var note = document.createElement("span");
      note.className = "stored-note";
      note.id = input.id + "-stored";
      note.textContent = "\u4fdd\u5b58\u3055\u308c\u3066\u3044\u308b\u5024 " + input.value + " \u306f\u4fdd\u3066\u307e\u305b\u3093\u3002" +
        (v.rangeUnderflow ? input.min + " \u4ee5\u4e0a" : input.max + " \u4ee5\u4e0b") + "\u306b\u3057\u3066\u304f\u3060\u3055\u3044\u3002";
      input.parentNode.appendChild(note);
      var described = input.getAttribute("aria-describedby");
      input.setAttribute("aria-describedby", (described ? described + " " : "") + note.id);
    }
  }

  function start() {
    noGameNote();
    storedValueNotes();
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();
})();
