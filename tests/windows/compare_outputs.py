#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""quorvel-cli.exe under Wine against the Linux quorvel-cli, byte for byte.

Each case runs the same commands with each program in a folder of its own
holding the same files: the standard output, the standard error, the exit
status and every file in the folder afterwards must be the same bytes. The
cases: every subcommand on the example plan and on random plans (also read
as CR LF and as CSV), then every example command of the README and of the
man page, run by bash with `quorvel-cli` on PATH standing for either program.

Usage: compare_outputs.py LINUX_CLI WINDOWS_EXE SOURCE_DIR [--plans N] [--seed S]
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

# The system's own text of an error, Linux's and Windows', where both
# programs fail alike: everything else of a message must be the same.
SAME_REASONS = [
    (b"No such file or directory", b"File not found"),
]

EXAMPLE_FILES = ["QUORVEL.ini", "modem.bin", "tuneup.bin", "plan.txt"]
MODEM_TX1_SLOT = 0x3A18  # the modem half's text slot of memory 1 TX


class Program:
    def __init__(self, name, prefix):
        self.name = name
        self.prefix = prefix  # the command line before the arguments

    def run(self, args, cwd, stdin=b""):
        try:
            done = subprocess.run(self.prefix + args, cwd=cwd, input=stdin, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            return "hung", b"", b""
        return done.returncode, done.stdout, done.stderr


def folder_bytes(folder):
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return files


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def describe(label, a, b):
    at = first_difference(a, b)
    return "%s differs at byte %d (%d vs %d bytes): linux %r / windows %r" % (
        label, at, len(a), len(b), a[max(0, at - 20):at + 40], b[max(0, at - 20):at + 40])


class Comparison:
    def __init__(self, linux, windows, source, scratch):
        self.linux = linux
        self.windows = windows
        self.source = source
        self.scratch = scratch
        self.commands = 0
        self.retries = 0
        self.failures = []

    def folder(self, side, case, files):
        folder = os.path.join(self.scratch, case, side)
        os.makedirs(folder)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        return folder

    def case(self, name, files, steps):
        """steps: (args, stdin) pairs, run in order in each side's folder."""
        folders = {side: self.folder(side, name, files) for side in ("linux", "windows")}
        for args, stdin in steps:
            self.commands += 1
            results = {}
            for side, program in (("linux", self.linux), ("windows", self.windows)):
                results[side] = program.run(args, folders[side], stdin)
            # Under load, Wine now and then ends a program at its start with
            # status 1 and no output (seen twice in some 5,000 runs, never
            # again on the same command). quorvel-cli never fails silently:
            # such a run is made once more, and counted.
            if results["windows"] == (1, b"", b"") and results["linux"] != (1, b"", b""):
                self.retries += 1
                results["windows"] = self.windows.run(args, folders["windows"], stdin)
            (ls, lo, le), (ws, wo, we) = results["linux"], results["windows"]
            for linux_text, windows_text in SAME_REASONS:
                lo, le = lo.replace(linux_text, windows_text), le.replace(linux_text, windows_text)
            where = "%s: quorvel-cli %s" % (name, " ".join(args))
            if ls != ws:
                self.failures.append("%s: exit status linux %s, windows %s (stderr %r / %r)" % (where, ls, ws, le, we))
            if lo != wo:
                self.failures.append(where + ": " + describe("standard output", lo, wo))
            if le != we:
                self.failures.append(where + ": " + describe("standard error", le, we))
            lf, wf = folder_bytes(folders["linux"]), folder_bytes(folders["windows"])
            if sorted(lf) != sorted(wf):
                self.failures.append("%s: files linux %s, windows %s" % (where, sorted(lf), sorted(wf)))
            for file in sorted(set(lf) & set(wf)):
                if lf[file] != wf[file]:
                    self.failures.append(where + ": " + describe(file, lf[file], wf[file]))

    def shell_case(self, name, files, commands, bin_dirs):
        """Each command run by bash with quorvel-cli from bin_dirs[side] first on PATH."""
        folders = {side: self.folder(side, name, files) for side in ("linux", "windows")}
        for command in commands:
            self.commands += 1
            out = {}
            for side in ("linux", "windows"):
                env = dict(os.environ, PATH=bin_dirs[side] + os.pathsep + os.environ.get("PATH", ""))
                done = subprocess.run(["bash", "-c", "(" + command + ") 2>&1"], cwd=folders[side], env=env,
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
                text = done.stdout
                if side == "linux":
                    for linux_text, windows_text in SAME_REASONS:
                        text = text.replace(linux_text, windows_text)
                out[side] = (done.returncode, text)
            if out["linux"] != out["windows"]:
                self.failures.append("%s: $ %s: linux %r, windows %r" % (name, command, out["linux"], out["windows"]))
            lf, wf = folder_bytes(folders["linux"]), folder_bytes(folders["windows"])
            for file in sorted(set(lf) | set(wf)):
                if lf.get(file) != wf.get(file):
                    self.failures.append("%s: $ %s: file %s differs" % (name, command, file))


def subcommand_steps(plan_name):
    """Every subcommand over the image built from plan_name (out.bin, or
    quiet.bin where a value is out of range and only the unchecked build
    makes an image)."""
    steps = [
        (["build", "--plan", plan_name, "-o", "quiet.bin", "--no-range-check"], b""),
        (["build", "--plan", plan_name, "-o", "out.bin"], b""),
        (["build", "--plan", plan_name, "-o", "out.bin", "--no-range-check"], b""),
        (["build", "--plan", "ref.txt", "-o", "ref.bin"], b""),
        (["report", "out.bin"], b""),
        (["report", "out.bin", "-o", "out.txt"], b""),
        (["show", "out.bin"], b""),
        (["show", "out.bin", "--format", "csv"], b""),
        (["show", "out.bin", "--format", "json"], b""),
        (["export", "out.bin", "--format", "ihex", "-o", "out.hex"], b""),
        (["export", "out.bin", "--format", "srec", "-o", "out.s19"], b""),
        (["export", "out.bin", "--format", "ihex", "--offset", "0x8000", "--record-bytes", "16", "-o", "up.hex"], b""),
        (["export", "out.bin", "--format", "srec", "--offset", "0x10000", "-o", "-"], b""),
        (["checksum", "out.bin", "ref.bin"], b""),
        (["checksum", "out.bin", "--json"], b""),
        (["checksum", "out.bin", "--sha256sum"], b""),
        (["checksum", "out.bin", "--device-bytes", "65536", "--offset", "0x8000", "--json"], b""),
        (["verify", "out.bin"], b""),
        (["verify", "out.bin", "ref.bin", "--json"], b""),
        (["verify", "out.bin", "--config", "QUORVEL.ini"], b""),
        (["verify", "out.bin", "--against", "ref.bin", "--json"], b""),
        (["diff", "ref.bin", "out.bin"], b""),
        (["diff", "ref.bin", "out.bin", "--json"], b""),
        # The plot's SVG: the same bytes on both systems (PNG is Linux's only).
        (["plot", "out.bin", "-o", "out.svg"], b""),
        (["plot", "quiet.bin", "-o", "-"], b""),
        # The production sheet, dated alike by SOURCE_DATE_EPOCH (main sets it for every run).
        (["report", "out.bin", "-o", "out.html"], b""),
        (["report", "quiet.bin", "--format", "html"], b""),
    ]
    return steps


def plan_text(rows, name="sample.bin"):
    lines = [" File = %s" % name, "", " Memory   TX Freq   RX Freq   RC Code   Tuneup Freq",
             " ______   _______   _______   _______   ___________"]
    for i, (tx, rx, rc, tune) in enumerate(rows):
        lines.append("   %d      %-9s %-9s %4s       %s" % (i, tx, rx, rc, tune))
    return "\n".join(lines) + "\n"


def random_frequency(rng):
    value = rng.uniform(27.5, 30.5) if rng.random() < 0.15 else rng.uniform(28.0, 30.0)
    form = rng.choice(["%.3f", "%.3f", "%.1f", "%.4f", "%g"])
    return form % value


def random_plan(rng):
    rows = [(random_frequency(rng), random_frequency(rng), str(rng.randint(1, 35)), random_frequency(rng))
            for _ in range(8)]
    return plan_text(rows)


def doc_commands(text, kind):
    """The `$ ` commands of the README's code blocks or the man page's EXAMPLES."""
    if kind == "man":
        start = text.find("\n.SH EXAMPLES\n")
        end = text.find("\n.SH ", start + 1)
        text = text[start:end].replace("\\-", "-")
    commands = []
    for line in text.splitlines():
        if line.startswith("$ "):
            command = line[2:]
            if kind == "readme":
                command = re.sub(r"\s+#.*$", "", command)  # the README's remarks after a command
            if command != "cd examples":
                commands.append(command)
    return commands


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("linux_cli")
    parser.add_argument("windows_exe")
    parser.add_argument("source_dir")
    parser.add_argument("--plans", type=int, default=12, help="random plans (default 12)")
    parser.add_argument("--seed", type=int, default=20261223)
    options = parser.parse_args()
    for path in (options.linux_cli, options.windows_exe):
        if not os.path.isfile(path):
            sys.exit("compare_outputs: %s does not exist" % path)
    wine = shutil.which("wine")
    if not wine:
        sys.exit("compare_outputs: wine is not on PATH")

    linux = Program("linux", [os.path.abspath(options.linux_cli)])
    windows = Program("windows", [wine, os.path.abspath(options.windows_exe)])
    # Production sheets carry their day: the same on both sides, whatever the
    # clock does during the run (Wine hands the variable to the program).
    os.environ["SOURCE_DATE_EPOCH"] = "1766620800"

    # One Wine server and its services for the whole run, kept by a program
    # that waits on a pipe of ours: without it the server may end between
    # two runs, and the services the next run starts again hold that run's
    # output pipes open, so that each run waits seconds for them.
    # The first program after the server starts also starts the services,
    # with its output: the keeper, then one run to its end, have that role.
    quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    keeper = subprocess.Popen([wine, "cmd", "/c", "pause"], stdin=subprocess.PIPE, **quiet)
    subprocess.run(windows.prefix + ["--version"], stdin=subprocess.DEVNULL, check=False, **quiet)
    try:
        return compare(options, linux, windows, wine)
    finally:
        keeper.stdin.close()
        try:
            keeper.wait(timeout=20)
        except subprocess.TimeoutExpired:
            keeper.kill()


def folder_of(scratch, name, files):
    """A scratch folder holding files (name: bytes)."""
    folder = os.path.join(scratch, name)
    os.makedirs(folder)
    for file_name, data in files.items():
        with open(os.path.join(folder, file_name), "wb") as f:
            f.write(data)
    return folder


def show_csv(linux, scratch, files):
    """The CSV that show writes of the example image (on Linux), as a plan
    for both sides to build again."""
    folder = folder_of(scratch, "csv-source", files)
    subprocess.run(linux.prefix + ["build", "--plan", "plan.txt", "-o", "csv.bin"], cwd=folder, check=True)
    return subprocess.run(linux.prefix + ["show", "csv.bin", "--format", "csv"], cwd=folder, check=True,
                          capture_output=True).stdout


def compare(options, linux, windows, wine):
    examples = os.path.join(options.source_dir, "examples")
    files = {}
    for name in EXAMPLE_FILES:
        with open(os.path.join(examples, name), "rb") as f:
            files[name] = f.read()
    files["ref.txt"] = files["plan.txt"]
    with tempfile.TemporaryDirectory(prefix="quorvel-compare-") as scratch:
        c = Comparison(linux, windows, options.source_dir, scratch)

        # The example plan, as LF, CR LF and CSV, and through standard input and output.
        plan = files["plan.txt"]
        csv_plan = show_csv(linux, scratch, files)
        c.case("example", files, subcommand_steps("plan.txt"))
        crlf = dict(files, **{"plan.txt": plan.replace(b"\n", b"\r\n")})
        c.case("example-crlf", crlf, subcommand_steps("plan.txt") + [
            (["build", "--plan", "-", "--plan-format", "csv", "-o", "from-csv.bin"], csv_plan),
            (["build", "--plan", "-", "--plan-format", "csv", "-o", "from-csv.bin"],
             csv_plan.replace(b",", b";").replace(b".", b",")),
            (["build", "--plan", "-", "-o", "-"], plan),
            (["report", "-"], b""),
            (["dividers", "28.000", "29.001", "30", "500"], b""),
            (["dividers", "29.5", "--json"], b""),
            (["--version"], b""),
            (["--help"], b""),
            (["build", "--help"], b""),
        ])

        rng = random.Random(options.seed)
        for n in range(options.plans):
            text = random_plan(rng).encode()
            c.case("random-%02d" % n, dict(files, **{"plan.txt": text}), subcommand_steps("plan.txt"))

        # The documents' examples, with the images they name.
        sample_dir = folder_of(scratch, "sample", files)
        subprocess.run(linux.prefix + ["build", "--plan", "plan.txt", "-o", "sample.bin"], cwd=sample_dir, check=True)
        with open(os.path.join(sample_dir, "sample.bin"), "rb") as f:
            sample = f.read()
        bench = sample[:MODEM_TX1_SLOT] + b"29.900" + sample[MODEM_TX1_SLOT + 6:]
        doc_files = dict(files, **{"sample.bin": sample, "bench.bin": bench, "radio.bin": sample})

        bin_dirs = {"linux": os.path.dirname(os.path.abspath(options.linux_cli)),
                    "windows": os.path.join(scratch, "wine-bin")}
        os.makedirs(bin_dirs["windows"])
        wrapper = os.path.join(bin_dirs["windows"], "quorvel-cli")
        with open(wrapper, "w") as f:
            f.write('#!/bin/sh\nexec "%s" "%s" "$@"\n' % (wine, os.path.abspath(options.windows_exe)))
        os.chmod(wrapper, 0o755)
        for kind, doc in (("readme", "README.md"), ("man", os.path.join("docs", "quorvel-cli.1"))):
            with open(os.path.join(options.source_dir, doc), encoding="utf-8") as f:
                commands = doc_commands(f.read(), kind)
            if len(commands) < 5:
                c.failures.append("%s: only %d example commands found" % (doc, len(commands)))
            c.shell_case(kind + "-examples", doc_files, commands, bin_dirs)

        print("compare_outputs: %d commands, each run by both programs" % c.commands)
        if c.retries:
            print("compare_outputs: %d Windows run(s) that ended silently with status 1 made again" % c.retries)
        for failure in c.failures:
            print("DIFFERS: " + failure)
        if c.failures:
            print("compare_outputs: %d difference(s)" % len(c.failures))
            return 1
        print("compare_outputs: every output, status and file is the same")
        return 0


if __name__ == "__main__":
    sys.exit(main())
