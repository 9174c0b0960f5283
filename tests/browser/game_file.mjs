// A game set up through the served game.cgi by plain posts, and the game's
// data file changed by hand where a test needs a time or a stored name that
// play would take hours to reach. Offsets as store/layout.h has them.
import fs from "node:fs";
import path from "node:path";

const HEADER_SIZE = 344, RECORD_SIZE = 164, NAME = 8, NAME_SIZE = 33, MINES_LEFT = 148;
export const TIMES = { last_update: 296, start_time: 300, end_seconds: 304, restart_seconds: 308, next_start: 312,
  state: 336 };

// Posts the fields, in order, and answers with the page's bytes (ASCII fields only).
export async function post(base, fields) {
  const body = Object.entries(fields).map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join("&");
  const r = await fetch(`${base}/game.cgi`, { method: "POST", body,
    headers: { "content-type": "application/x-www-form-urlencoded" } });
  return Buffer.from(await r.arrayBuffer());
}
export function eucText(bytes) { return new TextDecoder("euc-jp").decode(bytes); }

// A running game 1 that started a day ago (in UTC, the zone of the served
// site): turns of `turn` minutes, an end after 72 hours, a start every day.
export async function createGame(base, { pass = "admin-pass", turn = 1 } = {}) {
  const start = new Date(Date.now() - 24 * 3600 * 1000);
  const page = eucText(await post(base, { mode: "create", pass1: pass, pass2: pass, hp: "http://127.0.0.1/",
    mail: "admin@example.com", yy: start.getUTCFullYear(), md: start.getUTCMonth() + 1, dd: start.getUTCDate(),
    hh: start.getUTCHours(), mm: start.getUTCMinutes(), end_time: 72, turn_time: turn, next_time: 1440,
    maxplayer: 20, mine: 5, mine_range: 2, mine_bonus: 5 }));
  if (!page.includes("ゲームを作成しました")) throw new Error(`creation failed:\n${page}`);
  await fetch(`${base}/game.cgi?log=1`);  // the first view starts it
}

// The settings change with the creation's settings and a start at ms (UTC).
export async function changeStart(base, ms, { pass = "admin-pass", turn = 1 } = {}) {
  const start = new Date(ms);
  const page = eucText(await post(base, { mode: "edit", log: 1, pass, new_pass1: "", new_pass2: "",
    hp: "http://127.0.0.1/", mail: "admin@example.com", yy: start.getUTCFullYear(), md: start.getUTCMonth() + 1,
    dd: start.getUTCDate(), hh: start.getUTCHours(), mm: start.getUTCMinutes(), end_time: 72, turn_time: turn,
    next_time: 1440, maxplayer: 20, mine: 5, mine_range: 2, mine_bonus: 5 }));
  if (!page.includes("設定変更しました")) throw new Error(`settings change failed:\n${page}`);
}

export async function register(base, { name, pass, icon }) {
  const page = eucText(await post(base, { mode: "new_user", log: 1, name, mail: "", pass1: pass, pass2: pass, icon }));
  if (!page.includes("登録完了しました")) throw new Error(`registration of ${name} failed:\n${page}`);
}

export function move(base, { name, pass }, command, x, y) {
  return post(base, { mode: "game", log: 1, name, pass, command, x, y, coment: "" });
}

function dataFile(siteDir) { return path.join(siteDir, "htdocs", "data0001.cgi"); }

// Reads or writes the header's signed 32-bit times, little-endian.
export function readTimes(siteDir) {
  const bytes = fs.readFileSync(dataFile(siteDir));
  return Object.fromEntries(Object.entries(TIMES).map(([k, at]) => [k, bytes.readInt32LE(at)]));
}
export function writeTimes(siteDir, values) {
  const fd = fs.openSync(dataFile(siteDir), "r+");
  try {
    for (const [k, v] of Object.entries(values)) {
      const b = Buffer.alloc(4);
      b.writeInt32LE(v);
      fs.writeSync(fd, b, 0, 4, TIMES[k]);
    }
  } finally { fs.closeSync(fd); }
}

// Stores the bytes as the name of a player's slot (1 to 20).
export function writeName(siteDir, slot, bytes) {
  const field = Buffer.alloc(NAME_SIZE);
  Buffer.from(bytes).copy(field, 0, 0, NAME_SIZE - 1);
  const fd = fs.openSync(dataFile(siteDir), "r+");
  try { fs.writeSync(fd, field, 0, NAME_SIZE, HEADER_SIZE + slot * RECORD_SIZE + NAME); } finally { fs.closeSync(fd); }
}

// Sets the mines a player's slot still has in hand.
export function writeMinesLeft(siteDir, slot, count) {
  const b = Buffer.alloc(4);
  b.writeInt32LE(count);
  const fd = fs.openSync(dataFile(siteDir), "r+");
  try { fs.writeSync(fd, b, 0, 4, HEADER_SIZE + slot * RECORD_SIZE + MINES_LEFT); } finally { fs.closeSync(fd); }
}

export function now() { return Math.floor(Date.now() / 1000); }

// A game's life moved on by its times, for the next view to act on: the
// forced end passed a minute ago; the pause's second half, the next start
// two minutes away and nothing refreshed for an hour; the start just passed.
export const gameCycle = {
  end: (siteDir) => writeTimes(siteDir, { start_time: now() - readTimes(siteDir).end_seconds - 60 }),
  pause: (siteDir) => writeTimes(siteDir, { next_start: now() + 120, last_update: now() - 3600 }),
  start: (siteDir) => {
    const start = now() - 5;
    writeTimes(siteDir, { start_time: start, next_start: start });
  },
};
