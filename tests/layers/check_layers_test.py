#!/usr/bin/env python3
"""scripts/check-layers.py run on small trees: what it lets pass, what it names."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers.py"
README = ("# x\n\n## Layout\n\n"
          "Layers, bottom first: `io`; `store`; `page`; `game`, `account`; `history`. "
          "Text after the order: `nothing` here is a layer.\n")


def run(files, readme=README):
    """Exit status and standard error of the check on a tree of `files`."""
    with tempfile.TemporaryDirectory(prefix="check-layers-") as repo:
        root = pathlib.Path(repo)
        if readme is not None:
            (root / "README.md").write_text(readme)
        for name, text in files.items():
            path = root / "src" / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        r = subprocess.run([sys.executable, str(CHECK), repo], capture_output=True, text=True)
        return r.returncode, r.stderr


class CheckLayers(unittest.TestCase):
    def test_includes_of_the_own_folder_and_below_pass(self):
        code, err = run({
            "io/a.h": "#pragma once\n",
            "store/s.cpp": '#include "store/s.h"\n#include "io/a.h"\n#include <vector>\n',
            "game/g.cpp": '#include "page/p.h"\n  #  include "store/s.h"\n#include "io/a.h"\n',
            "history/h.cpp": '#include "game/g.h"\n#include "account/c.h"\n',
            "main.cpp": '#include "history/h.h"\n#include "io/a.h"\n',
            "notes.txt": '#include "history/h.h"\n',
        })
        self.assertEqual((code, err), (0, ""))

    def test_each_wrong_include_is_named_with_its_line(self):
        cases = [
            ({"page/p.cpp": '#include "page/p.h"\n\n#include "game/rules.h"\n'},
             'page/p.cpp:3: "game/rules.h" points up from page/'),
            ({"io/a.cpp": '#include "history/h.h"\n'}, 'io/a.cpp:1: "history/h.h" points up from io/'),
            ({"store/s.h": '#include "page/p.h"\n'}, 'store/s.h:1: "page/p.h" points up from store/'),
            ({"game/g.cpp": '#include "account/pw.h"\n'},
             'game/g.cpp:1: "account/pw.h" points sideways from game/'),
            ({"account/c.cpp": '#include "game/cycle.h"\n'},
             'account/c.cpp:1: "game/cycle.h" points sideways from account/'),
            ({"game/g.cpp": '#include "nothing/x.h"\n'},
             'game/g.cpp:1: "nothing/x.h": folder nothing/ has no place in the layer order'),
            ({"game/g.cpp": '#include "g.h"\n'}, 'game/g.cpp:1: "g.h" names no folder'),
            ({"extra/e.cpp": '#include "io/a.h"\n'},
             "extra/e.cpp: folder extra/ has no place in the layer order"),
        ]
        for files, line in cases:
            with self.subTest(line):
                code, err = run(files)
                self.assertEqual(code, 1)
                self.assertEqual(err, line + "\n")

    def test_a_readme_without_the_order_is_an_error_of_its_own(self):
        for readme in (None, "# x\n\nNo order here.\n"):
            with self.subTest(readme):
                code, err = run({"io/a.h": ""}, readme)
                self.assertEqual(code, 2)
                self.assertTrue(err.startswith("check-layers: "), err)


if __name__ == "__main__":
    unittest.main()
