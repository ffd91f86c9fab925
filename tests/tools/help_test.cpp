// Every program answers --help with its usage on standard output and an unknown option with
// the usage on standard error; each manual page lists exactly the options, and for the
// station the commands, that the program's own --help prints from its tables.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_run.h"

namespace {

using dalmire::test_files::ProgramRun;
using dalmire::test_files::ReadFile;
using dalmire::test_files::TempFolder;

struct Program {
  const char* name;
  const char* path;
  bool manPage;  // installed with a manual page
};

const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = {
#ifdef DALMIRE_PROGRAM_dalmire_station
      {"dalmire-station", DALMIRE_PROGRAM_dalmire_station, true},
#endif
#ifdef DALMIRE_PROGRAM_dalmire
      {"dalmire", DALMIRE_PROGRAM_dalmire, true},
#endif
#ifdef DALMIRE_PROGRAM_dalmire_plot
      {"dalmire-plot", DALMIRE_PROGRAM_dalmire_plot, true},
#endif
      {"dalmire-modem", DALMIRE_PROGRAM_dalmire_modem, true},
      {"dalmire-sim", DALMIRE_PROGRAM_dalmire_sim, true},
      {"dalmire-querystats", DALMIRE_PROGRAM_dalmire_querystats, false},
      {"dalmire-soak", DALMIRE_PROGRAM_dalmire_soak, false},
  };
  return programs;
}

ProgramRun RunProgram(const Program& program, const std::string& args) {
  const TempFolder dir("dalmire_help");
  // The window needs a display for anything past --help; none is needed to refuse an option.
  return dalmire::test_files::RunProgram(
      "cd " + dir.path().string() + " && QT_QPA_PLATFORM=offscreen " + program.path + " " + args);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first word of each entry under `heading` in the --help text ("  --speed 6|4.5|3|2 ...").
std::set<std::string> HelpEntries(const std::string& help, const std::string& heading) {
  std::set<std::string> names;
  bool inside = false;
  for (const std::string& line : Lines(help)) {
    if (line == heading) {
      inside = true;
    } else if (line.empty()) {
      inside = false;
    } else if (inside && line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') {
      names.insert(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

// The tagged paragraphs' first words in the manual page's section `section` (".TP" then
// ".B \-\-name" or ".BR \-\-name " value""), with roff's "\-" read as "-".
std::set<std::string> ManEntries(const std::string& page, const std::string& section) {
  std::set<std::string> names;
  const std::vector<std::string> lines = Lines(page);
  bool inside = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.compare(0, 4, ".SH ") == 0) inside = line == ".SH " + section;
    if (!inside || line != ".TP" || i + 1 >= lines.size()) continue;
    std::istringstream tag(lines[i + 1]);
    std::string macro, word;
    tag >> macro >> word;
    if (macro != ".B" && macro != ".BR") continue;
    for (std::size_t p; (p = word.find("\\-")) != std::string::npos;) word.erase(p, 1);
    names.insert(word);
  }
  return names;
}

std::string Join(const std::set<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += n + " ";
  return text;
}

TEST(ProgramHelp, HelpOnStandardOutputUnknownOptionWithUsageOnStandardError) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    const ProgramRun help = RunProgram(program, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    const std::set<std::string> options = HelpEntries(help.out, "Options:");
    EXPECT_TRUE(options.contains("--help") && options.contains("--version")) << help.out;

    const ProgramRun unknown = RunProgram(program, "--no-such-option");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("unknown option --no-such-option"), std::string::npos)
        << unknown.err;
    // The whole usage follows the complaint.
    EXPECT_NE(unknown.err.find(help.out.substr(help.out.find("Options:\n"))), std::string::npos)
        << unknown.err;
  }
}

TEST(ProgramHelp, ManualPagesListExactlyTheOptionsTheProgramsTake) {
  for (const Program& program : Programs()) {
    if (!program.manPage) continue;
    SCOPED_TRACE(program.name);
    const std::string page = ReadFile(std::string(DALMIRE_MAN_DIR) + "/" + program.name + ".1.in");
    ASSERT_FALSE(page.empty());
    const std::string help = RunProgram(program, "--help").out;
    const auto inHelp = HelpEntries(help, "Options:");
    const auto inPage = ManEntries(page, "OPTIONS");
    EXPECT_EQ(inPage, inHelp) << "page: " << Join(inPage) << "\nhelp: " << Join(inHelp);
    const auto commandsInHelp = HelpEntries(help, "Commands while it runs:");
    const auto commandsInPage = ManEntries(page, "COMMANDS");
    EXPECT_EQ(commandsInPage, commandsInHelp)
        << "page: " << Join(commandsInPage) << "\nhelp: " << Join(commandsInHelp);
  }
}

}  // namespace
