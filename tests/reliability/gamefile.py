"""The stored game as the load and fault tests see it: the data file decoded
by its byte layout (src/store/layout.h), the log split into its entries, and
the checks that every stored game must pass whatever happened to the
requests that wrote it."""

import re
import struct

HEADER_SIZE = 344
RECORD_SIZE = 164
SLOTS = 21
FILE_SIZE = HEADER_SIZE + SLOTS * RECORD_SIZE  # 3788
BOARD = 15
CELL_START = 100
CELL_CRATER = 101


def _int(image, offset):
    return struct.unpack_from("<i", image, offset)[0]


def _text(image, offset, size):
    field = image[offset:offset + size]
    end = field.find(b"\0")
    return field if end < 0 else field[:end]


def decode(image):
    """The header fields and the 21 player slots of a data file image."""
    cells = struct.unpack_from("<225b", image, 65)
    game = {
        "hp": _text(image, 0, 65),
        "board": cells,
        "turn_seconds": _int(image, 292),
        "last_update": _int(image, 296),
        "start_time": _int(image, 300),
        "end_seconds": _int(image, 304),
        "restart_seconds": _int(image, 308),
        "next_start": _int(image, 312),
        "player_count": _int(image, 316),
        "max_players": _int(image, 320),
        "mine_count": _int(image, 324),
        "mine_range": _int(image, 328),
        "mine_bonus": _int(image, 332),
        "state": _int(image, 336),
        "players": [],
    }
    for slot in range(SLOTS):
        base = HEADER_SIZE + slot * RECORD_SIZE
        game["players"].append({
            "icon": _int(image, base + 0),
            "score": _int(image, base + 4),
            "name": _text(image, base + 8, 33),
            "password": _text(image, base + 41, 17),
            "mail": _text(image, base + 58, 49),
            "comment": _text(image, base + 107, 33),
            "last_turn": _int(image, base + 140),
            "next_turn": _int(image, base + 144),
            "mines_left": _int(image, base + 148),
            "mines_buried": _int(image, base + 152),
        })
    return game


HEADER_FIELDS = {"turn_seconds": 292, "last_update": 296, "start_time": 300, "end_seconds": 304,
                 "restart_seconds": 308, "next_start": 312, "state": 336}


def with_fields(image, **fields):
    """The image with the named header fields set (signed 32-bit each)."""
    changed = bytearray(image)
    for name, value in fields.items():
        struct.pack_into("<i", changed, HEADER_FIELDS[name], value)
    return bytes(changed)


def invariant_faults(image):
    """Every way in which the image is not a whole, consistent game state
    (empty when it is one)."""
    if len(image) != FILE_SIZE:
        return ["data file is %d bytes, not %d" % (len(image), FILE_SIZE)]
    g = decode(image)
    faults = []
    count = g["player_count"]
    if not 0 <= count <= g["max_players"] <= 20:
        faults.append("player_count %d outside 0..max_players %d" % (count, g["max_players"]))
        count = max(0, min(count, 20))
    if g["players"][0]["name"] != b"Administrator":
        faults.append("slot 0 is not the administrator")
    players = g["players"][1:count + 1]
    names = [p["name"] for p in players]
    icons = [p["icon"] for p in players]
    if len(set(names)) != len(names) or b"" in names:
        faults.append("names not distinct and non-empty: %r" % names)
    if len(set(icons)) != len(icons) or any(not 1 <= i <= 20 for i in icons):
        faults.append("icons not distinct in 1..20: %r" % icons)
    for slot in range(1, 21):
        p = g["players"][slot]
        owned = g["board"].count(slot)
        buried = g["board"].count(-slot)
        if slot > count:
            if owned or buried or p["name"] or p["score"] or p["mines_buried"]:
                faults.append("slot %d above player_count is not empty" % slot)
            continue
        if p["score"] != owned:
            faults.append("slot %d score %d, board holds %d" % (slot, p["score"], owned))
        if p["mines_buried"] != buried:
            faults.append("slot %d mines_buried %d, board holds %d" % (slot, p["mines_buried"], buried))
        if p["mines_left"] < 0:
            faults.append("slot %d mines_left %d" % (slot, p["mines_left"]))
    for i, c in enumerate(g["board"]):
        if not (-count <= c <= count or c in (CELL_START, CELL_CRATER)):
            faults.append("cell %d holds %d" % (i, c))
            break
    if g["state"] not in (0, 1, 2, 3):
        faults.append("state %d" % g["state"])
    return faults


# The log's entries, as the game writes them (EUC-JP). A move entry starts
# with a line end; every entry ends with one.
_TIME = r"\d\d/\d\d \d\d:\d\d"
_ENTRY = re.compile(
    r"(?P<start>-{33}\n\d{4}/\d\d/\d\d\(\w{3}\) \d\d:\d\d ゲーム開始\n-{33}\n)"
    r"|(?P<end>\nゲーム終了。\n)"
    r"|(?P<move>\n" + _TIME + r" (?:x:\d\d y:\d\d )?(?P<what>[^\n]*?) host : [^\n]*\n"
    r"(?P<name>[^\n]*)「(?P<comment>[^\n]*)」\n)")
_MOVE_WHAT = re.compile(
    r"奪取:\d\d |自爆 |.+の地雷を踏む|自分の地雷で自爆|地雷を設置しようとして逆に.+の地雷を踏む|地雷を設置")


def parse_log(data):
    """(entries, faults): the entries of a log, each a dict with its kind and
    for moves the name and comment, and every stretch of the log that is not
    a whole entry."""
    try:
        text = data.decode("euc_jp")
    except UnicodeDecodeError as e:
        return [], ["log is not EUC-JP: %s" % e]
    entries, faults, pos = [], [], 0
    while pos < len(text):
        m = _ENTRY.match(text, pos)
        if m is None or (m.group("move") and not _MOVE_WHAT.fullmatch(m.group("what"))):
            faults.append("log holds a broken entry at character %d: %r" % (pos, text[pos:pos + 120]))
            break
        entry = {"kind": "start" if m.group("start") else "end" if m.group("end") else "move"}
        if entry["kind"] == "move":
            entry.update(name=m.group("name"), comment=m.group("comment"), what=m.group("what"))
        entries.append(entry)
        pos = m.end()
    return entries, faults


def comment_counts(entries):
    counts = {}
    for e in entries:
        if e["kind"] == "move":
            counts[e["comment"]] = counts.get(e["comment"], 0) + 1
    return counts
