#!/usr/bin/env python3
"""Writes the seed requests of the form target: real form bodies as the
game's pages post them, with names and comments in Shift_JIS, ISO-2022-JP
and EUC-JP. The first byte of a seed picks the method: 0x00 GET, 0x03 POST
with the exact length (see targets/form_fuzz.cpp)."""
import os
import urllib.parse

GET, POST = b"\x00", b"\x03"
here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "form")


def q(text, codec):
    return urllib.parse.quote_from_bytes(text.encode(codec)).encode()


seeds = {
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
os.makedirs(here, exist_ok=True)
for name, body in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(body)
