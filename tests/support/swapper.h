// Helpers for race tests: a thread that exchanges two names (renameat2
// RENAME_EXCHANGE), so that a link to somewhere else takes the place of a
// folder or file while a call is working on it.
#ifndef QUILLON_TESTS_SUPPORT_SWAPPER_H
#define QUILLON_TESTS_SUPPORT_SWAPPER_H

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// Exchanges `a` and `b` once, right after the first listing of `folder` ends:
// the moment the folder, opened for reading, is closed (IN_CLOSE_NOWRITE on
// the folder itself). The watch is in place when the constructor returns;
// it gives up after ten seconds without a listing.
class SwapAfterListing {
 public:
  SwapAfterListing(const std::string& folder, std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
    watch_ = inotify_init1(IN_CLOEXEC);
    if (watch_ < 0 || inotify_add_watch(watch_, folder.c_str(), IN_CLOSE_NOWRITE) < 0) {
      ADD_FAILURE() << "cannot watch " << folder;
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }
  SwapAfterListing(const SwapAfterListing&) = delete;
  SwapAfterListing& operator=(const SwapAfterListing&) = delete;
  ~SwapAfterListing() { Wait(); }

  // Waits for the exchange; true when it was made.
  bool Wait() {
    if (thread_.joinable()) thread_.join();
    if (watch_ >= 0) close(watch_);
    watch_ = -1;
    return swapped_;
  }

 private:
  void Run() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      pollfd fds = {watch_, POLLIN, 0};
      if (poll(&fds, 1, 10000) <= 0) return;
      const ssize_t n = read(watch_, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + i);
        if (e->len == 0 && (e->mask & IN_CLOSE_NOWRITE)) {
          swapped_ = renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0;
          return;
        }
        i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

  std::string a_, b_;
  int watch_ = -1;
  bool swapped_ = false;
  std::thread thread_;
};

// Exchanges `a` and `b` over and over until it is stopped.
class SwapInLoop {
 public:
  SwapInLoop(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        if (renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) ++swaps_;
      }
    });
  }
  SwapInLoop(const SwapInLoop&) = delete;
  SwapInLoop& operator=(const SwapInLoop&) = delete;
  ~SwapInLoop() { Stop(); }

  // Ends the loop and puts the names back as they were; the number of
  // exchanges made.
  long Stop() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
      if (swaps_ % 2) renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
    }
    return swaps_;
  }

 private:
  std::string a_, b_;
  std::atomic<bool> stop_{false};
  long swaps_ = 0;
  std::thread thread_;
};

#endif  // QUILLON_TESTS_SUPPORT_SWAPPER_H
