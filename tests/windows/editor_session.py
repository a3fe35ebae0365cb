#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A new user's whole session in quorvel.exe under Wine, played with xdotool.

    editor_session.py --editor quorvel.exe --probe window_probe.exe \
        --linux-cli quorvel-cli --root SOURCE_DIR

Run by scripts/wine-display (Xvfb and openbox of its own), in a fresh Wine
prefix with Wine's fonts. The user: File New; types a plan with two values
out of range; Ok, which marks those two fields and keeps the dialog; corrects
them; Ok; File Save As; File Open of that file, whose dialog shows the plan,
changes one tune-up value and closes the dialog with Alt+F4, which keeps what
was typed; File Print to File, its proposed name taken as it stands, which
puts the report into the current folder; Print to File onto the open image,
Save As onto a code image and onto a read-only file, each refused with its
reason and the file kept; Help Help, closed again; File Exit, whose question
about unsaved data Alt+F4 and Escape leave open, answered No, then the close
box and Yes. Then quorvel.exe once more in its first folder: the Open chooser
opens there, not in the folder the run before used last. The saved image must
be the Linux builder's bytes for the plan, and the report the Linux report of
the changed plan's image.

The screen is read as a user reads it: window titles through xdotool, the
texts in the fields and the places of the controls through window_probe.exe,
and the marks by the pixels of a screenshot.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

MAIN_TITLE = "VORNAX 56KB RF Modem EPROM Editor"
QUIT_QUESTION = "Do you want to quit without saving your data?"
TX, RX, RC, TUNEUP = 201, 202, 203, 251  # the first field of each column

# The example plan: (TX, RX, RC) per memory channel, and the tune-up column.
CHANNELS = [("28.000", "28.000", "1"), ("28.500", "28.525", "5"), ("29.000", "29.000", "12"),
            ("29.250", "28.750", "17"), ("29.500", "29.500", "23"), ("29.750", "29.125", "30"),
            ("30.000", "30.000", "34"), ("28.125", "29.875", "35")]
TUNEUPS = ["28.000", "28.500", "29.000", "29.250", "29.500", "29.750", "30.000", "29.100"]
# What the user types wrong first: a field id and its text.
WRONG = {TX + 3 * 2: "31", RC + 3 * 4: "36"}
# The change made after opening the saved image.
CHANGED_TUNEUP = (TUNEUP + 7, "29.200")


class SessionError(Exception):
    pass


def field_id(column, row):
    return column + (row if column == TUNEUP else 3 * row)


class Session:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.run_dir = os.path.join(work, "run")
        self.env = dict(os.environ, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.editor = None
        self.steps = []

    # ---- the machinery ----------------------------------------------------------

    def step(self, text):
        self.steps.append(text)
        print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)

    def xdo(self, *args, check=True):
        done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=30)
        if check and done.returncode != 0:
            raise SessionError(f"xdotool {' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def windows_named(self, title):
        out = self.xdo("search", "--onlyvisible", "--name", "^" + _regex(title) + "$", check=False)
        return [line for line in out.split() if line]

    def wait_for(self, title, timeout=30.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            found = self.windows_named(title)
            if found:
                return found[0]
            self.check_editor_runs()
            time.sleep(0.05)
        raise SessionError(f"no window '{title}' appeared within {timeout:.0f} s")

    def wait_gone(self, title, timeout=20.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not self.windows_named(title):
                return
            time.sleep(0.2)
        raise SessionError(f"the window '{title}' is still there after {timeout:.0f} s")

    def check_editor_runs(self):
        if self.editor is not None and self.editor.poll() is not None:
            raise SessionError(f"quorvel.exe ended (status {self.editor.returncode}) in the middle of the session")

    def activate(self, window):
        self.xdo("windowactivate", "--sync", window, check=False)
        time.sleep(0.3)

    def keys(self, *names):
        for name in names:
            self.xdo("key", "--delay", "60", name)
            time.sleep(0.15)

    def type(self, text):
        self.xdo("type", "--delay", "40", text)
        time.sleep(0.1)

    def probe(self):
        done = subprocess.run(["wine", self.args.probe, "--controls"], capture_output=True, env=self.env,
                              timeout=60)
        if done.returncode != 0:
            raise SessionError(f"window_probe.exe failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
        return json.loads(done.stdout.decode("ascii"))

    def window(self, title):
        """The probe's view of the one visible top-level window titled title."""
        matches = [w for w in self.probe() if w["title"] == title]
        if len(matches) != 1:
            raise SessionError(f"expected one window '{title}', the probe saw {len(matches)}")
        return matches[0]

    def fields(self, title):
        return {c["id"]: c for c in self.window(title)["controls"]}

    def windows_path(self, path):
        done = subprocess.run(["winepath", "-w", path], capture_output=True, text=True, env=self.env, timeout=60)
        if done.returncode != 0 or not done.stdout.strip():
            raise SessionError(f"winepath -w {path} failed: {done.stderr.strip()}")
        return done.stdout.strip()

    def screenshot(self):
        xwd = subprocess.run(["xwd", "-root", "-silent"], capture_output=True, timeout=30, check=True)
        pnm = subprocess.run(["xwdtopnm"], input=xwd.stdout, capture_output=True, timeout=30, check=True)
        return Pixmap(pnm.stdout)

    def choose_file(self, chooser_title, path):
        """Types an absolute path into a file chooser and confirms it."""
        chooser = self.wait_for(chooser_title)
        self.activate(chooser)
        time.sleep(0.5)
        # The name field has the focus; whatever it proposes goes.
        self.keys("End", "shift+Home", "BackSpace")
        self.type(self.windows_path(path))
        self.keys("Return")
        self.wait_gone(chooser_title)

    def confirm_proposed(self, chooser_title):
        """Confirms the name a file chooser proposes, as it stands."""
        chooser = self.wait_for(chooser_title)
        self.activate(chooser)
        time.sleep(0.5)
        self.keys("Return")
        self.wait_gone(chooser_title)

    def menu(self, main, *keys):
        self.activate(main)
        self.keys(*keys)

    # ---- the session ----------------------------------------------------------------

    def run(self):
        self.step("a fresh Wine prefix")
        os.makedirs(self.run_dir)
        subprocess.run([os.path.join(self.args.root, "scripts", "wine-prefix"), self.env["WINEPREFIX"]],
                       env=self.env, check=True, timeout=300, stdout=subprocess.DEVNULL)
        for name in ("QUORVEL.ini", "modem.bin", "tuneup.bin"):
            shutil.copy(os.path.join(self.args.root, "examples", name), self.run_dir)
        shutil.copy(self.args.editor, os.path.join(self.run_dir, "quorvel.exe"))
        shutil.copy(self.args.help_file, os.path.join(self.run_dir, "quorvel.hlp"))
        saved = os.path.join(self.work, "out", "SESSION.BIN")
        report = os.path.join(self.work, "out", "SESSION.TXT")
        os.makedirs(os.path.dirname(saved))

        self.step("start quorvel.exe")
        started = time.monotonic()
        self.editor = subprocess.Popen(["wine", "quorvel.exe"], cwd=self.run_dir, env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        main = self.wait_for(MAIN_TITLE)
        print(f"the main window showed {time.monotonic() - started:.2f} s after the start", flush=True)

        self.step("File New, and the plan typed with two values out of range")
        self.menu(main, "alt+f", "n")
        dialog = self.activate_dialog("NONAME.BIN")
        typed = self.type_plan(WRONG)
        self.expect_fields("NONAME.BIN", typed)

        self.step("Ok: the range check marks the two fields and keeps the dialog")
        focus_before = self.window("NONAME.BIN")["focus"]
        before = self.screenshot()
        self.keys("Return")
        time.sleep(1.0)
        if not self.windows_named("NONAME.BIN"):
            raise SessionError("Ok with values out of range closed the dialog")
        self.expect_marks("NONAME.BIN", before, self.screenshot(), set(WRONG), focus_before)

        self.step("the two values corrected, Ok")
        controls = self.fields("NONAME.BIN")
        for fid in WRONG:
            row, column = divmod(fid - TX, 3)
            right = CHANNELS[row][column]
            self.replace_field(dialog, controls[fid], right)
            typed[fid] = right
        self.expect_fields("NONAME.BIN", typed)
        self.keys("Return")
        self.wait_gone("NONAME.BIN")

        self.step("File Save As")
        self.menu(main, "alt+f", "a")
        self.choose_file("Save EPROM binary File As", saved)
        self.wait_file(saved)
        saved_bytes = _read(saved)

        self.step("File Open of the saved image; one tune-up value changed; Alt+F4 keeps it")
        self.menu(main, "alt+f", "o")
        self.choose_file("OPENFILENAME", saved)
        opened_title = self.windows_path(saved)
        dialog = self.activate_dialog(opened_title)
        shown = {fid: c["text"] for fid, c in self.fields(opened_title).items() if fid in typed}
        expected_shown = self.linux_field_texts(self.plan_text(), "shown")
        if shown != expected_shown:
            raise SessionError(f"the opened image's dialog shows {shown}, expected {expected_shown}")
        self.replace_field(dialog, self.fields(opened_title)[CHANGED_TUNEUP[0]], CHANGED_TUNEUP[1])
        self.keys("alt+F4")
        self.wait_gone(opened_title)

        self.step("File Print to File: the proposed name as it stands, in the current folder")
        self.menu(main, "alt+f", "p")
        self.confirm_proposed("Print Configuration to Text File")
        self.wait_file(report)

        self.step("saves onto an input and onto a read-only file: refused, each file kept")
        locked = os.path.join(self.work, "out", "LOCKED.BIN")
        shutil.copy(os.path.join(self.args.root, "examples", "tuneup.bin"), locked)
        os.chmod(locked, 0o444)  # Wine shows a file its user may not write as read-only
        refusals = [
            # (menu letter, chooser, target, the box's caption, what its text says)
            ("p", "Print Configuration to Text File", saved, "Print to File", "it is the same file as the image file"),
            ("a", "Save EPROM binary File As", os.path.join(self.run_dir, "modem.bin"), "Save",
             "it is the same file as the modem code image"),
            ("a", "Save EPROM binary File As", locked, "Save", "is write-protected (read-only attribute)"),
        ]
        for letter, chooser, target, caption, reason in refusals:
            kept = _read(target)
            self.menu(main, "alt+f", letter)
            self.choose_file(chooser, target)
            self.dismiss_box(caption, reason)
            if _read(target) != kept:
                raise SessionError(f"{target} changed although the save onto it was refused")
        if _read(saved) != saved_bytes:
            raise SessionError("the saved image changed while saves elsewhere were refused")

        self.step("Help Help, then its window closed")
        self.menu(main, "alt+h", "h")
        help_window = self.wait_for("Quorvel Help")
        self.activate(help_window)
        self.keys("alt+F4")
        self.wait_gone("Quorvel Help")

        self.step("File Exit: the question about unsaved data, which Alt+F4 and Escape leave open, answered No")
        self.menu(main, "alt+f", "x")
        self.answer_question("n", ignored=("alt+F4", "Escape"))
        time.sleep(0.5)
        if not self.windows_named(MAIN_TITLE):
            raise SessionError("No to the quit question closed the main window")

        self.step("the close box: the same question, answered Yes")
        self.activate(main)
        self.keys("alt+F4")
        self.answer_question("y")
        try:
            status = self.editor.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise SessionError("quorvel.exe did not end after Yes to the quit question")
        if status != 0:
            raise SessionError(f"quorvel.exe ended with status {status}")

        self.step("the saved image and the report against the Linux builder's")
        self.compare_with_linux(saved, report)

        self.step("quorvel.exe again in its first folder: File Open opens there, not where the last run ended")
        shutil.copy(saved, os.path.join(self.run_dir, "AGAIN.BIN"))  # a name the folder used last does not hold
        self.editor = subprocess.Popen(["wine", "quorvel.exe"], cwd=self.run_dir, env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        main = self.wait_for(MAIN_TITLE)
        self.menu(main, "alt+f", "o")
        chooser = self.wait_for("OPENFILENAME")
        self.activate(chooser)
        time.sleep(0.5)
        self.type("AGAIN.BIN")
        self.keys("Return")
        again = self.windows_path(os.path.join(self.run_dir, "AGAIN.BIN"))
        try:
            self.wait_for(again, timeout=10.0)
        except SessionError:
            raise SessionError(f"the Open chooser did not find AGAIN.BIN typed alone: it did not open in {again}'s folder")
        self.activate_dialog(again)
        self.keys("Escape")
        self.wait_gone(again)
        self.activate(main)
        self.keys("alt+F4")
        try:
            status = self.editor.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise SessionError("quorvel.exe did not end by its close box with nothing changed")
        if status != 0:
            raise SessionError(f"quorvel.exe ended with status {status}")

    def activate_dialog(self, title):
        dialog = self.wait_for(title)
        self.activate(dialog)
        return dialog

    def type_plan(self, wrong):
        """Types every field in tab order from the first TX field; returns id -> text."""
        order = []
        for row, values in enumerate(CHANNELS):
            for column, value in zip((TX, RX, RC), values):
                order.append((field_id(column, row), value))
        order += [(field_id(TUNEUP, row), value) for row, value in enumerate(TUNEUPS)]
        typed = {}
        for i, (fid, value) in enumerate(order):
            text = wrong.get(fid, value)
            self.type(text)
            typed[fid] = text
            if i + 1 < len(order):
                self.keys("Tab")
        return typed

    def expect_fields(self, title, expected):
        seen = {fid: c["text"] for fid, c in self.fields(title).items() if fid in expected}
        if seen != expected:
            wrong = {fid: (seen.get(fid), text) for fid, text in expected.items() if seen.get(fid) != text}
            raise SessionError(f"fields hold other texts than typed (id: (seen, typed)): {wrong}")

    def replace_field(self, dialog, control, text):
        x, y, w, h = control["rect"]
        self.activate(dialog)
        self.xdo("mousemove", str(x + w // 2), str(y + h // 2), "click", "1")
        time.sleep(0.2)
        self.keys("End", "shift+Home", "BackSpace")
        self.type(text)

    def expect_marks(self, title, before, after, marked, focus_before):
        """The marks are text drawn over a field: ink where the field's own short
        text leaves it white. Every field but the marked ones stays as it was
        (but for the caret, which blinks in the field with the focus)."""
        window = self.window(title)
        for control in window["controls"]:
            fid = control["id"]
            caret = fid in (window["focus"], focus_before)
            if not (TX <= fid <= TUNEUP + 7) or (caret and fid not in marked):
                continue
            x, y, w, h = control["client"]
            # The right half of the field: past a short text, under "???????".
            region = (x + w // 2, y + 2, w - w // 2 - 2, h - 4)
            ink_before, ink_after = before.ink(*region), after.ink(*region)
            if fid in marked and not (ink_before == 0 and ink_after > 20):
                raise SessionError(f"field {fid} ({control['text']!r}) is not marked: "
                                   f"{ink_before} dark pixels before Ok, {ink_after} after")
            if fid not in marked and ink_after != ink_before:
                raise SessionError(f"field {fid} ({control['text']!r}) changed on Ok: "
                                   f"{ink_before} dark pixels before, {ink_after} after")

    def dismiss_box(self, caption, text_part, timeout=20.0):
        """Waits for the message box of caption whose text holds text_part, and presses Ok."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for w in self.probe():
                texts = [c["text"] for c in w["controls"]]
                if w["class"] == "#32770" and w["title"] == caption and any(text_part in t for t in texts):
                    window = self.wait_for(caption)
                    self.activate(window)
                    self.keys("Return")
                    self.wait_gone(caption)
                    return
            time.sleep(0.2)
        seen = [(w["title"], [c["text"] for c in w["controls"]]) for w in self.probe() if w["class"] == "#32770"]
        raise SessionError(f"no box '{caption}' saying '{text_part}'; the boxes shown: {seen}")

    def answer_question(self, key, ignored=()):
        """Answers the quit question with key, after each of ignored, which must leave it open."""
        end = time.monotonic() + 20
        box = None
        while box is None and time.monotonic() < end:
            for w in self.probe():
                if w["class"] == "#32770" and any(c["text"] == QUIT_QUESTION for c in w["controls"]):
                    box = w
            time.sleep(0.2)
        if box is None:
            raise SessionError(f"no message box asked '{QUIT_QUESTION}'")
        if box["title"] != "":
            raise SessionError(f"the quit question's caption is {box['title']!r}, not empty")
        labels = sorted(c["text"] for c in box["controls"] if c["class"].lower() == "button")
        if labels != ["&No", "&Yes"]:
            raise SessionError(f"the quit question offers {labels}, not Yes and No")
        active = self.xdo("getactivewindow", check=False).strip()
        for way_out in ignored:
            if active:
                self.activate(active)
            self.keys(way_out)
            time.sleep(0.5)
            if not any(w["class"] == "#32770" and any(c["text"] == QUIT_QUESTION for c in w["controls"])
                       for w in self.probe()):
                raise SessionError(f"{way_out} closed the quit question, which has no answer but Yes or No")
        if active:
            self.activate(active)
        self.keys(key)

    def wait_file(self, path, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(path):
                return
            time.sleep(0.1)
        raise SessionError(f"{path} was not written")

    # ---- Linux's answers ----------------------------------------------------------

    def plan_text(self, tuneup_change=None):
        lines = [" File = SESSION.BIN", "", " Memory   TX Freq   RX Freq   RC Code   Tuneup Freq",
                 " ______   _______   _______   _______   ___________"]
        for row, (tx, rx, rc) in enumerate(CHANNELS):
            tuneup = TUNEUPS[row]
            if tuneup_change is not None and field_id(TUNEUP, row) == tuneup_change[0]:
                tuneup = tuneup_change[1]
            lines.append(f"   {row}      {tx}    {rx}    {rc:>4}       {tuneup}")
        return "\n".join(lines) + "\n"

    def linux(self, *args, out_dir):
        done = subprocess.run([self.args.linux_cli, *args], cwd=out_dir, capture_output=True, timeout=60)
        if done.returncode != 0:
            raise SessionError(f"quorvel-cli {' '.join(args)} failed: {done.stderr.decode(errors='replace')}")
        return done.stdout

    def linux_image(self, plan, name):
        out_dir = os.path.join(self.work, "linux-" + name)
        os.makedirs(out_dir, exist_ok=True)
        for f in ("QUORVEL.ini", "modem.bin", "tuneup.bin"):
            shutil.copy(os.path.join(self.args.root, "examples", f), out_dir)
        with open(os.path.join(out_dir, "plan.txt"), "w", encoding="ascii") as f:
            f.write(plan)
        self.linux("build", "--plan", "plan.txt", "-o", "SESSION.BIN", out_dir=out_dir)
        return out_dir

    def linux_field_texts(self, plan, name):
        """The texts the dialog shows for an image: the report's columns."""
        out_dir = self.linux_image(plan, name)
        report = self.linux("report", "SESSION.BIN", out_dir=out_dir).decode("ascii").splitlines()
        texts = {}
        for row, line in enumerate(report[4:12]):
            _, tx, rx, rc, tuneup = line.split()
            # The RC code's slot holds it right-aligned in four places; the report trims it.
            texts.update({field_id(TX, row): tx, field_id(RX, row): rx, field_id(RC, row): rc.rjust(4),
                          field_id(TUNEUP, row): tuneup})
        return texts

    def compare_with_linux(self, saved, report):
        built = os.path.join(self.linux_image(self.plan_text(), "saved"), "SESSION.BIN")
        if _read(saved) != _read(built):
            raise SessionError(f"the saved image differs from the Linux builder's ({_first_difference(saved, built)})")
        changed_dir = self.linux_image(self.plan_text(CHANGED_TUNEUP), "changed")
        expected = self.linux("report", "SESSION.BIN", out_dir=changed_dir)
        if _read(report) != expected:
            raise SessionError("the report differs from the Linux report of the changed plan:\n"
                               f"Windows:\n{_read(report).decode(errors='replace')}\n"
                               f"Linux:\n{expected.decode(errors='replace')}")


class Pixmap:
    """A binary PPM (P6) as xwdtopnm writes a screen: one or two bytes a sample."""

    def __init__(self, data):
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] not in (b"255", b"65535"):
            raise SessionError(f"unexpected screenshot format {fields[0]!r} maxval {fields[3]!r}")
        self.width, self.height = int(fields[1]), int(fields[2])
        samples = data[pos + 1:]
        # Two-byte samples are big-endian: their first bytes are the 8-bit values.
        self.pixels = samples[::2] if fields[3] == b"65535" else samples
        if len(self.pixels) < self.width * self.height * 3:
            raise SessionError(f"the screenshot holds {len(self.pixels)} bytes for {self.width}x{self.height}")

    def ink(self, x, y, w, h):
        """Dark pixels in a rectangle: text, not background or a border's grey."""
        count = 0
        for row in range(max(0, y), min(self.height, y + h)):
            start = (row * self.width + max(0, x)) * 3
            line = self.pixels[start:start + 3 * max(0, min(w, self.width - x))]
            count += sum(1 for i in range(0, len(line), 3) if max(line[i], line[i + 1], line[i + 2]) < 96)
        return count


def _regex(text):
    return "".join("\\" + c if c in ".^$*+?()[]{}|\\" else c for c in text)


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def _first_difference(a, b):
    x, y = _read(a), _read(b)
    if len(x) != len(y):
        return f"{len(x)} bytes against {len(y)}"
    at = next(i for i in range(len(x)) if x[i] != y[i])
    return f"first at offset 0x{at:04X}: {x[at]:02X} against {y[at]:02X}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--editor", required=True, help="quorvel.exe")
    parser.add_argument("--help-file", required=True, help="quorvel.hlp")
    parser.add_argument("--probe", required=True, help="window_probe.exe")
    parser.add_argument("--linux-cli", required=True, help="the Linux quorvel-cli")
    parser.add_argument("--root", required=True, help="the source folder (examples/, scripts/)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    for name in ("editor", "help_file", "probe", "linux_cli", "root"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    for path in (args.editor, args.help_file, args.probe, args.linux_cli):
        if not os.path.isfile(path):
            print(f"editor_session: {path} is missing", file=sys.stderr)
            return 2
    if not os.environ.get("DISPLAY"):
        print("editor_session: no DISPLAY (run it through scripts/wine-display)", file=sys.stderr)
        return 2
    work = tempfile.mkdtemp(prefix="quorvel-session-")
    session = Session(args, work)
    status = 0
    try:
        session.run()
        print("editor session passed: " + "; ".join(session.steps))
    except (SessionError, subprocess.SubprocessError, OSError, ValueError) as e:
        print(f"editor_session: FAILED at '{session.steps[-1] if session.steps else 'start'}': {e}", file=sys.stderr)
        shot = os.path.join(work, "failure.png")
        subprocess.run(f"xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '{shot}'", shell=True)
        print(f"editor_session: the screen at the failure: {shot}", file=sys.stderr)
        args.keep = True
        status = 1
    finally:
        if session.editor is not None and session.editor.poll() is None:
            session.editor.kill()
        subprocess.run(["wineserver", "-k"], env=session.env, capture_output=True)
        if args.keep:
            print(f"editor_session: work folder kept: {work}", file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
