// What a player can do with the game page, as the page itself shows it: the
// board's cells (code, clickable, role, tab stop, marks, text) and which
// parts are open. `pageState` runs inside the page (any engine's evaluate).
export function pageState() {
  return {
    cells: [...document.querySelectorAll("#board img")].map((i) => [i.getAttribute("data-code"), i.hasAttribute("onclick"),
      i.getAttribute("role"), i.getAttribute("tabindex"), ["yours", "theirs", "chosen"].filter((c) => i.classList.contains(c)).join(),
      i.alt].join("|")),
    grid: document.querySelectorAll("#board [role=grid]").length,
    form: document.forms.move.hidden,
    final: document.getElementById("final").hidden,
    result: document.getElementById("final-result").textContent,
    turn: document.getElementById("turn").hidden,
  };
}
export function clickable(state) { return state.cells.filter((c) => c.split("|")[1] === "true").length; }
export function tabStops(state) { return state.cells.filter((c) => c.split("|")[3] === "0").length; }
