/*
 * Cleans a name the page suggests for a download and then picks a free path for it in a folder.
 * sanitize_download_name runs first. Its output goes to unique_download_path, which probes the
 * disk with lstat and inserts " (n)" before the extension until the path does not exist.
 */
#include "shell/download_name.hpp"

#include <sys/stat.h>

#include <ctime>

namespace kelvane::shell {

std::string sanitize_download_name(std::string_view s) {
  // Contract numbers and the like contain "/", so slashes become "-" rather than paths.
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) continue;
    if (c == '/' || c == '\\' || c == ':')
      out.push_back('-');
    else
      out.push_back(char(c));
  }
  // Example: "../x" becomes "..-x" after the slash swap, and this loop strips it to "x", so no
  // result starts with a dot.
  while (!out.empty() && (out.front() == '.' || out.front() == ' ' || out.front() == '-'))
    out.erase(0, 1);
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  if (out.size() > 200) out.resize(200);
  if (out.empty()) out = "download";
  return out;
}

std::string unique_download_path(const std::string& dir, const std::string& name) {
  struct stat st;
  std::string path = dir + "/" + name;
  if (lstat(path.c_str(), &st) != 0) return path;
  auto dot = name.rfind('.');
  // "report.tar.gz" splits into "report.tar" and ".gz". ".bashrc" has its only dot at 0, so it
  // stays whole, giving ".bashrc (2)".
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (int i = 2; i < 10000; ++i) {
    path = dir + "/" + stem + " (" + std::to_string(i) + ")" + ext;
    if (lstat(path.c_str(), &st) != 0) return path;
  }
  return dir + "/" + stem + " (" + std::to_string(::time(nullptr)) + ")" + ext;
}

}  // namespace kelvane::shell
