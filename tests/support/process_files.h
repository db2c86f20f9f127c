// Files, folders and processes for the process, copy and updater tests;
// temporary folders and whole files come from temp_dir.h and file_bytes.h.
#ifndef QUILLON_TESTS_SUPPORT_PROCESS_FILES_H
#define QUILLON_TESTS_SUPPORT_PROCESS_FILES_H

#include <sys/types.h>

#include <string>
#include <vector>

unsigned ModeOf(const std::string& path);  // permission bits; 0 when missing
// Names in a folder, "." and ".." left out, sorted.
std::vector<std::string> ListDir(const std::string& path);

// Makes `drives` a drives folder whose drive C: is the host's root, so that
// host paths such as /tmp/x, read as paths on the current drive, name the
// same files; returns it, the value for WINHOST_DRIVES.
std::string HostRootDrives(const std::string& drives);

// A /bin/sh script that writes `tag`, its $0 and its arguments, one a line,
// into `marker` (atomically, so a marker that exists is complete).
void WriteMarkerScript(const std::string& path, const std::string& tag, const std::string& marker);

// Starts a program directly (no shell) with the whole environment and the
// test's own terminal; returns its pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv);
// Waits, with a bound of a minute, for a child to end (killing it when the
// bound passes) and returns its raw wait status, or -1.
int WaitChild(pid_t pid);
// The pid of a process that has ended and been reaped.
pid_t EndedPid();

#endif  // QUILLON_TESTS_SUPPORT_PROCESS_FILES_H
