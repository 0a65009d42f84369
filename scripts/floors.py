#!/usr/bin/env python3
"""Lists the includes that reach from a lower floor of the tree to a higher one.

The floors, lowest first, are FLOORS below: a file may include headers of its own floor
and of the floors under it.  An include of a header on a higher floor is "upward".
Each upward include that must stay is one line of scripts/floors-allowed.txt:

    including/file.cpp  included/header.h  # why it cannot go through a table

Usage: floors.py [--check] [ROOT]
  prints the upward includes by file and their total; with --check it also exits 1
  when an upward include is missing from the allow-list, or a line there no longer
  matches one (so the list stays as short as the tree).
"""
import pathlib
import re
import sys

FLOORS = ["core", "charsets", "protocol", "interp", "connect", "security", "commands", "ftp", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/[^"]+"')


def upward(root):
    rank = {d: i for i, d in enumerate(FLOORS)}
    found = []
    for d in FLOORS:
        base = root / d
        if not base.is_dir():
            continue
        for f in sorted(base.rglob("*")):
            if f.suffix not in (".cpp", ".h"):
                continue
            rel = f.relative_to(root).as_posix()
            for line in f.read_text(errors="replace").splitlines():
                m = INCLUDE.match(line)
                if m and m.group(1) in rank and rank[m.group(1)] > rank[d]:
                    target = line.split('"')[1]
                    found.append((rel, target))
    return found


def allowed(root):
    entries = {}
    path = root / "scripts" / "floors-allowed.txt"
    if not path.exists():
        return entries, []
    bad = []
    for n, line in enumerate(path.read_text().splitlines(), 1):
        body = line.split("#", 1)
        fields = body[0].split()
        if not fields:
            continue
        if len(fields) != 2 or len(body) < 2 or not body[1].strip():
            bad.append(f"floors-allowed.txt:{n}: want 'file header  # reason'")
            continue
        entries[(fields[0], fields[1])] = n
    return entries, bad


def main(argv):
    check = "--check" in argv
    rest = [a for a in argv if a != "--check"]
    root = pathlib.Path(rest[0] if rest else pathlib.Path(__file__).resolve().parent.parent)
    found = upward(root)
    by_file = {}
    for f, t in found:
        by_file.setdefault(f, []).append(t)
    for f in sorted(by_file, key=lambda k: (-len(by_file[k]), k)):
        print(f"{len(by_file[f]):3d} {f}: {' '.join(by_file[f])}")
    print(f"total upward includes: {len(found)}")
    if not check:
        return 0
    entries, problems = allowed(root)
    for f, t in found:
        if (f, t) not in entries:
            problems.append(f"{f} includes {t} from a higher floor, and floors-allowed.txt has no reason for it")
    have = set(found)
    for key, n in entries.items():
        if key not in have:
            problems.append(f"floors-allowed.txt:{n}: {key[0]} no longer includes {key[1]}; drop the line")
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
