// Start-up trace for the start-time benchmark: with KELVANE_TRACE_STARTUP=1 each
// step prints "kelvane-trace <wall-clock epoch ms> <step>" to stderr.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace kelvane::shell {

inline void trace(const char* step) {
  static const bool on = [] {
    const char* v = std::getenv("KELVANE_TRACE_STARTUP");
    return v && *v == '1';
  }();
  if (!on) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::fprintf(stderr, "kelvane-trace %.1f %s\n",
               double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6, step);
}

}  // namespace kelvane::shell
