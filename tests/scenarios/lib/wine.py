"""The Wine backend: runs a scenario against a Windows build (by default the
shipping 32-bit one, mingw-i686) in a 64-bit Wine prefix of its own
(wine_prefix), a copy of one booted once per run, with the prefix's desktop
held from before the fixtures; fixtures go in and results come out with
Wine's own `reg import` and `reg export`; clicker.exe starts the program and
answers its message boxes. The runner's own programs (clicker.exe and the
rest) come from the 64-bit build whatever the programs' architecture."""

import contextlib
import os
import shutil
import struct

import regfile
import scenario as sc
import wine_prefix
from backend import Backend, Machine, log_file
from wine_prefix import windows_path

PRESET = "mingw-i686"          # the preset whose programs the backend runs by default
HELPER_PRESET = "mingw-x64"    # the preset that builds the runner's own programs
# The runner's own Windows programs, targets of tests/scenarios/CMakeLists.txt
# that the helper preset builds into tests/scenarios of its build folder.
HELPER_PROGRAMS = ("clicker", "desktop", "started", "waiter")
MACHINES = {0x14C: "32-bit", 0x8664: "64-bit"}  # PE machine field
RUN_TIMEOUT = 60      # seconds the clicker gives the program and what it starts
CMD_TIMEOUT = 30      # seconds for one wine reg command
REG_TRIES = 3         # tries of one wine reg command that Wine fails to start
JOB, QUESTIONS = "job.txt", "questions.log"  # the clicker's files in C:\probe


class Wine(Backend):
    name = "wine"
    registry_tool = "wine reg"

    def __init__(self, build, work_root, helpers_build=None):
        self.build = os.path.abspath(build)
        super().__init__({"ravmosetup": os.path.join(self.build, "setup", "ravmosetup.exe"),
                          "updater": os.path.join(self.build, "updater", "updater.exe")})
        self.helpers = os.path.join(os.path.abspath(helpers_build or build), "tests", "scenarios")
        self.template = os.path.join(work_root, "wine-template")
        self.booted = False
        self.boot_error = None
        self.arch = None

    def missing(self):
        wanted = list(self.programs.values())
        wanted += [os.path.join(self.helpers, name + ".exe") for name in HELPER_PROGRAMS]
        return [path for path in wanted if not os.path.isfile(path)]

    def build_hint(self):
        return ("the programs come from a Windows build (--wine-build, by default the %s preset's), "
                "the runner's own programs from the %s preset's (--wine-helpers): "
                "cmake --preset NAME && cmake --build --preset NAME" % (PRESET, HELPER_PRESET))

    def architecture(self):
        """"32-bit" or "64-bit", from the PE header of the built ravmosetup."""
        if self.arch:
            return self.arch
        with open(self.programs["ravmosetup"], "rb") as f:
            head = f.read(4096)
        offset = struct.unpack_from("<I", head, 0x3C)[0] if len(head) >= 0x40 else 0
        if head[:2] != b"MZ" or head[offset:offset + 4] != b"PE\0\0":
            raise RuntimeError("%s is not a Windows program" % self.programs["ravmosetup"])
        machine = struct.unpack_from("<H", head, offset + 4)[0]
        if machine not in MACHINES:
            raise RuntimeError("%s is for machine 0x%x" % (self.programs["ravmosetup"], machine))
        self.arch = MACHINES[machine]
        return self.arch

    def describe(self):
        return "Wine runs the %s programs of %s in a 64-bit prefix" % (self.architecture(), self.build)

    def skip_reason(self, scn):
        if scn.hosted_only is not None:
            return "hosted only: " + (scn.hosted_only or "(no reason given)")
        return None

    @staticmethod
    def _need_display():
        if not os.environ.get("DISPLAY"):
            raise RuntimeError("the Wine backend needs DISPLAY (an X server such as Xvfb)")

    def _reg(self, machine, args, done):
        """Runs `wine reg ARGS` (see reg below) on the registry view of the
        programs' own architecture: in a 64-bit prefix a 32-bit program has
        a SOFTWARE key of HKEY_LOCAL_MACHINE of its own (Wow6432Node), and a
        plain `wine reg` takes the 32-bit view or the 64-bit one depending on
        which Wine loader starts it."""
        return reg(machine.env, machine.log, args, done,
                   "/reg:32" if self.architecture() == "32-bit" else "/reg:64")

    def boot(self):
        """Boots the template once per run; a failed boot fails every
        scenario at once, with the same reason, instead of booting again."""
        if self.booted:
            return
        if self.boot_error:
            raise RuntimeError(self.boot_error)
        self._need_display()
        try:
            wine_prefix.boot(self.template, self.template + ".log",
                             need_32bit=self.architecture() == "32-bit")
        except RuntimeError as e:
            self.boot_error = str(e)
            raise
        self.booted = True

    @contextlib.contextmanager
    def machine(self, scn, work):
        """A copy of the booted template, its desktop held from before the
        scenario's registry goes in (the desktop process writes Shell
        Folders as it starts: see clicker/desktop.c), and the scenario's
        keys deleted, so that the prefix's own defaults cannot leak into
        the result. Its wineserver is ended and the copy removed at the end."""
        self.boot()
        with wine_prefix.Prefix(self.template, os.path.join(work, "prefix"), log_file(work),
                                desktop=os.path.join(self.helpers, "desktop.exe")) as prefix:
            machine = Machine(work, prefix.env, os.path.join(prefix.path, "drive_c"))
            for key in scn.cleared_keys():
                self._reg(machine, ["delete", key, "/f"], lambda rc: False)
            yield machine

    def registry_fixture(self, scn):
        fixture = b""
        if scn.platform == "win95":
            # Wine reports the Windows 95 family to one program, 32-bit or
            # 64-bit, when its AppDefaults say so (winecfg refuses win95 in a
            # 64-bit prefix, from its 32-bit side too).
            for program in sorted({run.program for run in scn.runs}):
                exe = os.path.basename(self.programs[program])
                fixture += ("\n[HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\%s]\n"
                            "\"Version\"=\"win95\"\n" % exe).encode()
        elif scn.platform != "winnt":
            raise RuntimeError("platform %r cannot be had under Wine" % scn.platform)
        if not scn.before_reg and not fixture:
            return None
        raw = scn.before_reg or b"Windows Registry Editor Version 5.00\n"
        return (regfile.decode(raw).rstrip("\n") + "\n" + fixture.decode()).encode("utf-8")

    def import_reg(self, machine, path):
        return self._reg(machine, ["import", windows_path(path)], lambda rc: rc == 0) == 0

    def export_reg(self, machine, key, path):
        return self._reg(machine, ["export", key, windows_path(path), "/y"],
                         lambda rc: rc == 0 and os.path.exists(path)) == 0

    def probe_programs(self):
        return os.path.join(self.helpers, "started.exe"), os.path.join(self.helpers, "waiter.exe")

    def search_path(self, machine, folders):
        # Wine puts WINEPATH before the prefix's own PATH.
        machine.env["WINEPATH"] = ";".join(folders)

    def start(self, scn, run, machine):
        """The clicker starts the program (and the waiter), answers its boxes
        and logs the questions to C:\\probe\\questions.log. Wine takes the
        current folder from the host's."""
        program = self.programs[run.program]
        command = '"%s"' % windows_path(program)
        if scn.program_folder:
            exe = os.path.basename(program)
            shutil.copy2(program, os.path.join(sc.host_folder(machine.drive_c, scn.program_folder), exe))
            command = '"%s\\%s"' % (scn.program_folder.rstrip("\\"), exe)
        if run.command_line:
            command += " " + run.command_line
        text = ("command=%s\nanswers=%s\nlog=C:\\probe\\%s\ntimeout=%d\n"
                % (command, run.answers, QUESTIONS, RUN_TIMEOUT))
        if scn.station == "invisible":
            text += "station=own\n"  # the program runs in a window station of its own
        if run.uses_wait():
            text += "waiter=C:\\probe\\waiter.exe %g %s\nwaiter_ended=%d\n" % (
                scn.wait.seconds, scn.wait.path, 1 if scn.wait.ended else 0)
        with open(self._probe_file(machine, JOB), "wb") as f:
            f.write(text.encode("cp1252"))
        exit_code = run_clicker(machine.env, machine.log, os.path.join(self.helpers, "clicker.exe"),
                                "C:\\probe\\" + JOB, RUN_TIMEOUT + 30, cwd=machine.cwd)
        return "timeout" if exit_code == 124 else exit_code

    def questions(self, machine):
        questions = sc.read_file(self._probe_file(machine, QUESTIONS), b"")
        # The runner's own files are not part of the result.
        for name in (JOB, QUESTIONS):
            path = self._probe_file(machine, name)
            if os.path.exists(path):
                os.remove(path)
        return questions

    @staticmethod
    def _probe_file(machine, name):
        return os.path.join(machine.drive_c, sc.PROBE, name)


def run_clicker(env, log, clicker, job, timeout, cwd=None):
    """Runs clicker.exe on the job file JOB (a Windows path) with its output
    appended to LOG; returns its exit code, 124 on time-out. A start that
    Wine failed and the clicker retried shows in the lane's output too, not
    only in the log of a failed run."""
    logged = os.path.getsize(log)
    rc = wine_prefix.call(env, log, ["wine", clicker, job], timeout, cwd=cwd)
    with open(log, "rb") as f:
        f.seek(logged)
        for line in f.read().decode(errors="replace").splitlines():
            if "failed inside Wine" in line or line.startswith("clicker: cannot start"):
                print("  [wine] %s" % line, flush=True)
    return rc


def reg(env, log, args, done, view):
    """Runs `wine reg ARGS VIEW` with its output appended to LOG; returns its
    exit code. Every reg command that runs says something on failure
    ("reg: ..."), and a delete on success too. On a loaded machine Wine now
    and then fails to start reg at all, and the command ends without a word
    from reg: that run is tried again, a bounded number of times, and each
    retry is logged and printed. reg's own failures are final. done(rc)
    tells a silent success (an import or export) from a silent failure."""
    for attempt in range(1, REG_TRIES + 1):
        start = os.path.getsize(log) if os.path.exists(log) else 0
        rc = wine_prefix.call(env, log, ["wine", "reg"] + args + [view], CMD_TIMEOUT)
        with open(log, "rb") as f:
            f.seek(start)
            said = b"\nreg: " in b"\n" + f.read()
        if said or done(rc) or rc == 124 or attempt == REG_TRIES:
            return rc
        note = ("runner: try %d of %d of wine reg %s ended (%d) without a word from reg, "
                "a start that failed inside Wine; trying again" % (attempt, REG_TRIES, args[0], rc))
        with open(log, "ab") as out:
            out.write((note + "\n").encode())
        print("  [wine] %s" % note, flush=True)
    return rc
