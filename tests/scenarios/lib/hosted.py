"""The hosted backend: runs a scenario against the native build on winhost,
with a registry file and a drive folder of its own, the WINHOST_* variables,
and winhost-reg for the registry before and after."""

import contextlib
import ctypes
import os
import shutil
import signal
import subprocess
import time

import scenario as sc
from backend import Backend, Machine

HERE = os.path.dirname(os.path.abspath(__file__))
RUN_TIMEOUT = 60      # seconds for the program and what it starts
TOOL_TIMEOUT = 30     # seconds for one winhost-reg command
PR_SET_CHILD_SUBREAPER = 36


def become_subreaper():
    """Processes that the program starts (the follow-up command) become our
    children when the program exits, so the runner can wait for them to end
    instead of guessing how long they take."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


class Hosted(Backend):
    name = "hosted"
    registry_tool = "winhost-reg"

    def __init__(self, build):
        self.build = os.path.abspath(build)
        super().__init__({"ravmosetup": os.path.join(self.build, "setup", "ravmosetup"),
                          "updater": os.path.join(self.build, "updater", "updater")})
        self.tool = os.path.join(self.build, "tools", "winhost-reg")
        become_subreaper()

    def missing(self):
        return [p for p in (self.tool,) if not os.access(p, os.X_OK)]

    def built(self, program):
        return os.access(program, os.X_OK)

    @contextlib.contextmanager
    def machine(self, scn, work):
        """A registry file and a drives folder of its own in WORK, which goes
        with the work folders; what a run starts, start() waits for or ends."""
        machine = Machine(work, self._env(work, scn), os.path.join(work, "drives", "c"))
        os.makedirs(machine.drive_c)
        yield machine

    def _env(self, work, scn):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("WINHOST_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update({
            "WINHOST_REGISTRY": os.path.join(work, "registry.db"),
            "WINHOST_DRIVES": os.path.join(work, "drives"),
            "WINHOST_QUESTION_LOG": os.path.join(work, "questions.log"),
            "WINHOST_PLATFORM": scn.platform,
            "XDG_DATA_HOME": os.path.join(work, "xdg"),
        })
        return env

    def _tool(self, machine, *args):
        with open(machine.log, "ab") as out:
            try:
                return subprocess.run([self.tool, *args], env=machine.env, stdin=subprocess.DEVNULL,
                                      stdout=out, stderr=out, timeout=TOOL_TIMEOUT).returncode
            except subprocess.TimeoutExpired:
                out.write(b"winhost-reg timed out\n")
                return 124

    def import_reg(self, machine, path):
        return self._tool(machine, "import", path) == 0

    def export_reg(self, machine, key, path):
        return self._tool(machine, "export", key, path, "/y") == 0

    def probe_programs(self):
        probe = os.path.join(HERE, "..", "probe")
        return os.path.join(probe, "started"), os.path.join(probe, "waiter")

    def search_path(self, machine, folders):
        env = machine.env
        env["PATH"] = os.pathsep.join([sc.host_folder(machine.drive_c, p) for p in folders] +
                                      [env.get("PATH", os.defpath)])

    def start(self, scn, run, machine):
        env = machine.env
        args = [self.programs[run.program]]
        if scn.program_folder:
            # A copy, so that the program's own folder is that one.
            args[0] = shutil.copy2(args[0], sc.host_folder(machine.drive_c, scn.program_folder))
        if scn.station == "invisible":
            # Nobody to ask (no answers, display or terminal): winhost's
            # window station reads as invisible.
            env.pop("WINHOST_ANSWERS", None)
        else:
            env["WINHOST_ANSWERS"] = run.answers
        waiter = self._start_waiter(scn.wait, machine) if run.uses_wait() else None
        line = run.command_line
        if waiter is not None:
            line = line.replace(sc.WAITPID, str(waiter.pid))
        if line:
            args.append(line)  # the hosted entry joins its arguments by blanks
        code = self._run_program(args, env, machine.log, machine.cwd)
        if waiter is not None and waiter.poll() is None:
            waiter.kill()
            waiter.wait()
        return code

    def questions(self, machine):
        return sc.read_file(os.path.join(machine.work, "questions.log"), b"")

    def _start_waiter(self, wait, machine):
        """The process that the run waits for; with "ended" it has ended (and
        been reaped, so its id names no process) before the run starts."""
        with open(machine.log, "ab") as out:
            waiter = subprocess.Popen([os.path.join(machine.drive_c, sc.PROBE, "waiter.exe"),
                                       "%g" % wait.seconds, wait.path], env=machine.env,
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=out)
        if wait.ended:
            waiter.wait(timeout=RUN_TIMEOUT)
        return waiter

    def _run_program(self, args, env, log, cwd=None):
        deadline = time.monotonic() + RUN_TIMEOUT
        with open(log, "ab") as out:
            proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=out, start_new_session=True, cwd=cwd)
            try:
                code = proc.wait(timeout=RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                code = "timeout"
            # Wait for what the program started (reparented to us), then
            # end whatever is still running in its session.
            while time.monotonic() < deadline:
                try:
                    pid, _ = os.waitpid(-1, os.WNOHANG)
                except ChildProcessError:
                    break
                if pid == 0:
                    time.sleep(0.02)
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        return code
