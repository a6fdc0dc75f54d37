#pragma once
// Runs the abacor command line as a user does, for the command-line tests.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace cli_support {

struct Result {
  int code;
  std::string out;  // standard output and standard error together
};

inline Result Cli(const std::string& args) {
  std::string cmd = std::string(ABACOR_CLI) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  Result r{-1, ""};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

inline std::string Sample() { return std::string(ABACOR_TEST_DATA) + "/daily-ohlcv.csv"; }

inline std::string WriteTemp(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace cli_support
