/*
 * Replaces the program file by writing the new bytes to a temporary file in the same folder and
 * renaming it over the old one. Because the swap stays within one file system, the path holds
 * either the whole old file or the whole new one.
 */
#include "update/install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kelvane::update {

std::string install_executable(const std::string& exe_path, std::span<const std::uint8_t> bytes) {
  auto slash = exe_path.rfind('/');
  if (slash == std::string::npos) return "cannot locate the program folder";
  std::string dir = slash == 0 ? "/" : exe_path.substr(0, slash);
  if (access(dir.c_str(), W_OK) != 0) return "the program folder is not writable: " + dir;
  std::string tmpl = dir + "/.kelvane-update-XXXXXX";
  int fd = mkstemp(tmpl.data());
  if (fd < 0)
    return "cannot create a file in the program folder: " + std::string(std::strerror(errno));
  // The reason is formatted before close and unlink run, because either call may overwrite errno.
  auto fail = [&](const char* what) {
    std::string why = std::string(what) + ": " + std::strerror(errno);
    close(fd);
    unlink(tmpl.c_str());
    return why;
  };
  std::size_t off = 0;
  // write may store fewer bytes than asked, so the loop advances by what was written and retries
  // after an interrupted call.
  while (off < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + off, bytes.size() - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write the new program");
    }
    off += std::size_t(n);
  }
  // mkstemp creates the file readable and writable by its owner only.
  if (fchmod(fd, 0755) != 0) return fail("cannot mark the new program executable");
  if (fsync(fd) != 0) return fail("cannot flush the new program");
  if (close(fd) != 0) {
    unlink(tmpl.c_str());
    return "cannot close the new program";
  }
  if (rename(tmpl.c_str(), exe_path.c_str()) != 0) {
    std::string why = std::string("cannot replace the program: ") + std::strerror(errno);
    unlink(tmpl.c_str());
    return why;
  }
  // Syncing the folder makes the rename itself durable. Its result is not checked, so a failure
  // here still returns success.
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return {};
}

}  // namespace kelvane::update
