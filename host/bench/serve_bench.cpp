// Serves every asset of the embedded client (or --bundle FILE) through the
// scheme handler's code path in-process; prints one JSON line of results.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/serve.hpp"
#include "assets/table.hpp"

extern "C" const std::uint8_t kelvane_assets_start[];
extern "C" const std::uint8_t kelvane_assets_end[];

int main(int argc, char** argv) {
  std::string bundle;
  int rounds = 5;
  // Flags are read in pairs, so a flag given last without a value is ignored; a non-numeric
  // --rounds makes std::stoi throw.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--bundle") bundle = argv[i + 1];
    if (std::string(argv[i]) == "--rounds") rounds = std::stoi(argv[i + 1]);
  }
  std::string bytes;
  std::span<const std::uint8_t> blob(kelvane_assets_start,
                                     std::size_t(kelvane_assets_end - kelvane_assets_start));
  if (!bundle.empty()) {
    std::ifstream f(bundle, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), {});
    // The blob now points into bytes, so bytes has to outlive the table for the rest of main.
    blob = {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  }
  auto table = kelvane::assets::Table::open(blob);
  // Exit status 1 means the blob is not a readable asset table, and 2 means some request returned
  // an error.
  if (!table) return 1;
  std::vector<std::string> paths;
  std::size_t compressed = 0;
  for (std::size_t i = 0; i < table->size(); ++i) {
    paths.emplace_back(table->at(i).key);
    compressed += table->at(i).compressed.size();
  }
  std::vector<double> lat;
  std::size_t out_bytes = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r) {
    for (auto& p : paths) {
      auto a = std::chrono::steady_clock::now();
      // Each asset request is timed on its own with steady_clock, in microseconds, in every round.
      auto resp = kelvane::assets::serve(*table, "GET", p);
      auto b = std::chrono::steady_clock::now();
      if (!resp.error.empty()) return 2;
      out_bytes += resp.body.size();
      lat.push_back(std::chrono::duration<double, std::micro>(b - a).count());
    }
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::sort(lat.begin(), lat.end());
  auto pct = [&](double q) {
    // Picks the sample at floor(q times count), capped at the last one: with 10 samples, p50 is
    // index 5 and p99 is index 9.
    return lat[std::min(lat.size() - 1, std::size_t(q * double(lat.size())))];
  };
  std::printf(
      "{\"assets\":%zu,\"compressed_bytes\":%zu,\"raw_bytes\":%zu,\"mb_per_s\":%.1f,\"p50_us\":%."
      "1f,\"p99_us\":%.1f}\n",
      paths.size(), compressed, out_bytes / std::size_t(rounds), double(out_bytes) / 1e6 / secs,
      pct(0.5), pct(0.99));
  return 0;
}
