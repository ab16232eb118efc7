#!/usr/bin/env python3
"""Extracts the interface texts into translations/velmora_en.ts and velmora_ko.ts, keeping the
translations there.

lupdate cannot see the texts of the data tables (dialog templates, menus, prompts) nor the fixed
messages of the core, which the window translates where it shows them; this script finds them,
the QCoreApplication::translate calls of the window code and every text written Ui(u"...").
velmora_en.ts gives every Korean text its English form; texts without Hangul are English already
and translate to themselves there. velmora_ko.ts gives the core's own English messages (context
Messages) their Korean form for the Korean interface. Run it after changing an interface text,
then translate what it marks unfinished; --check (a test) only says whether the files are up to
date.
"""
import html
import re
import sys
from pathlib import Path
from xml.etree import ElementTree

ROOT = Path(__file__).resolve().parent.parent
TS = ROOT / "translations" / "velmora_en.ts"
KO_TS = ROOT / "translations" / "velmora_ko.ts"
HANGUL = re.compile("[\uac00-\ud7a3]")
C_STRING = r'"(?:[^"\\]|\\.)*"'
U_STRINGS = r'(?:u' + C_STRING + r'\s*)+'


ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"'}


def unquote(literals):
    text = "".join(p[1:-1] for p in re.findall(C_STRING, literals))
    return re.sub(r"\\(.)", lambda m: ESCAPES[m.group(1)], text)


def dialogs():
    for path in sorted((ROOT / "src/resources").glob("dialog_[0-9]*.cpp")):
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
    ("src/items/item_table.cpp", "ItemEditCaption("), ("src/app/frame_resources.h", "kOleInitFailed"),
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
    # The texts every data file shares, English ones too.
    s = (ROOT / "src/common/messages.h").read_text()
    for m in re.finditer(r"constexpr std::u16string_view k\w+\s*=\s*(" + U_STRINGS + ");", s):
        yield "Messages", unquote(m.group(1))
    # Every fixed text of a message written Ui(u"..."), in the core and the window alike.
    for path in sorted((ROOT / "src").rglob("*.cpp")) + sorted((ROOT / "src").rglob("*.h")):
        for m in re.finditer(r"\bUi\(\s*(" + U_STRINGS + r")\s*\)", path.read_text()):
            yield "Messages", unquote(m.group(1))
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
                       list((ROOT / "src/form").glob("*.cpp")) +
                       list((ROOT / "src/preview/widget").glob("*.cpp"))):
        s = path.read_text()
        for m in re.finditer(r'translate\(\s*"(\w+)",\s*((?:' + C_STRING + r'\s*)+)\)', s):
            yield m.group(1), unquote(m.group(2))
        for m in re.finditer(r'UiText\(\s*"(\w+)",[^;]*?\)', s, re.S):
            for lit in re.finditer(U_STRINGS, m.group(0)):
                yield m.group(1), unquote(lit.group(0))
        if path.stem in ("frame_dialogs", "check_panel"):
            for lit in re.finditer(U_STRINGS, s):
                text = unquote(lit.group(0))
                if HANGUL.search(text):
                    yield path.stem, text


def read_known(path):
    known = {}
    if path.exists():
        for ctx in ElementTree.parse(path).getroot().iter("context"):
            name = ctx.findtext("name")
            for msg in ctx.iter("message"):
                tr = msg.find("translation")
                if tr is not None and tr.text and tr.get("type") != "unfinished":
                    known[(name, msg.findtext("source"))] = tr.text
    return known


def ts_text(found, known, header, default):
    """The .ts file's text and how many of its texts lack a translation."""
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>", header]
    missing = 0
    for context in sorted(found):
        out += ["<context>", f"    <name>{context}</name>"]
        for text in found[context]:
            tr = known.get((context, text)) or default(text)
            attr = "" if tr else ' type="unfinished"'
            missing += not tr
            out += ["    <message>", f"        <source>{html.escape(text, False)}</source>",
                    f"        <translation{attr}>{html.escape(tr, False)}</translation>",
                    "    </message>"]
        out.append("</context>")
    out.append("</TS>")
    return "\n".join(out) + "\n", missing


def main():
    found = {}
    for context, text in [*dialogs(), *frame_tables(), *character_stats(), *core_messages(), *window_code()]:
        if text:
            found.setdefault(context, {}).setdefault(text, None)
    # The Korean interface needs Korean only for the core's own English messages.
    korean = {"Messages": {t: None for t in found.get("Messages", {}) if not HANGUL.search(t)}}
    files = [
        (TS, ts_text(found, read_known(TS),
                     '<TS version="2.1" language="en_US" sourcelanguage="ko_KR">',
                     lambda t: "" if HANGUL.search(t) else t), found),
        (KO_TS, ts_text(korean, read_known(KO_TS),
                        '<TS version="2.1" language="ko_KR" sourcelanguage="en_US">',
                        lambda t: ""), korean),
    ]
    status = 0
    for path, (text, missing), texts in files:
        count = f"{sum(map(len, texts.values()))} texts, {missing} untranslated"
        if "--check" in sys.argv:
            # The tests' run: the file stays as it is, and must be what this script would write.
            current = path.read_text(encoding="utf-8") if path.exists() else ""
            if current != text or missing:
                print(f"{path.relative_to(ROOT)} is out of date ({count}): run {Path(__file__).name}")
                status = 1
            continue
        path.parent.mkdir(exist_ok=True)
        path.write_text(text, encoding="utf-8")
        print(f"{path.relative_to(ROOT)}: {count}")
    return status


if __name__ == "__main__":
    sys.exit(main())
