#!/usr/bin/env python3
"""Writes program_text.dict: the command names of the core and text
command tables, the particles, the block words and the punctuation of the
language, each in CP932 as libFuzzer's dictionary wants it. Run it again
when commands are added: python3 fuzz/make_dict.py"""
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent
words = set()
for folder in ("src/core", "src/text"):
    for source in sorted((root / folder).glob("*.cpp")):
        for name, args in re.findall(r'^\s*\{"([^"]+)", "([^"]*)", \d+', source.read_text(), re.M):
            words.add(name)
            words.update(p for p in re.findall(r"[^?,]+", args) if p)
words.update("を に で から まで と へ が の は より として ならば 違えば ここから ここまで "
             "もし 回 間 反復 条件 それ そして ＝ 「 」 『 』 （ ） 、 。 ＊ ＃ ＾ ‘ ’ "
             "= ( ) { } [ ] + - * / % & | ^ < > <= >= <> == ! ' \" , . ; : ~ \\ \r\n \t".split(" "))
words.update(["\r\n", "\t", "■", "●", "1", "0", "-1", "1E308", "$FF", "　"])

def escape(data):
    out = []
    for b in data:
        if 0x20 <= b < 0x7F and b not in (0x22, 0x5C):
            out.append(chr(b))
        else:
            out.append("\\x%02X" % b)
    return "".join(out)

lines = ["# The words of the language in CP932 (made by make_dict.py)."]
for word in sorted(words):
    if not word:
        continue
    try:
        data = word.encode("cp932")
    except UnicodeEncodeError:
        continue
    lines.append('"%s"' % escape(data))
(root / "fuzz" / "program_text.dict").write_text("\n".join(lines) + "\n")
