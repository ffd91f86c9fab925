// A folder named after the running test, and a program run through the shell as an
// operator runs it, for the tests of whole programs and of stations in folders.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/test_files.h"

namespace dalmire::test_files {

// "dalmire-" and the running test's name, fit for a folder name (a parameterised test's
// "/" made "-"): what a failed test left is easy to find.
inline std::string TestFolderPrefix() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("dalmire-") + (info != nullptr ? info->name() : "test");
  std::replace(name.begin(), name.end(), '/', '-');
  return name;
}

struct ProgramRun {
  int status;  // the exit status, -1 when the program did not exit by itself
  std::string out;
  std::string err;
};

// Runs `command` (a program and its arguments, as the shell takes them) with `input` as
// its standard input and keeps what it printed. The captures live in a folder of their
// own, never in one a test looks at.
inline ProgramRun RunProgram(const std::string& command, const std::string& input = "") {
  const TempFolder io("dalmire-run");
  const auto in = io.path() / "stdin", out = io.path() / "stdout", err = io.path() / "stderr";
  WriteFile(in, input);
  const std::string shell =
      command + " <" + in.string() + " >" + out.string() + " 2>" + err.string();
  const int raw = std::system(shell.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

}  // namespace dalmire::test_files
