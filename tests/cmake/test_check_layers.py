"""The include rules of cmake/check_layers.py, on a small tree of two libraries and a programs-only folder
(empty archives: these rules read sources, not symbols).

    python3 -m unittest discover -s tests/cmake
"""

import contextlib
import io
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir, "cmake"))
import check_layers  # noqa: E402


class IncludeRules(unittest.TestCase):
    # The includes of the upper library's one source, and what the check says of them (None: it passes).
    CASES = [
        (['"Lower/Lower.h"'], None),
        (['"Lower/Lower.h"', "<vector>"], None),
        ([], "vorna_upper declares vorna_lower but includes nothing of it"),
        (['"Lower/Lower.h"', '"Program/Modules.h"'],
         "vorna_upper includes Program/Modules.h (Upper/Upper.cpp), which only the programs"),
    ]

    def check(self, includes):
        with tempfile.TemporaryDirectory() as root:
            for folder in ("Lower", "Upper", "Program"):
                os.mkdir(os.path.join(root, folder))
                subprocess.run(["ar", "rc", os.path.join(root, folder + ".a")], check=True)
            with open(os.path.join(root, "Upper", "Upper.cpp"), "w") as source:
                source.writelines(f"#include {include}\n" for include in includes)
            manifest = os.path.join(root, "layers.manifest")
            with open(manifest, "w") as lines:
                lines.write(f"vorna_lower {root}/Lower.a {root}/Lower\n")
                lines.write(f"vorna_upper {root}/Upper.a {root}/Upper vorna_lower\n")
                lines.write(f"programs-only {root}/Program\n")
            report = io.StringIO()
            with contextlib.redirect_stderr(report):
                status = check_layers.main(manifest)
            return status, report.getvalue()

    def test_cases(self):
        for includes, expected in self.CASES:
            with self.subTest(includes=includes):
                status, report = self.check(includes)
                if expected is None:
                    self.assertEqual((status, report), (0, ""))
                else:
                    self.assertEqual(status, 1)
                    self.assertIn(expected, report)


if __name__ == "__main__":
    unittest.main()
