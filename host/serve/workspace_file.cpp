/*
 * Keeps the workspace text in a file and in memory under one mutex, so loads and saves never
 * overlap. Save writes a temporary file, syncs it, renames it over the path and syncs the
 * directory; current_ changes only after a successful load or save.
 */
#include "workspace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace abacor_host {
namespace {

// Loops over partial writes and retries on EINTR; a write of zero bytes counts as failure.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a/w.json" gives "a", "/w.json" gives "/", and "w.json" gives ".".
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

bool WorkspaceFile::Load(std::string* text, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::ifstream in(path_, std::ios::binary);
  if (!in) {
    // A missing file is an empty workspace, while any other failure to open is an error.
    if (access(path_.c_str(), F_OK) != 0) {
      text->clear();
      current_.clear();
      return true;
    }
    *error = path_ + ": cannot read the workspace file";
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  *text = current_ = buffer.str();
  return true;
}

bool WorkspaceFile::Save(const std::string& text, std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The process id in the name, as in "w.json.tmp4242", keeps two processes saving one path from
  // sharing a temporary file.
  const std::string temp = path_ + ".tmp" + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = temp + ": " + std::strerror(errno);
    return false;
  }
  const bool written = WriteAll(fd, text) && fsync(fd) == 0;
  // Close runs even after a failed write, so the descriptor is always released.
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temp.c_str(), path_.c_str()) != 0) {
    *error = path_ + ": the workspace could not be written (" + std::strerror(errno) + ")";
    unlink(temp.c_str());
    // On any failure the old file and current_ stay as they were.
    return false;
  }
  // The rename itself reaches the disk with the directory.
  const int dir = open(Directory(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory that cannot be opened or synced does not fail the save.
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  current_ = text;
  return true;
}

std::string WorkspaceFile::Current() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_;
}

}  // namespace abacor_host
