// dalmire-sim as an operator runs it: a real process on the scenario files beside this test.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/test_run.h"

namespace {

namespace fs = std::filesystem;

using Result = dalmire::test_files::ProgramRun;

// Starts the built program for each call and judges it by exit status, standard output and
// standard error, as a script calling it would. Status 0 means that the expectations held, 1 that
// one failed and 2 that the scenario could not be run.
class SimTool : public ::testing::Test {
 protected:
  Result Run(const std::string& args) {
    return dalmire::test_files::RunProgram(std::string(DALMIRE_SIM_TOOL) + " " + args);
  }

  static std::string Scenario(const std::string& name) {
    return std::string(DALMIRE_SIM_SCENARIOS) + "/" + name;
  }

  const dalmire::test_files::TempFolder folder_{dalmire::test_files::TestFolderPrefix()};
  const fs::path dir_ = folder_.path();
};

TEST_F(SimTool, APassingScenarioPrintsEveryReceiveScreenAndExitsZero) {
  const Result r = Run("--dir " + (dir_ / "stations").string() + " " + Scenario("hello.scn"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Each station's screen follows a heading with its call sign, and the headings' positions split
  // the output.
  const std::size_t a = r.out.find("== A1AA ==\n"), b = r.out.find("== B2BB ==\n");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  // The search starts at B2BB's heading. From the beginning it could match the sender's own echo
  // on A1AA's screen and pass with nothing received.
  EXPECT_NE(r.out.find("A1AA:hello world", b), std::string::npos);
  // --dir keeps the stations' folders.
  EXPECT_TRUE(fs::exists(dir_ / "stations" / "B2BB" / "DALMIREv042_setup.txt"));
}

TEST_F(SimTool, AFailingExpectationExitsOneWithItsLine) {
  const Result r = Run(Scenario("unheard.scn"));
  EXPECT_EQ(r.status, 1);
  // A failed expectation is reported as path, line, the line's text, then the reason. The screens
  // still go to standard output.
  EXPECT_EQ(r.err, Scenario("unheard.scn") +
                       ":11: expect B2BB rx hello world -- not on the receive screen\n");
  EXPECT_NE(r.out.find("== C3CC =="), std::string::npos);
}

TEST_F(SimTool, AMalformedScenarioOrBadArgumentsExitTwo) {
  struct Case {
    std::string args;
    std::string err;
  };
  // Compared in full, so a change to the program's help text has to be repeated here.
  const std::string usage =
      "usage: dalmire-sim [--dir DIR] [--start YYYY-MM-DDTHH:MM:SS] [--receiver standard|deep]\n"
      "                   SCENARIO\n"
      "Runs a scenario of stations on a simulated band in virtual time.\n"
      "\n"
      "Options:\n"
      "  --dir DIR              each station's folder is DIR/CALL (default: a temporary folder)\n"
      "  --start YYYY-MM-DDTHH:MM:SS\n"
      "                         the virtual clock's start, local time\n"
      "  --receiver standard|deep\n"
      "                         every station decodes with this receiver, whatever its line\n"
      "                         says\n"
      "  --help                 show this and exit\n"
      "  --version              show the program's name and version and exit\n";
  // The usage text follows only mistakes in the form of the command line: no scenario, two of
  // them, an unknown option or a missing value. A badly written start time, an unreadable file or
  // a malformed scenario gets a single line.
  const Case cases[] = {
      {Scenario("malformed.scn"), Scenario("malformed.scn") + ":3: unknown keyword \"statoin\"\n"},
      {"", "dalmire-sim: no scenario given\n" + usage},
      {"--start 2026-13-01T00:00:00 " + Scenario("hello.scn"),
       "dalmire-sim: bad --start 2026-13-01T00:00:00: use YYYY-MM-DDTHH:MM:SS\n"},
      {"--speed 6 " + Scenario("hello.scn"), "dalmire-sim: unknown option --speed\n" + usage},
      {Scenario("hello.scn") + " " + Scenario("hello.scn"),
       "dalmire-sim: one scenario at a time\n" + usage},
      {"--dir", "dalmire-sim: option --dir needs a value\n" + usage},
      {Scenario("absent.scn"), "dalmire-sim: cannot read " + Scenario("absent.scn") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    // Nothing is printed as a result when the program refuses to run.
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
