#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, one folder per target:

form: real form bodies as the game's pages post them, with names and
  comments in Shift_JIS, ISO-2022-JP and EUC-JP. The first byte of a seed
  picks the method: 0x00 GET, 0x03 POST with the exact length (see
  targets/form_fuzz.cpp).
euc_to_jis: the EUC-JP texts of the reminder mail.
game_data: data files of games in each state, full and cut short, and
  damaged ones, each after the four bytes of the moment it is viewed at.
template: lines at the edges of the scanning rules (fuzz/run.sh adds the
  site's own templates): placeholders across the 1023-byte cut, stray braces,
  NUL bytes.
zone_file: small compiled zone files from the system's zoneinfo: a fixed
  offset, a lone past transition, daylight saving by half an hour, a
  negative daylight saving, offsets of 13:45 and +14, many transitions.
history_log: game logs in the game's wording after a first byte that picks
  the pieces and the blast range (see targets/history_log_fuzz.cpp): a
  game with claims, captures, mines and each kind of blast; a cut one; one
  with a foreign line; one that never starts; one whose names and comments
  hold 「."""
import os
import struct
import urllib.parse

GET, POST = b"\x00", b"\x03"
here = os.path.dirname(os.path.abspath(__file__))


def q(text, codec):
    return urllib.parse.quote_from_bytes(text.encode(codec)).encode()


form_seeds = {
    "view_get": GET + b"log=1",
    "turn_sjis": POST + b"mode=game&log=1&name=" + q("たろう", "shift_jis")
    + b"&pass=secret1&command=put&x=8&y=7&coment=" + q("よろしく！", "shift_jis"),
    "turn_jis": POST + b"mode=game&log=1&name=" + q("はなこ", "iso2022_jp")
    + b"&pass=pw&command=mine&x=1&y=15&coment=" + q("地雷です", "iso2022_jp"),
    "turn_euc": POST + b"mode=game&log=1&name=" + q("じろう", "euc_jp")
    + b"&pass=x&command=put&x=15&y=15&coment=" + q("ｶﾀｶﾅ半角", "euc_jp"),
    "register_sjis": POST + b"mode=new_user&log=1&name=" + q("ﾃｽﾄ名前", "shift_jis")
    + b"&pass=abcdef&pass2=abcdef&mail=a%40example.jp&icon=7",
    "create": POST + b"mode=create&pass=admin123&mail=admin%40example.jp&hp=http%3A%2F%2Fexample.jp%2F"
    b"&turn=10.5&end=24&restart=1440&max=20&mine=5&range=2&bonus=4",
    "reminder_jis": POST + b"mode=rq_pass&log=1&name=" + q("さくら", "iso2022_jp")
    + b"&mail=s%40example.jp",
    "raw_sjis": POST + b"mode=game&name=" + "漢字".encode("shift_jis") + b"&x=1",
    "raw_jis": GET + b"name=" + "漢字".encode("iso2022_jp") + b"&coment=\x1b$@\x24\x22\x0f",
    "splits": GET + b"a=1&b&=x&a=&b=2&c=1=2&&=",
    "escapes": GET + b"v=%41%2B+&w=%41%2b&x=%G1&y=%4&z=%",
    "numbers": GET + b"log=-2147483649&x=99999999999&y=12abc&t=1e400&u=  -7",
}

euc_to_jis_seeds = {
    "body_start": "あなたのパスワードは".encode("euc_jp"),
    "body_end": "です。\n\n".encode("euc_jp"),
    "password": b"pa55word",
    "home_page": b"http://example.jp/~admin/game/index.html",
    "subject": "パスワードの御連絡です".encode("euc_jp"),
    "halfwidth": "ｶﾞｲﾄﾞ ｱｲｳｴｵ｡｢｣".encode("euc_jp"),
    "mixed": "漢字とASCIIとｶﾅ、記号①".encode("euc_jp", "replace"),
    "lone_first_byte": "あ".encode("euc_jp") + b"\xa4",
    "kana_mark_broken": b"a\x8e\x20b\x8e",
    "jis_x_0212": b"\x8f\xb0\xa1x",
}

START_CELLS = [(6, 6), (6, 8), (8, 6), (8, 8), (4, 7), (10, 7), (7, 4), (7, 10)]
# Each seed is viewed at VIEW unless it names its own moment: games long
# before it (ended: the pause, the next start, missed games) and long after
# it (a start ahead); "running" holds the longest game the settings allow.
T0 = 1_700_000_000  # November 2023
T_AHEAD = 2_100_000_000  # July 2036
T_RUNNING = 1_790_000_000  # September 2026, for 420 days
VIEW = 1_798_000_000  # December 2026
DAY = 86400


def text(value, size):
    raw = value.encode("euc_jp") if isinstance(value, str) else value
    return raw[:size].ljust(size, b"\0")


def record(icon=0, score=0, name="", password=b"", mail="", comment="&nbsp",
           last_turn=0, next_turn=0, mines_left=0, mines_buried=0):
    return (struct.pack("<2i", icon, score) + text(name, 33) + text(password, 17)
            + text(mail, 49) + text(comment, 33)
            + struct.pack("<4i", last_turn, next_turn, mines_left, mines_buried) + bytes(8))


def game_file(board=None, players=(), state=1, turn=600, last_update=T0, start=T0,
              end=3600, restart=86400, next_start=T0, max_players=20, mines=5,
              mine_range=2, bonus=4, hp="http://example.jp/game/", count=None):
    cells = bytearray(225)
    for x, y in START_CELLS:
        cells[x * 15 + y] = 100
    for (x, y), code in (board or {}).items():
        cells[x * 15 + y] = code & 0xFF
    header = (text(hp, 65) + bytes(cells) + bytes(2)
              + struct.pack("<12i", turn, last_update, start, end, restart, next_start,
                            len(players) if count is None else count, max_players, mines,
                            mine_range, bonus, state) + bytes(4))
    admin = record(name="Administrator", password=b"\x13\x37scrambled", mail="admin@example.jp",
                   comment="")
    slots = [admin] + list(players)
    slots += [record(comment="")] * (21 - len(slots))
    return header + b"".join(slots)


running_players = [
    record(3, 3, "たろう", b"\x01\x02\x03", "taro@example.jp", "よろしく", T0 + 60, T0 + 660, 4, 1),
    record(12, 2, "はなこ", b"\x04\x05", "hana@example.jp", "ｶﾀｶﾅ", T0 + 90, T0 + 690, 5, 0),
    record(7, 2, "Player<3>", b"\x06", "", "&nbsp", T0, T0, 2, 0),
]
running_board = {(6, 6): 1, (6, 7): 1, (7, 7): 1, (6, 8): 2, (8, 8): 2, (8, 6): 3, (9, 6): 3,
                 (5, 5): -1, (3, 3): 101, (10, 10): 101}
full_roster = [record(i, 20 - i, f"player{i:02d}", bytes([i] * 16), f"p{i}@example.jp",
                      "ＡＢＣ", T0 + i, T0 + 600 + i, i % 5, i % 3) for i in range(1, 21)]
full_board = {(x, y): 1 + (x * 15 + y) % 20 for x in range(15) for y in range(15)}
damaged = bytearray(game_file(running_board, running_players))
damaged[65:290] = bytes(range(225))          # every cell code, dead ones too
damaged[316:320] = struct.pack("<i", 99)     # more players than slots
damaged[0:65] = b"h" * 65                    # a text without its NUL
damaged[344 + 164 + 8:344 + 164 + 41] = b"\xa4" * 33
damaged[344 + 164:344 + 168] = struct.pack("<i", -2**31)  # icon
game_files = {
    "created": game_file(state=0, start=T_AHEAD, next_start=T_AHEAD),
    "running": game_file(running_board, running_players, start=T_RUNNING, end=36_288_000,
                         next_start=T_RUNNING, last_update=T_RUNNING + 600),
    "ended_long_ago": game_file(running_board, running_players),
    "finished_full_roster": game_file(full_board, full_roster, state=2),
    "waiting": game_file(state=3, start=T_AHEAD, next_start=T_AHEAD),
    "waiting_missed": game_file(state=3, start=T0 + 86400, next_start=T0 + 86400),
    "pause_first_half": game_file(running_board, running_players, state=2,
                                  last_update=T_AHEAD, next_start=T_AHEAD),
    "waiting_in_pause": game_file(state=3, last_update=T_AHEAD, next_start=T_AHEAD),
    "cut_after_header": game_file(running_board, running_players)[:344],
    "cut_in_a_record": game_file(running_board, running_players)[:344 + 164 + 20],
    "longer_than_a_game": game_file(running_board, running_players) + b"trailing bytes",
    "damaged": bytes(damaged),
    "negative_count": game_file(running_board, running_players, count=-7),
    "extreme_times": game_file(running_board, running_players, turn=2**31 - 1,
                               last_update=-2**31, start=2**31 - 1, end=2**31 - 1,
                               restart=0, next_start=-2**31),
    "tied_scores": game_file(running_board, [record(i, s, f"t{i}") for i, s in
                                             enumerate([2, 5, 2, 5, 1, -1, 2**31 - 1], 1)]),
}
# A finished game seen at its own moments: in the second half of the pause,
# after the next start, and after the next game's end with the next start
# off the stored start's grid.
finished = game_file(running_board, running_players, state=2, last_update=T0 + 3600,
                     next_start=T0 + DAY)
off_grid = game_file(running_board, running_players, state=2, last_update=T0 + 3600,
                     next_start=T0 + DAY + 10_001)
views = {
    "pause_second_half": (finished, T0 + DAY - 100),
    "next_started": (finished, T0 + DAY + 100),
    "next_missed_off_grid": (off_grid, T0 + DAY + 10_001 + 3600),
    "before_the_epoch": (game_files["running"], -2**31),
    "last_second": (game_files["running"], 2**31 - 1),
}
game_data_seeds = {name: struct.pack("<i", VIEW) + body for name, body in game_files.items()}
game_data_seeds.update({name: struct.pack("<i", at) + body for name, (body, at) in views.items()})



# The site's own templates join these seeds when fuzz/run.sh runs the target.
template_seeds = {}
template_seeds.update({
    "brace_rules": b"{ message }{MESSAGE}{}x\n} text {reload}\n{reload}{reload}\n{unclosed\n"
                   b"<script>function s(x,y){ document.f.x.value=x; } {log}</script>\n",
    "across_the_cut": b"x" * 1018 + b"{message}\n" + b"y" * 1022 + b"\n{log}",
    "exact_chunks": b"a" * 1022 + b"\n" + b"b" * 1023 + b"{c}" + b"\n",
    "nul_bytes": b"a\0{log}\0b\n{re\0load}\n",
    "euc_text": "<p>{message}：ゲーム開始時刻は{start_time}です。{ページ}</p>\n".encode("euc_jp"),
    "footer_tags": b"<html><body>{map}\n{user_gazou}</BODY></body></HTML></html>\n",
    "no_line_end": b"{log}",
})


ZONEINFO = "/usr/share/zoneinfo"
zone_file_seeds = {}
for zone in ["Etc/GMT+12", "Asia/Tokyo", "Pacific/Kiritimati", "Australia/Lord_Howe",
             "Pacific/Chatham", "Europe/Dublin", "America/New_York"]:
    with open(os.path.join(ZONEINFO, zone), "rb") as f:
        zone_file_seeds[zone.replace("/", "_")] = f.read()


RULE = "-" * 33


def entry(head, name, comment="go"):
    return f"\n12/01 21:05 {head}  host : 192.0.2.1\n{name}「{comment}」\n"


def game_log(*moves, end=True):
    text = f"{RULE}\n2026/12/01(Tue) 21:00 ゲーム開始\n{RULE}\n" + "".join(moves)
    return (text + ("\nゲーム終了。\n" if end else "")).encode("euc_jp")


played = [
    entry("x:07 y:07 奪取:00", "太郎"), entry("x:09 y:09 奪取:00", "花子"),
    entry("x:08 y:08 奪取:00", "太郎"),
    "\n12/01 21:06 地雷を設置 host : h\n太郎「m」\n",
    "\n12/01 21:07 x:10 y:10 太郎の地雷を踏む host : h\n花子「(コメント無し)」\n",
    entry("x:05 y:08 奪取:00", "ゆき"),
    "\n12/01 21:06 地雷を設置 host : h\nゆき「m」\n",
    "\n12/01 21:06 地雷を設置 host : h\n太郎「m」\n",
    "\n12/01 21:08 x:06 y:07 地雷を設置しようとして逆に太郎の地雷を踏む host : h\nゆき「x」\n",
    entry("x:04 y:08 自爆", "ゆき"),
    entry("x:07 y:09 奪取:00", "ゆき"),
    "\n12/01 21:06 地雷を設置 host : h\nゆき「m」\n",
    "\n12/01 21:09 x:08 y:10 自分の地雷で自爆 host : h\nゆき「y」\n",
    entry("x:11 y:08 奪取:00", "花子"),
]
history_log_seeds = {
    "played": b"\x00" + game_log(*played),
    "played_range_2": b"\x09" + game_log(*played),
    "cut": b"\x20" + game_log(*played[:3], end=False)[:-9],
    "foreign_line": b"\x01" + game_log(played[0], "<b>hello</b>\n", played[1]),
    "no_start": b"\x02" + "".join(played).encode("euc_jp"),
    # Names and comments that hold 「: lines that split more than one way.
    "brackets": b"\x03" + game_log(entry("x:07 y:07 奪取:00", "「b"), entry("x:09 y:09 奪取:00", "p01「x", "c"),
                                  entry("x:08 y:08 奪取:00", "p01", "x「y」」")),
}


def write(target, seeds):
    folder = os.path.join(here, target)
    os.makedirs(folder, exist_ok=True)
    for name, body in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(body)


write("form", form_seeds)
write("euc_to_jis", euc_to_jis_seeds)
write("game_data", game_data_seeds)
write("template", template_seeds)
write("zone_file", zone_file_seeds)
write("history_log", history_log_seeds)
