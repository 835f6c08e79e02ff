// kelvane-pack-assets DIST OUT [--quality N]
// Packs every file of the built web client into one blob (Brotli + perfect hash).
// Without DIST/index.html it packs a placeholder page so the host still builds.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "assets/pack_writer.hpp"

namespace fs = std::filesystem;

static const char* kPlaceholder = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Kelvane</title></head>
<body style="font-family:sans-serif;margin:3rem">
<h1>Kelvane</h1>
<p>The web client was not built. Run <code>make build</code> (it builds web/dist before the host).</p>
</body></html>
)";

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: kelvane-pack-assets DIST OUT [--quality N]\n");
    return 2;
  }
  fs::path dist = argv[1], out = argv[2];
  int quality = 11;
  for (int i = 3; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--quality") quality = std::stoi(argv[i + 1]);
  std::vector<kelvane::assets::SourceFile> files;
  std::error_code ec;
  if (fs::is_regular_file(dist / "index.html", ec)) {
    for (auto it = fs::recursive_directory_iterator(dist); it != fs::recursive_directory_iterator();
         ++it) {
      if (!it->is_regular_file()) continue;
      // The build's .br/.gz copies beside a file are for the web server; the blob
      // compresses every file itself.
      auto ext = it->path().extension();
      if ((ext == ".br" || ext == ".gz") &&
          fs::is_regular_file(fs::path(it->path()).replace_extension(), ec))
        continue;
      std::ifstream f(it->path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(f)), {});
      files.push_back({"/" + fs::relative(it->path(), dist).generic_string(), std::move(bytes)});
    }
  } else {
    std::fprintf(stderr, "kelvane-pack-assets: %s has no index.html; packing a placeholder page\n",
                 dist.string().c_str());
    files.push_back({"/index.html", kPlaceholder});
  }
  try {
    auto blob = kelvane::assets::build_blob(std::move(files), quality);
    fs::path tmp = out;
    tmp += ".tmp";
    {
      std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
      o.write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
      if (!o) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvane-pack-assets: %s\n", e.what());
    return 1;
  }
  return 0;
}
