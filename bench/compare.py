#!/usr/bin/env python3
"""Whole processes side by side on the 3000-row x 26-column item workbook: velmora-cli against a
plain libzip + pugixml DOM reader and writer of the same sheet (bench/baseline/dom_baseline.cpp),
in interleaved rounds, each figure the median of its rounds, printed as ratios of this run.

    bench/compare.py [--build build/release] [--rounds 15] [--cpus 0,1] [--openpyxl]
                     [--libreoffice]

--cpus pins every command to those processors (as taskset would); the workbook is written once by
items_bench --make-workbook, and every command that saves works on a fresh copy of it. --openpyxl
adds openpyxl's read as an outside reference; it runs under this interpreter, which then needs
Debian's python3-openpyxl (as /usr/bin/python3 has it).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FIELDS = [
    ("No", "777777"), ("NameK", "새 이름"), ("NameE", "New name"), ("Part", "WEAPON"),
    ("Type", "무기"), ("ImgIdx", "1"), ("Atk", "41"), ("Def", "42"), ("Matk", "43"),
    ("Mdef", "44"), ("HP", "45"), ("AtkSpd", "46"), ("Weight", "47"), ("MoveSpd", "48"),
    ("Range", "49"), ("AtkType", "단검"), ("MoveType", "LAND"), ("CoolTime", "50"),
    ("Mana", "51"), ("Magic", "FIRE"),
]

SCRIPTS = {
    "import": ["tab\t0"],
    "edit20": ["tab\t0", "pick\t10"] + [f"set\t{f}\t{v}" for f, v in FIELDS] + ["apply", "save"],
    "delete": ["tab\t0", "pick\t1500", "delete", "save"],
    "undo": ["tab\t0", "pick\t1500", "delete", "undo", "save"],
    "save": ["tab\t0", "save"],
    "add": ["tab\t0", "pick\t10", "set\tNo\t999001", "add", "save"],
}

OPENPYXL_READ = """
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=sys.argv[2] == "ro")
with open(sys.argv[3], "w") as out:
    for row in book.worksheets[0].iter_rows(values_only=True):
        for v in row:
            out.write(("" if v is None else str(v)) + "\\n")
"""


PEAK_RSS = None  # bench/baseline/peak_rss, set in main


def run(argv, cwd, cpus, fresh=None):
    """Wall seconds, CPU seconds and peak resident MiB of one run; fails on a non-zero exit.
    The peak is the command's own, as peak_rss measures it: a process forked from this
    interpreter would count the interpreter's pages until it execs."""
    if fresh:
        shutil.copyfile(*fresh)
    preexec = (lambda: os.sched_setaffinity(0, cpus)) if cpus else None
    peak_file = os.path.join(cwd, "peak.txt")
    start = time.perf_counter()
    proc = subprocess.Popen([PEAK_RSS, peak_file] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, preexec_fn=preexec)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read()
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{' '.join(argv)} failed with {code}:\n{err.decode(errors='replace')}")
    with open(peak_file) as f:
        peak = int(f.read()) / 1024
    return wall, usage.ru_utime + usage.ru_stime, peak


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--cpus", help="comma-separated processors to pin to, e.g. 0,1")
    parser.add_argument("--openpyxl", action="store_true", help="add openpyxl as a reference")
    parser.add_argument("--libreoffice", action="store_true",
                        help="add the workbook as LibreOffice saves it (needs soffice)")
    args = parser.parse_args()
    bin_dir = os.path.join(os.path.abspath(args.build), "bin")
    cli = os.path.join(bin_dir, "velmora-cli")
    global PEAK_RSS
    PEAK_RSS = os.path.join(bin_dir, "peak_rss")
    dom = os.path.join(bin_dir, "dom_baseline")
    cpus = {int(c) for c in args.cpus.split(",")} if args.cpus else None

    work = tempfile.mkdtemp(prefix="velmora-compare-")
    try:
        book = os.path.join(work, "items.xlsx")
        copy = os.path.join(work, "copy.xlsx")
        subprocess.run([os.path.join(bin_dir, "items_bench"), "--make-workbook", book],
                       check=True)
        # Past the import's limits: a 10,000 x 40 item sheet, and 80,000 image rows.
        big = os.path.join(work, "big.xlsx")
        images = os.path.join(work, "images.xlsx")
        images_copy = os.path.join(work, "images-copy.xlsx")
        subprocess.run([os.path.join(bin_dir, "items_bench"), "--make-workbook", big, "10000",
                        "40"], check=True)
        subprocess.run([os.path.join(bin_dir, "items_bench"), "--make-workbook", images, "2999",
                        "26", "80000"], check=True)
        # The same workbook as LibreOffice saves it: shared strings, styles, its own markup.
        saved = None
        if args.libreoffice:
            subprocess.run(["soffice", "--headless", "--norestore",
                            "-env:UserInstallation=file://" + os.path.join(work, "profile"),
                            "--convert-to", "xlsx:Calc MS Excel 2007 XML", "--outdir",
                            os.path.join(work, "lo"), book], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            saved = os.path.join(work, "lo", "items.xlsx")
        for name, lines in SCRIPTS.items():
            with open(os.path.join(work, name + ".txt"), "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
        out = os.path.join(work, "out")

        def edit(name):
            return ([cli, "edit", copy, "--sheet", "1", "--script", name + ".txt"], (book, copy))

        commands = {
            "start-up (--version)": ([cli, "--version"], None),
            "dom read": ([dom, "read", book, out], None),
            "export-items": ([cli, "export-items", book, "--sheet", "1", "--output", out], None),
            "import (edit, no op)": edit("import"),
            "dom load-edit-save": ([dom, "edit", book, copy, "20"], None),
            "20 edits + apply + save": edit("edit20"),
            "delete + save": edit("delete"),
            "delete + undo + save": edit("undo"),
            "add + save": edit("add"),
            "export-items, 10000 x 40": (
                [cli, "export-items", big, "--sheet", "1", "--output", out], None),
            "export-items, 80,000 images": (
                [cli, "export-items", images, "--sheet", "1", "--output", out], None),
            "save, 80,000 images": (
                [cli, "edit", images_copy, "--sheet", "1", "--script", "save.txt"],
                (images, images_copy)),
        }
        if saved:
            commands["dom read, LibreOffice-saved"] = ([dom, "read", saved, out], None)
            commands["export-items, LibreOffice-saved"] = (
                [cli, "export-items", saved, "--sheet", "1", "--output", out], None)
        if args.openpyxl:
            commands["openpyxl read"] = ([sys.executable, "-c", OPENPYXL_READ, book, "rw", out],
                                         None)
            commands["openpyxl read-only"] = (
                [sys.executable, "-c", OPENPYXL_READ, book, "ro", out], None)

        figures = {name: [] for name in commands}
        for name, (argv, fresh) in commands.items():  # warm-up
            run(argv, work, cpus, fresh)
        for _ in range(args.rounds):
            for name, (argv, fresh) in commands.items():
                figures[name].append(run(argv, work, cpus, fresh))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    def median(name, i):
        return statistics.median(f[i] for f in figures[name])

    pinned = ",".join(map(str, sorted(cpus))) if cpus else "none"
    print(f"{args.rounds} interleaved rounds, nproc {os.cpu_count()}, "
          f"usable {len(os.sched_getaffinity(0))}, pinned to {pinned}")
    print(f"{'command':28} {'wall ms':>9} {'cpu ms':>9} {'peak MiB':>9}")
    for name in commands:
        print(f"{name:28} {median(name, 0) * 1e3:9.1f} {median(name, 1) * 1e3:9.1f} "
              f"{median(name, 2):9.1f}")

    def ratio(a, b, goal, i=0):
        print(f"  {a + ' / ' + b:52} {median(a, i) / median(b, i):6.2f}  ({goal})")

    print("Ratios of wall-time medians (goal in brackets):")
    ratio("export-items", "dom read", "<= 0.5")
    ratio("20 edits + apply + save", "dom load-edit-save", "<= 1.0")
    ratio("delete + save", "import (edit, no op)", "<= 1.5")
    ratio("delete + undo + save", "import (edit, no op)", "<= 2")
    ratio("add + save", "import (edit, no op)", "the cost of the row it adds")
    ratio("start-up (--version)", "dom read", "start-up's share of a read")
    ratio("export-items, 10000 x 40", "export-items", "<= 1.2")
    ratio("export-items, 80,000 images", "export-items", "what its image rows need")
    ratio("save, 80,000 images", "import (edit, no op)", "what its image rows need")
    if args.libreoffice:
        ratio("export-items, LibreOffice-saved", "dom read, LibreOffice-saved", "<= 0.5")
    if args.openpyxl:
        ratio("openpyxl read", "export-items", "openpyxl's time per Velmora's")
        ratio("openpyxl read-only", "export-items", "openpyxl's time per Velmora's")
    print("Peak resident memory:")
    ratio("export-items", "dom read", "<= 1.0", 2)
    ratio("20 edits + apply + save", "dom load-edit-save", "<= 1.0", 2)
    ratio("delete + undo + save", "dom load-edit-save", "<= 1.0", 2)
    ratio("add + save", "dom load-edit-save", "<= 1.0", 2)
    ratio("export-items, 80,000 images", "dom read", "<= 1.0", 2)
    ratio("save, 80,000 images", "dom load-edit-save", "<= 1.0", 2)


if __name__ == "__main__":
    main()
