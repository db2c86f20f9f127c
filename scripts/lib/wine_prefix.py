#!/usr/bin/env python3
"""Wine prefixes for one use each: the scenario runner's Wine backend
(tests/scenarios), the installer examples' runs (tests/installers/run), the
release checks (tests/release/run) and the benchmarks (bench/run, through the
command below) make, hold and end their prefixes here.

Booting a prefix (wineboot) costs far more than copying one, so a template is
booted once and every use gets a copy of it. A prefix in use keeps one
wineserver running until it is closed, and can hold the prefix's desktop
process from before any fixture goes in (see clicker/desktop.c). Closing
ends the wineserver and waits for it, so nothing of Wine outlives the use.

Output of the Wine commands goes to a log file, never to a pipe: Wine's
background processes inherit it, and a pipe held open by them would never end.

As a command:
  wine_prefix.py template DIR [--log FILE]        boot DIR afresh as a template
  wine_prefix.py start TEMPLATE DIR [--log FILE]  DIR: a fresh copy of TEMPLATE,
                                                  its wineserver running
  wine_prefix.py stop DIR [--log FILE]            end DIR's wineserver, remove DIR
Exit code 1 when the step failed (the log says why)."""

import argparse
import os
import shutil
import subprocess
import sys
import time

BOOT_TIMEOUT = 240     # seconds for wineboot of a template
CMD_TIMEOUT = 30       # seconds for one wineserver command
DESKTOP_TIMEOUT = 180  # seconds for the desktop process of a prefix to start
# No Mono or Gecko installer dialogs, and no debug output. A 64-bit prefix
# runs 64-bit programs and, through its 32-bit side (WoW64), 32-bit ones.
WINE_ENV = {"WINEARCH": "win64", "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
# A 32-bit program of every 64-bit prefix: Wine's own command interpreter.
WINE32_PROBE = ["wine", "C:\\windows\\syswow64\\cmd.exe", "/c", "exit", "0"]
WINE32_MISSING = ("Wine here runs no 32-bit programs (its 32-bit command interpreter did not start); "
                  "on Debian install wine32:i386: dpkg --add-architecture i386 && apt-get update && "
                  "apt-get install wine32:i386")


def windows_path(host_path):
    """The path of a Linux file as Wine sees it through drive Z:."""
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


def environment(prefix, base=None):
    """The environment of Wine commands on PREFIX: BASE (default ours) with the
    prefix and the quiet settings above."""
    env = dict(os.environ if base is None else base)
    env.update(WINE_ENV)
    env["WINEPREFIX"] = os.path.abspath(prefix)
    return env


def call(env, log, args, timeout, cwd=None):
    """Runs ARGS with its output appended to LOG, after the command line;
    returns the exit code, 124 on time-out."""
    with open(log, "ab") as out:
        out.write(("$ %s\n" % " ".join(args)).encode())
        out.flush()
        try:
            return subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=out, timeout=timeout, cwd=cwd).returncode
        except subprocess.TimeoutExpired:
            out.write(b"timed out\n")
            return 124


def stop(env, log):
    """Ends the wineserver of env's prefix and every Wine process on it, and
    waits until it is gone."""
    call(env, log, ["wineserver", "-k"], CMD_TIMEOUT)
    call(env, log, ["wineserver", "-w"], CMD_TIMEOUT)


def check_32bit(env, log):
    """Raises, naming the missing package, when Wine cannot run a 32-bit
    program in env's prefix (booted, or booted by this first use)."""
    if call(env, log, WINE32_PROBE, BOOT_TIMEOUT) != 0:
        raise RuntimeError(WINE32_MISSING)


def booted(template):
    return os.path.isfile(os.path.join(template, "system.reg"))


def boot(template, log, base=None, need_32bit=False):
    """Boots TEMPLATE afresh (whatever was there is removed) and stops it
    again; raises when wineboot failed or, with need_32bit, when the prefix
    cannot run 32-bit programs."""
    shutil.rmtree(template, ignore_errors=True)
    env = environment(template, base)
    rc = call(env, log, ["wine", "wineboot", "-i"], BOOT_TIMEOUT)
    runs_32bit = not need_32bit or rc != 0 or call(env, log, WINE32_PROBE, BOOT_TIMEOUT) == 0
    stop(env, log)  # the registry files are written as the server ends
    if rc != 0 or not booted(template):
        raise RuntimeError("wineboot of %s failed (see %s)" % (template, log))
    if not runs_32bit:
        raise RuntimeError(WINE32_MISSING)


def clone(template, prefix):
    """A copy of a booted template. The system folder is hard-linked (the
    programs only read it); the registry files and everything else are
    copied, since Wine rewrites them."""
    os.makedirs(prefix)
    for entry in os.listdir(template):
        src, dst = os.path.join(template, entry), os.path.join(prefix, entry)
        if entry == "drive_c":
            os.makedirs(dst)
            for sub in os.listdir(src):
                flag = "-al" if sub.lower() == "windows" else "-a"
                subprocess.run(["cp", flag, os.path.join(src, sub), dst], check=True)
        else:
            subprocess.run(["cp", "-a", src, dst], check=True)


def hold_desktop(env, log, desktop_exe, ready):
    """Starts desktop.exe, which takes the prefix's desktop process and holds
    it until the wineserver ends, and waits until that process is done
    starting (desktop.exe then makes the file READY). Returns the holder."""
    if not env.get("DISPLAY"):
        raise RuntimeError("holding the Wine desktop needs DISPLAY (an X server such as Xvfb)")
    with open(log, "ab") as out:
        out.write(b"$ wine desktop.exe\n")
        out.flush()
        holder = subprocess.Popen(["wine", desktop_exe, windows_path(ready)], env=env,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=out)
    deadline = time.monotonic() + DESKTOP_TIMEOUT
    while not os.path.exists(ready):
        if holder.poll() is not None or time.monotonic() > deadline:
            holder.kill()  # its Windows side ends with the prefix's server
            holder.wait()
            raise RuntimeError("the Wine desktop did not start (see %s)" % log)
        time.sleep(0.1)
    return holder


def release(process):
    """Waits a bounded time for a Wine process whose server has been ended,
    killing it if it lingers."""
    try:
        process.wait(CMD_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Prefix:
    """PATH as a fresh copy of TEMPLATE (None: an empty folder that Wine boots
    at its first use), with its wineserver running and, given desktop.exe,
    its desktop held, until close(); close() ends the server and removes
    PATH. A with-statement opens and closes it."""

    def __init__(self, template, path, log, desktop=None, base=None):
        self.template, self.path, self.log, self.desktop = template, os.path.abspath(path), log, desktop
        self.env = environment(self.path, base)
        self.holder = None

    def open(self):
        shutil.rmtree(self.path, ignore_errors=True)  # left over from a run that was killed
        if self.template:
            clone(self.template, self.path)
        else:
            os.makedirs(self.path)
        try:
            # One wineserver for the prefix's whole use, not one per command.
            call(self.env, self.log, ["wineserver", "-p"], CMD_TIMEOUT)
            if self.desktop:
                self.holder = hold_desktop(self.env, self.log, self.desktop,
                                           os.path.join(self.path, "desktop-ready"))
        except BaseException:
            self.close()
            raise
        return self

    def close(self):
        stop(self.env, self.log)
        if self.holder:
            release(self.holder)
            self.holder = None
        shutil.rmtree(self.path, ignore_errors=True)

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc):
        self.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    steps = ap.add_subparsers(dest="step", required=True)
    for name, folders in (("template", ["dir"]), ("start", ["template", "dir"]), ("stop", ["dir"])):
        step = steps.add_parser(name)
        for folder in folders:
            step.add_argument(folder)
        step.add_argument("--log", default=os.devnull)
    args = ap.parse_args()
    try:
        if args.step == "template":
            boot(args.dir, args.log)
        elif args.step == "start":
            if not booted(args.template):
                raise RuntimeError("%s is not a booted prefix" % args.template)
            Prefix(args.template, args.dir, args.log).open()
        else:
            Prefix(None, args.dir, args.log).close()
    except (RuntimeError, OSError, subprocess.CalledProcessError) as e:
        print("wine_prefix %s: %s" % (args.step, e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
