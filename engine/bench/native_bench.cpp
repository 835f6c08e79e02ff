// kelvane-nest-bench: times the native pack call on framed requests (the
// format of kelvane-nest-flat) read from a file. Prints one line per request:
// "<median ms> <runs>". Used by engine/bench/bench.mjs.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
    std::vector<double> times;
    double total = 0;
    do {
      auto t0 = std::chrono::steady_clock::now();
      auto st = kelvane::nest::run_pack(req.data(), req.size(), out);
      auto t1 = std::chrono::steady_clock::now();
      if (st != kelvane::nest::Status::ok) return 3;
      double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
      times.push_back(ms);
      total += ms;
    } while (total < minMs && times.size() < 50);
    std::sort(times.begin(), times.end());
    std::printf("%.4f %zu\n", times[times.size() / 2], times.size());
    std::fflush(stdout);
  }
  std::fclose(f);
  return 0;
}
