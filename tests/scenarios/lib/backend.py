"""What every backend does with a scenario, in one order: lay out the
machine (its registry from before.reg, its files and the runner's probe
under drive C:, the current folder and the search path), start each run,
export the watched keys and collect the result. A backend (hosted.py,
wine.py) supplies the steps that differ: how a machine is made and held,
how the registry is imported and exported, how a program is started."""

import os

import regfile
import scenario as sc


def log_file(work):
    """The log of a scenario's commands in its work folder."""
    return os.path.join(work, "log.txt")


class Machine:
    """The machine of one scenario while it runs: the work folder, the log
    that every command appends to, the environment of the programs, drive C:
    on the host, and the current folder of every run (None: the runner's)."""

    def __init__(self, work, env, drive_c):
        self.work = work
        self.log = log_file(work)
        self.env = env
        self.drive_c = drive_c
        self.cwd = None


class Backend:
    name = None
    registry_tool = None  # the command that imports and exports, for messages

    def __init__(self, programs):
        self.programs = programs  # "ravmosetup" and "updater": their files

    # What the runner asks before any scenario.
    def missing(self):
        """The files that the backend needs and that are not built."""
        raise NotImplementedError

    def build_hint(self):
        """How to build what missing() names; None when the message says enough."""
        return None

    def describe(self):
        """One line on what the backend runs, printed at the start; or None."""
        return None

    def skip_reason(self, scn):
        """Why this backend cannot play the scenario, or None."""
        return None

    def built(self, program):
        """True when the program file is there to be run."""
        return os.path.exists(program)

    # The steps that differ.
    def machine(self, scn, work):
        """A context manager that makes the scenario's machine, yields its
        Machine and ends whatever it started."""
        raise NotImplementedError

    def registry_fixture(self, scn):
        """The .reg file imported before the runs (bytes), or None."""
        return scn.before_reg

    def import_reg(self, machine, path):
        """Imports the .reg file PATH; true on success."""
        raise NotImplementedError

    def export_reg(self, machine, key, path):
        """Exports KEY with its subkeys to PATH; true on success."""
        raise NotImplementedError

    def probe_programs(self):
        """The recorder and the waiter laid in C:\\probe (host paths)."""
        raise NotImplementedError

    def search_path(self, machine, folders):
        """Puts FOLDERS (on C:) before the programs' search path."""
        raise NotImplementedError

    def start(self, scn, run, machine):
        """Starts one run and waits for it and what it started; its exit
        code, or "timeout"."""
        raise NotImplementedError

    def questions(self, machine):
        """The question log of all the runs (bytes)."""
        raise NotImplementedError

    # The one skeleton.
    def run(self, scn, work):
        """Plays the scenario in the folder WORK; the facets of its result."""
        for program in sorted({run.program for run in scn.runs}):
            if not self.built(self.programs[program]):
                raise RuntimeError("%s is not built" % self.programs[program])
        with self.machine(scn, work) as machine:
            self._lay_out(scn, machine)
            exit_codes = [self.start(scn, run, machine) for run in scn.runs]
            questions = self.questions(machine)
            exports = self._export(scn, machine)
            # Inside the machine's life: the files are listed before it goes.
            return sc.collect(scn, machine.drive_c, exit_codes, exports, questions)

    def _lay_out(self, scn, machine):
        fixture = self.registry_fixture(scn)
        if fixture:
            before = os.path.join(machine.work, "before.reg")
            with open(before, "wb") as f:
                f.write(regfile.to_utf16(fixture))
            if not self.import_reg(machine, before):
                raise RuntimeError("%s import of before.reg failed (see %s)" % (self.registry_tool, machine.log))
        recorder, waiter = self.probe_programs()
        sc.lay_files(scn, machine.drive_c, recorder)
        sc.lay_probe(machine.drive_c, recorder, waiter)
        if scn.cwd:
            machine.cwd = sc.host_folder(machine.drive_c, scn.cwd)
        if scn.path:
            self.search_path(machine, scn.path)

    def _export(self, scn, machine):
        """Each watched key's export (bytes), or None where the key does not exist."""
        exports = {}
        for i, key in enumerate(scn.watched_keys()):
            out = os.path.join(machine.work, "after-%d.reg" % i)
            exported = self.export_reg(machine, key, out) and os.path.exists(out)
            exports[key] = sc.read_file(out) if exported else None
        return exports
