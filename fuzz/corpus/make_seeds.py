#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets, one folder per target:

form: real form bodies as the game's pages post them, with names and
  comments in Shift_JIS, ISO-2022-JP and EUC-JP. The first byte of a seed
  picks the method: 0x00 GET, 0x03 POST with the exact length (see
  targets/form_fuzz.cpp).
euc_to_jis: the EUC-JP texts of the reminder mail."""
import os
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


def write(target, seeds):
    folder = os.path.join(here, target)
    os.makedirs(folder, exist_ok=True)
    for name, body in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(body)


write("form", form_seeds)
write("euc_to_jis", euc_to_jis_seeds)
