#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The two architecture checks on small trees of their own: each fault they
exist for is reported with its place, and a clean tree passes."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

MAP = textwrap.dedent("""\
    # Map

    `src/low/low.hpp` holds `LowThing`; `kLimit` in `src/low/low.hpp`.
    The tests: `tests/*_test.cpp`, `tests/cases/<name>/`, run by `run_low`.

    ```
    NotInTheSources, `NeitherThis`
    ```

    ### Who may include what

    | Files under | May include from | Qt |
    |---|---|---|
    | `src/low/` | the generated `gen/config.hpp` | no |
    | `src/high/` | `src/low/` | no |
    | `src/high/qt/` | `src/high/`, `src/low/` | yes |

    What uses what, as the `target_link_libraries` lines state it:

    ```
    tool    = high + high/qt (the program)
    low     -> nothing
    high    -> low; privately zlib (a remark, no use)
    high/qt -> high, low, Qt6::Widgets
    ```

    ## After
    """)

TREE = {
    "src/low/low.hpp": '#include "gen/config.hpp"\n#include <string>\nint LowThing(); constexpr int kLimit = 4;\n',
    "src/high/high.cpp": '#include "low/low.hpp"\n#include "high.hpp"\n// #include "high/qt/view.hpp" (not any more)\n',
    "src/high/high.hpp": "#pragma once\n",
    "src/high/qt/view.cpp": '#include <QWidget>\n#include "../high.hpp"\n#include "high/qt/view.hpp"\n',
    "src/high/qt/view.hpp": "#pragma once\n",
    "tests/low_test.cpp": "// LowThing\n",
    "tests/cases/one/input.txt": "1\n",
    "tests/CMakeLists.txt": "add_executable(run_${name} ${name}.cpp)\n",
    "src/low/CMakeLists.txt": "add_library(low_lib STATIC low.cpp)\n",
    "src/high/CMakeLists.txt": "add_library(high_lib STATIC high.cpp)\n"
                               "target_link_libraries(high_lib PUBLIC low_lib)\n"
                               "# target_link_libraries(high_lib PUBLIC gone) (not any more)\n"
                               "target_link_libraries(high_lib PRIVATE ZLIB::ZLIB)\n"
                               "add_executable(tool main.cpp)\ntarget_link_libraries(tool PRIVATE high_lib high_qt)\n",
    "src/high/qt/CMakeLists.txt": "add_library(high_qt STATIC view.cpp)\n"
                                  "target_link_libraries(high_qt\n  PUBLIC high_lib low_lib Qt6::Widgets)\n",
}


def run(script, tree, doc):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**tree, "docs/architecture.md": doc}.items():
            if text is None:
                continue
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        p = subprocess.run([sys.executable, os.path.join(HERE, script), root], capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr


class IncludesPointDown(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run("check_includes.py", TREE, MAP), (0, ""))

    def test_each_fault_is_named_with_file_line_and_include(self):
        cases = [
            ("an include up", "src/low/low.cpp", '\n\n#include "high/high.hpp"\n',
             'src/low/low.cpp:3: #include "high/high.hpp": low/ may not include from high/'),
            ("into a backend from its parent layer", "src/high/more.cpp", '#include "high/qt/view.hpp"\n',
             'src/high/more.cpp:1: #include "high/qt/view.hpp": high/ may not include from high/qt/'),
            ("beside the file, resolved", "src/low/x.cpp", '#include "../high/high.hpp"\n',
             'src/low/x.cpp:1: #include "../high/high.hpp": low/ may not include from high/'),
            ("Qt outside its layer", "src/high/ui.cpp", "#  include <QtWidgets/QLabel>\n",
             "src/high/ui.cpp:1: #include <QtWidgets/QLabel>: Qt outside"),
            ("a folder the table does not know", "src/other/o.cpp", "\n",
             "src/other/o.cpp: its folder has no row in the include table"),
            ("an include into no layer", "src/high/h2.cpp", '#include "gen/other.hpp"\n',
             "lies in no layer of the include table"),
        ]
        for name, path, text, expected in cases:
            with self.subTest(name):
                rc, out = run("check_includes.py", {**TREE, path: text}, MAP)
                self.assertEqual(rc, 1, out)
                self.assertIn(expected, out)

    def test_table_that_cannot_be_read_fails(self):
        for name, doc in [
            ("no heading", MAP.replace("### Who may include what", "### Something else")),
            ("a Qt cell that is neither", MAP.replace("| `src/low/` | the generated `gen/config.hpp` | no |",
                                                      "| `src/low/` | the generated `gen/config.hpp` | maybe |")),
            ("a row twice", MAP.replace("| `src/high/` |", "| `src/low/` |")),
        ]:
            with self.subTest(name):
                rc, out = run("check_includes.py", TREE, doc)
                self.assertEqual(rc, 1, out)
                self.assertIn("docs/architecture.md", out)


class MapNamesWhatExists(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(run("check_map.py", TREE, MAP), (0, ""))

    def test_each_wrong_name_is_reported(self):
        cases = [
            ("a path that is not there", MAP.replace("`src/low/low.hpp` holds", "`src/low/gone.hpp` holds"),
             {}, "docs/architecture.md:3: `src/low/gone.hpp`: no such path"),
            ("a glob that matches nothing", MAP.replace("`tests/*_test.cpp`", "`tests/*_check.cpp`"),
             {}, "`tests/*_check.cpp`: no such path"),
            ("a placeholder folder with nothing in it", MAP, {"tests/cases/one/input.txt": None},
             "`tests/cases/<name>/`: no such path"),
            ("a symbol the sources lack", MAP.replace("`LowThing`", "`LowThings`"), {},
             "`LowThings`: LowThings occurs nowhere in the sources"),
            ("a symbol in the wrong file", MAP.replace("`kLimit` in `src/low/low.hpp`",
                                                       "`kLimit` in `src/high/high.hpp`"), {},
             "`kLimit` is said to be in `src/high/high.hpp`, which does not name it"),
            ("a bare file name nowhere", MAP + "See `gone.cpp`.\n", {}, "`gone.cpp`: no file of that name"),
        ]
        for name, doc, change, expected in cases:
            with self.subTest(name):
                rc, out = run("check_map.py", {**TREE, **change}, doc)
                self.assertEqual(rc, 1, out)
                self.assertIn(expected, out)

    def test_link_block_that_the_cmake_files_do_not_bear_out_is_reported(self):
        cases = [
            ("a link the line leaves out", MAP.replace("high/qt -> high, low,", "high/qt -> high,"), {},
             "docs/architecture.md:24: high/qt links low, which the line does not name"),
            ("a use nothing links", MAP.replace("low     -> nothing", "low     -> image"), {},
             "low is said to use image, which it links not at all"),
            ("a private link said to be public", MAP.replace("low; privately zlib", "low, zlib"), {},
             "high is said to use zlib, which it links privately"),
            ("a link the sources dropped", MAP, {"src/high/CMakeLists.txt": "add_library(high_lib STATIC high.cpp)\n"
                                                 "add_executable(tool main.cpp)\n"
                                                 "target_link_libraries(tool PRIVATE high_lib high_qt)\n"},
             "high is said to use low, which it links not at all"),
            ("a folder with targets and no line", MAP.replace("low     -> nothing\n", ""), {},
             "src/low/ makes low_lib but has no line in the block"),
            ("a program's line short of a link", MAP.replace("tool    = high + high/qt", "tool    = high"), {},
             "tool links high/qt, which the line does not name"),
            ("a line of neither form", MAP.replace("low     -> nothing", "low uses nothing"), {},
             "neither \"folder -> uses\" nor \"program = folders\""),
            ("no block at all", MAP.replace("What uses what", "What is what"), {}, "no \"What uses what\" block"),
        ]
        for name, doc, change, expected in cases:
            with self.subTest(name):
                rc, out = run("check_map.py", {**TREE, **change}, doc)
                self.assertEqual(rc, 1, out)
                self.assertIn(expected, out)

    def test_symbol_known_only_to_the_map_itself_fails(self):
        # The page naming a symbol does not make it exist.
        rc, out = run("check_map.py", {**TREE, "tests/low_test.cpp": "\n"}, MAP)
        self.assertEqual(rc, 0, out)  # LowThing is still in src/low/low.hpp
        rc, out = run("check_map.py", {**TREE, "tests/low_test.cpp": "\n", "src/low/low.hpp": "int kLimit;\n"}, MAP)
        self.assertEqual(rc, 1, out)
        self.assertIn("`LowThing`: LowThing occurs nowhere", out)


if __name__ == "__main__":
    unittest.main()
