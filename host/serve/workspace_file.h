#pragma once
// The page's workspace (panes, formulas, parameters, tools, view, theme) kept
// in a file for `abacor serve --workspace FILE`, so that a restarted server
// gives the page back what it showed. Each save replaces the file whole: the
// text goes to a temporary file beside it, is flushed to the disk, and takes
// the file's name in one rename, so a crash leaves the old or the new file.
#include <mutex>
#include <string>

namespace abacor_host {

class WorkspaceFile {
 public:
  explicit WorkspaceFile(std::string path) : path_(std::move(path)) {}

  // Reads the file: true with its text, true with "" when there is none yet, false when it
  // cannot be read.
  bool Load(std::string* text, std::string* error);
  // Writes the text atomically; false with a message.
  bool Save(const std::string& text, std::string* error);
  // The text last loaded or saved.
  std::string Current();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::mutex mutex_;
  std::string current_;
};

}  // namespace abacor_host
