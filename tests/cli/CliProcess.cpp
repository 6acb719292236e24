/*
 * Runs the tool as a shell command: its output comes back through a pipe, its error text through a
 * file in a temporary folder, read once the process has ended so that the two never mix.
 */
#include "tests/cli/CliProcess.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/TempDir.h"

namespace sv::test {

std::filesystem::path CliPath() {
  const char* build = std::getenv("SV_BUILD_DIR");
  if (build == nullptr) return {};
  const auto cli = std::filesystem::path(build) / "cli" / "sv2019-cli";
  return std::filesystem::exists(cli) ? cli : std::filesystem::path();
}

std::string Quote(const std::string& text) {
  // A single quote cannot stand inside a single-quoted word, so each one closes the word, adds an
  // escaped quote and opens the word again: a'b becomes 'a'\''b'.
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

CliResult RunCli(const std::string& args, const std::string& env) {
  CliResult r;
  TempDir dir;
  const auto errFile = dir / "stderr";
  const std::string cmd = env + " timeout 60 " + Quote(CliPath().string()) + " " + args + " 2>" +
                          Quote(errFile.string());
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int st = ::pclose(p);
  r.exitCode = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  // A tool killed by the 60 s limit ends with 124, so a timeout is not reported as a crash.
  r.crashed = WIFSIGNALED(st) || r.exitCode > 128;
  std::ifstream e(errFile, std::ios::binary);
  std::stringstream s;
  s << e.rdbuf();
  r.err = s.str();
  return r;
}

}  // namespace sv::test
