// kelvane-nest-bench: times the native pack call on framed requests (the
// format of kelvane-nest-flat) read from a file. Prints one line per request:
// "<median wall ms> <median CPU ms> <runs>". CPU time is reported because the
// machines are shared: it leaves out the time spent waiting for a core.
// Used by engine/bench/bench.mjs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "kelvane/flat.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelvane-nest-bench REQUESTS [MIN_MS]\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::perror(argv[1]);
    return 2;
  }
  double minMs = argc > 2 ? std::atof(argv[2]) : 300;
  for (;;) {
    uint32_t head[2];
    if (std::fread(head, sizeof head, 1, f) != 1) break;
    std::vector<double> req(head[1]);
    if (std::fread(req.data(), sizeof(double), req.size(), f) != req.size()) return 2;
    std::vector<double> out;
    std::vector<double> times, cpu;
    double total = 0;
    auto cpuMs = [] {
      timespec ts;
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
      return static_cast<double>(ts.tv_sec) * 1000 + static_cast<double>(ts.tv_nsec) / 1e6;
    };
    do {
      double c0 = cpuMs();
      auto t0 = std::chrono::steady_clock::now();
      auto st = kelvane::nest::run_pack(req.data(), req.size(), out);
      auto t1 = std::chrono::steady_clock::now();
      double c1 = cpuMs();
      if (st != kelvane::nest::Status::ok) return 3;
      double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
      times.push_back(ms);
      cpu.push_back(c1 - c0);
      total += ms;
    } while (total < minMs && times.size() < 50);
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%.4f %.4f %zu\n", times[times.size() / 2], cpu[cpu.size() / 2], times.size());
    std::fflush(stdout);
  }
  std::fclose(f);
  return 0;
}
