#!/usr/bin/env python3
"""Checks floors.py on small trees: an upward include fails the check until the
allow-list gives its reason, and a reason left behind by a removed include fails too."""
import pathlib
import subprocess
import sys
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parent / "floors.py"


def run(root):
    r = subprocess.run([sys.executable, str(SCRIPT), "--check", str(root)], capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def write(root, name, text):
    p = root / name
    p.parent.mkdir(parents=True, exist_ok=True)
    p.write_text(text)


def main():
    failures = []

    def expect(what, cond):
        if not cond:
            failures.append(what)

    with tempfile.TemporaryDirectory() as d:
        root = pathlib.Path(d)
        write(root, "core/a.cpp", '#include "core/a.h"\n')
        write(root, "protocol/p.cpp", '#include "core/a.h"\n#include "charsets/c.h"\n')
        rc, out, _ = run(root)
        expect("downward includes pass", rc == 0 and "total upward includes: 0" in out)

        write(root, "core/b.cpp", '#include "commands/x.h"\n  #  include "interp/y.h" // why\n')
        rc, out, err = run(root)
        expect("an unlisted upward include fails", rc == 1 and "core/b.cpp includes commands/x.h" in err)
        expect("both upward includes are counted", "total upward includes: 2" in out)
        expect("the count is by file", "  2 core/b.cpp: commands/x.h interp/y.h" in out)

        write(root, "scripts/floors-allowed.txt", "core/b.cpp commands/x.h  # reason\ncore/b.cpp interp/y.h\n")
        rc, _, err = run(root)
        expect("a line without a reason is refused", rc == 1 and "floors-allowed.txt:2" in err)

        write(root, "scripts/floors-allowed.txt",
              "# comment line\ncore/b.cpp commands/x.h  # reason\ncore/b.cpp interp/y.h  # reason\n")
        rc, _, err = run(root)
        expect("listed upward includes pass", rc == 0 and not err)

        write(root, "core/b.cpp", '#include "commands/x.h"\n')
        rc, _, err = run(root)
        expect("a stale line fails", rc == 1 and "no longer includes interp/y.h" in err)

    for f in failures:
        print("FAILED:", f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
