#!/usr/bin/env python3
"""Extracts the interface texts into translations/velmora_en.ts, keeping the translations there.

lupdate cannot see the texts of the data tables (dialog templates, menus, prompts) nor the fixed
messages of the core, which the window translates where it shows them; this script finds them,
and the QCoreApplication::translate calls of the window code. Texts without Hangul are English
already and translate to themselves. Run it after changing an interface text, then translate
what it marks unfinished; --check (a test) only says whether the file is up to date.
"""
import html
import re
import sys
from pathlib import Path
from xml.etree import ElementTree

ROOT = Path(__file__).resolve().parent.parent
TS = ROOT / "translations" / "velmora_en.ts"
HANGUL = re.compile("[\uac00-\ud7a3]")
C_STRING = r'"(?:[^"\\]|\\.)*"'
U_STRINGS = r'(?:u' + C_STRING + r'\s*)+'


ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"'}


def unquote(literals):
    text = "".join(p[1:-1] for p in re.findall(C_STRING, literals))
    return re.sub(r"\\(.)", lambda m: ESCAPES[m.group(1)], text)


def dialogs():
    for path in sorted((ROOT / "src/resources").glob("dialog_*.cpp")):
        s = path.read_text()
        context = "Dialog" + re.search(r"dialog_(\d+)", path.name).group(1)
        for m in re.finditer(r"K::(?:Static|PushButton),\s*(" + U_STRINGS + ")", s):
            yield context, unquote(m.group(1))
        for m in re.finditer(r"\bLabel\((" + U_STRINGS + ")", s):
            yield context, unquote(m.group(1))
        for m in re.finditer(r"DialogTemplate\s+\w+\s*\{\s*\d+,\s*(" + U_STRINGS + ")", s):
            yield context, unquote(m.group(1))


def frame_tables():
    s = (ROOT / "src/app/frame_resources.cpp").read_text()
    for m in re.finditer(r"\{K::(?:Submenu|Command),\s*[\w:]+,\s*(" + U_STRINGS + r")\}", s):
        yield "MainMenu", unquote(m.group(1))
    prompts = s[s.index("CommandPrompt("):s.index("MainMenu()")]
    for m in re.finditer(r"return\s+(" + U_STRINGS + ");", prompts):
        yield "CommandPrompt", unquote(m.group(1))
    h = (ROOT / "src/app/frame_resources.h").read_text()
    strings = h[h.index("namespace str"):]
    for m in re.finditer(r"k(\w+)\s*=\s*(" + U_STRINGS + ");", strings):
        if m.group(1) != "OleInitFailed":
            yield "FrameStrings", unquote(m.group(2))


# Core texts that reach the window as messages, by file and the part of it that holds them (the
# edit captions too, which the Undo menu shows).
CORE_MESSAGES = [
    ("src/common/messages.h", None), ("src/items/item_editing.cpp", None),
    ("src/items/item_table.cpp", "ItemEditCaption("), ("src/preview/animation_set.cpp", None),
    ("src/preview/sprite_mgr.cpp", None), ("src/app/frame_resources.h", "kOleInitFailed"),
]


def character_stats():
    s = (ROOT / "src/characters/character_stats.cpp").read_text()
    s = s[s.index("StatRows()"):]
    for m in re.finditer(r"\{(" + U_STRINGS + "),", s[:s.index("return rows;")]):
        yield "CharacterStats", unquote(m.group(1))
    h = (ROOT / "src/characters/character_stats.h").read_text()
    for m in re.finditer(r"kStat\w+Caption\s*=\s*(" + U_STRINGS + ");", h):
        yield "CharacterStats", unquote(m.group(1))


def core_messages():
    for name, start in CORE_MESSAGES:
        s = (ROOT / name).read_text()
        if start:
            s = s[s.index(start):]
            s = s[:s.index(";" if start.startswith("k") else "\n}\n")]
        for m in re.finditer(U_STRINGS, s):
            text = unquote(m.group(0))
            if HANGUL.search(text):
                yield "Messages", text


def window_code():
    for path in sorted(list((ROOT / "src/app").glob("*.cpp")) +
                       list((ROOT / "src/form").glob("*.cpp"))):
        s = path.read_text()
        for m in re.finditer(r'translate\(\s*"(\w+)",\s*((?:' + C_STRING + r'\s*)+)\)', s):
            yield m.group(1), unquote(m.group(2))
        for m in re.finditer(r'UiText\(\s*"(\w+)",[^;]*?\)', s, re.S):
            for lit in re.finditer(U_STRINGS, m.group(0)):
                yield m.group(1), unquote(lit.group(0))
        if path.stem in ("frame_dialogs", "check_panel", "db_main_view"):
            for lit in re.finditer(U_STRINGS, s):
                text = unquote(lit.group(0))
                if HANGUL.search(text):
                    yield path.stem, text


def main():
    found = {}
    for context, text in [*dialogs(), *frame_tables(), *character_stats(), *core_messages(), *window_code()]:
        if text:
            found.setdefault(context, {}).setdefault(text, None)
    known = {}
    if TS.exists():
        for ctx in ElementTree.parse(TS).getroot().iter("context"):
            name = ctx.findtext("name")
            for msg in ctx.iter("message"):
                tr = msg.find("translation")
                if tr is not None and tr.text and tr.get("type") != "unfinished":
                    known[(name, msg.findtext("source"))] = tr.text
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
           '<TS version="2.1" language="en_US" sourcelanguage="ko_KR">']
    missing = 0
    for context in sorted(found):
        out += ["<context>", f"    <name>{context}</name>"]
        for text in found[context]:
            tr = known.get((context, text)) or ("" if HANGUL.search(text) else text)
            attr = "" if tr else ' type="unfinished"'
            missing += not tr
            out += ["    <message>", f"        <source>{html.escape(text, False)}</source>",
                    f"        <translation{attr}>{html.escape(tr, False)}</translation>",
                    "    </message>"]
        out.append("</context>")
    out.append("</TS>")
    text = "\n".join(out) + "\n"
    count = f"{sum(map(len, found.values()))} texts, {missing} untranslated"
    if "--check" in sys.argv:
        # The tests' run: the file stays as it is, and must be what this script would write.
        current = TS.read_text(encoding="utf-8") if TS.exists() else ""
        if current != text or missing:
            print(f"{TS.relative_to(ROOT)} is out of date ({count}): run {Path(__file__).name}")
            return 1
        return 0
    TS.parent.mkdir(exist_ok=True)
    TS.write_text(text, encoding="utf-8")
    print(f"{TS.relative_to(ROOT)}: {count}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
