/*
 * Checks scenario text from parsing through to what simulated stations show and store. Parser
 * tests compare the parsed steps or the exact line and reason of a refusal; the others hand the
 * parsed scenario to RunScenario, or step a ScenarioRunner by hand when they must look at a
 * station midway. A run reports a set-up error separately from failed expectations, and the
 * fixture insists that the first is empty. Stations write real folders under a temporary one, and
 * a folder that already holds files is refused, so a test that runs twice in the same place must
 * clear it in between.
 */
#include "sim/scenario.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/test_run.h"
#include "station/settings_file.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder. dir_ is initialised from folder_, so folder_ has to
// stay declared before it.
class ScenarioTest : public ::testing::Test {
 protected:
  // For text that should parse. The message reads the error only when the check fails, which is
  // the one case where there is an error to dereference.
  static Scenario Parse(const std::string& text) {
    ParsedScenario parsed = ParseScenario(text);
    EXPECT_FALSE(parsed.error) << parsed.error->line << ": " << parsed.error->reason;
    return std::move(parsed.scenario);
  }

  // Runs in dir_/run unless the options name a folder. Failed expectations are left in the result
  // for the caller to judge, since some tests want them; only a set-up error fails here.
  RunResult Run(const std::string& text, RunOptions options = {}) {
    if (options.dir.empty()) options.dir = dir_ / "run";
    RunResult result = RunScenario(Parse(text), options);
    EXPECT_EQ(result.error, "");
    return result;
  }

  // Reads bytes unchanged, so one-byte characters and line ends can be compared exactly. A file
  // that can't be opened gives an empty string.
  static std::string Slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  static std::string Example(const std::string& name) {
    return Slurp(fs::path(DALMIRE_SIM_SCENARIOS) / name);
  }

  // A missing station is reported as a failure here, because the empty string returned would
  // satisfy a test that only checks that some text is absent.
  static std::string Rx(const RunResult& result, const std::string& call) {
    for (const auto& s : result.rx) {
      if (s.call == call) return s.rx;
    }
    ADD_FAILURE() << "no station " << call;
    return {};
  }

  const test_files::TempFolder folder_{test_files::TestFolderPrefix()};
  const fs::path dir_ = folder_.path();
};

// The %s is a plain marker that WithChannel replaces, not a printf format. Typing starts at 1
// second and the run ends at 30, which leaves 29 seconds for the text to cross.
constexpr char kHello[] =
    "station A1AA active=off\n"
    "station B2BB active=off\n"
    "channel %s\n"
    "at 1 A1AA type hello world\n"
    "run 30\n"
    "expect B2BB rx hello world\n";

std::string WithChannel(const std::string& channel) {
  std::string text = kHello;
  return text.replace(text.find("%s"), 2, channel);
}

// One scenario with every line kind, including a blank line, a CRLF ending and trailing comments.
// The second station sets no options, so it shows the defaults.
TEST_F(ScenarioTest, ParsesEveryKindOfLine) {
  const Scenario s = Parse(
      "# a comment line\n"
      "\n"
      "station A1AA speed=2 active=off squelch=440  # trailing comment\n"
      "station B2BB\r\n"
      "channel snr=-3.5 seed=42 offset=12.5 drift=-20 fading=poor\n"
      "path A1AA B2BB snr=off\n"
      "at 0.5 B2BB file notes/a.txt Caf\xC3\xA9 # not a comment\n"
      "at 1.25 A1AA type  two\\nlines\\b\\\\ # here\n"
      "at 2 A1AA click 4500\n"
      "at 2 B2BB close-alerts\n"
      "run 3\n"
      "expect B2BB rx lines\n"
      "expect A1AA file Shared/x.txt\n");
  ASSERT_EQ(s.stations.size(), 2u);
  EXPECT_EQ(s.stations[0].call, "A1AA");
  EXPECT_EQ(s.stations[0].speedCommand, kCmdSpeed2);
  EXPECT_FALSE(s.stations[0].active);
  EXPECT_EQ(s.stations[0].squelch, 440);
  EXPECT_EQ(s.stations[1].call, "B2BB");
  EXPECT_EQ(s.stations[1].speedCommand, std::nullopt);
  EXPECT_TRUE(s.stations[1].active);
  EXPECT_EQ(s.stations[1].squelch, std::nullopt);
  EXPECT_EQ(s.channel.snrDb, -3.5);
  EXPECT_EQ(s.channel.seed, 42u);
  EXPECT_EQ(s.channel.offsetHz, 12.5);
  EXPECT_EQ(s.channel.driftPpm, -20.0);
  EXPECT_EQ(s.channel.fading, Fading::kPoor);
  ASSERT_EQ(s.paths.size(), 1u);
  EXPECT_EQ(s.paths[0].first, 0u);
  EXPECT_EQ(s.paths[0].second, 1u);
  // With snr=off the path is marked unheard instead of being given a level.
  EXPECT_FALSE(s.paths[0].path.heard);

  // Only at, run and expect lines become steps: four, one and two here. Stations, the channel and
  // paths are kept apart from them.
  ASSERT_EQ(s.steps.size(), 7u);
  const ScenarioStep& file = s.steps[0];
  EXPECT_EQ(file.kind, StepKind::kAt);
  EXPECT_EQ(file.line, 7);
  // Times are held as frames at 12000 a second, so 0.5 seconds is 6000, 1.25 is 15000 and the run
  // to 3 is 36000.
  EXPECT_EQ(file.frames, 6000);
  EXPECT_EQ(file.station, 1u);
  EXPECT_EQ(file.action, ActionKind::kFile);
  EXPECT_EQ(file.path, "notes/a.txt");
  // The two UTF-8 bytes of the accented letter become one byte. A # inside an action's text is
  // kept, unlike on a station line, where it starts a comment.
  EXPECT_EQ(file.text, "Caf\xE9 # not a comment");  // Windows-1252
  const ScenarioStep& type = s.steps[1];
  EXPECT_EQ(type.frames, 15000);
  EXPECT_EQ(type.action, ActionKind::kType);
  // One space separates the action from its text, so the second space belongs to the text. The
  // escapes become a line feed, a backspace and a single backslash.
  EXPECT_EQ(type.text, " two\nlines\b\\ # here");
  // The source keeps the line as written, escapes included, so that a failure can quote it.
  EXPECT_EQ(type.source, "at 1.25 A1AA type  two\\nlines\\b\\\\ # here");
  EXPECT_EQ(s.steps[2].action, ActionKind::kClick);
  EXPECT_EQ(s.steps[2].id, 4500);
  EXPECT_EQ(s.steps[3].action, ActionKind::kCloseAlerts);
  EXPECT_EQ(s.steps[4].kind, StepKind::kRun);
  EXPECT_EQ(s.steps[4].frames, 36000);
  EXPECT_EQ(s.steps[5].kind, StepKind::kExpectRx);
  EXPECT_EQ(s.steps[5].text, "lines");
  EXPECT_EQ(s.steps[6].kind, StepKind::kExpectFile);
  EXPECT_EQ(s.steps[6].path, "Shared/x.txt");
  // An expect file line without a text is valid and leaves this empty; such a step passes once the
  // file exists.
  EXPECT_EQ(s.steps[6].text, "");
}

TEST_F(ScenarioTest, MalformedLinesGiveTheirLineAndReason) {
  struct Case {
    const char* text;
    int line;
    const char* reason;
  };
  const std::string head = "station A\nstation B\n";  // lines 1 and 2
  const Case cases[] = {
      {"statoin C\n", 3, "unknown keyword \"statoin\""},
      {"station\n", 3, "station needs a call sign"},
      {"station A\n", 3, "station A is already declared"},
      {"station G4/P\n", 3, "call sign \"G4/P\" must be 1 to 20 letters, digits or -"},
      {"station C speed=5\n", 3, "speed must be 6, 4.5, 3 or 2"},
      {"station C active=yes\n", 3, "active must be on or off"},
      {"station C squelch=460\n", 3, "squelch must be a whole number from 367 to 459"},
      {"station C colour=red\n", 3, "unknown option \"colour\""},
      {"station C speed=6 speed=3\n", 3, "option \"speed\" given twice"},
      {"station C fast\n", 3, "expected name=value, got \"fast\""},
      {"channel seed=3\n", 3, "channel needs snr=DB"},
      {"channel snr=loud\n", 3, "snr must be a number of dB from -60 to 100"},
      {"channel snr=1e1\n", 3, "snr must be a number of dB from -60 to 100"},
      {"channel snr=5\nchannel snr=6\n", 4, "channel is already set"},
      {"channel snr=5 seed=-1\n", 3, "seed must be a whole number from 0 up"},
      {"channel snr=5 offset=501\n", 3, "offset must be a number of Hz from -500 to 500"},
      {"channel snr=5 drift=20000\n", 3, "drift must be a number of ppm from -10000 to 10000"},
      {"channel snr=5 fading=awful\n", 3, "fading must be none, good, moderate or poor"},
      {"channel snr=5 second=1500\n", 3, "second must be -1000 to 1000 Hz from the signal"},
      {"channel snr=5 second=200 second_speed=5\n", 3, "second_speed must be 6, 4.5, 3 or 2"},
      {"path A C snr=5\n", 3, "unknown station \"C\""},
      {"path A A snr=5\n", 3, "a path joins two different stations"},
      {"path A B fading=poor\n", 3, "path needs snr=DB or snr=off"},
      {"path A B snr=on\n", 3, "snr must be off or a number of dB from -60 to 100"},
      {"path A B snr=off\npath B A snr=3\n", 4, "path B A is already set"},
      {"at soon A type x\nrun 5\n", 3, "bad time \"soon\": seconds from 0 to 1000000"},
      {"at -1 A type x\nrun 5\n", 3, "bad time \"-1\": seconds from 0 to 1000000"},
      {"at 1 C type x\nrun 5\n", 3, "unknown station \"C\""},
      {"at 1 A dance\nrun 5\n", 3, "unknown action \"dance\""},
      {"at 1 A\nrun 5\n", 3, "at needs a time, a call sign and an action"},
      {"at 1 A click\nrun 5\n", 3, "click needs a control identifier"},
      {"at 1 A click 3o9\nrun 5\n", 3, "bad control identifier \"3o9\""},
      {"at 1 A click 309 310\nrun 5\n", 3, "unexpected \"310\""},
      {"at 1 A file /etc/passwd x\nrun 5\n", 3,
       "file path \"/etc/passwd\" must stay inside the station's folder"},
      {"at 1 A file Shared/../../x x\nrun 5\n", 3,
       "file path \"Shared/../../x\" must stay inside the station's folder"},
      {"at 1 A file\nrun 5\n", 3, "file needs a path"},
      {"at 1 A type bad\\q\nrun 5\n", 3, "unknown escape \"\\q\""},
      {"at 1 A type bad\\\nrun 5\n", 3, "a lone \\ ends the text"},
      {"run\n", 3, "run needs a time"},
      {"run 10\nrun 5\n", 4, "run 5 goes back before 10"},
      {"run 10\nat 5 A type x\nrun 20\n", 4, "at 5 is before 10, already run"},
      {"at 30 A type x\nrun 20\n", 3, "this at is never reached: no run after it goes that far"},
      {"run 20\nat 20 A type x\n", 4, "this at is never reached: no run after it goes that far"},
      {"run 1\nstation C\n", 4, "stations, the channel and paths come before the first run"},
      {"expect A rx\n", 3, "expect rx needs a text"},
      {"expect A\n", 3, "expect needs a call sign, then rx or file"},
      {"expect A screen x\n", 3, "unknown expectation \"screen\""},
      {"expect A file ../B/x y\n", 3, "file path \"../B/x\" must stay inside the station's folder"},
      {"expect\n", 3, "a call sign is missing"},
  };
  for (const Case& c : cases) {
    // The cases share one loop, so the trace shows which text failed.
    SCOPED_TRACE(c.text);
    const ParsedScenario parsed = ParseScenario(head + c.text);
    ASSERT_TRUE(parsed.error);
    EXPECT_EQ(parsed.error->line, c.line);
    EXPECT_EQ(parsed.error->reason, c.reason);
  }
}

// A leap day is accepted in 2028 and refused in 2027. The other refusals cover a space for the T,
// hour 24, minute 60, missing seconds, a one-digit month, a stray letter and empty text.
TEST_F(ScenarioTest, StartTimes) {
  EXPECT_EQ(ParseStartTime("2026-12-15T12:00:00"), kDefaultSimStart);
  EXPECT_EQ(ParseStartTime("2028-02-29T23:59:59"), 1835481599);
  for (const char* bad :
       {"2027-02-29T00:00:00", "2026-12-15 12:00:00", "2026-12-15T24:00:00", "2026-12-15T12:60:00",
        "2026-12-15T12:00", "2026-1-15T12:00:00", "2026-12-15T12:00:0x", ""}) {
    EXPECT_EQ(ParseStartTime(bad), std::nullopt) << bad;
  }
}

TEST_F(ScenarioTest, PlainTextCrossesTheBand) {
  for (const char* channel : {"snr=10", "snr=20 fading=moderate seed=4",
                              "snr=10 offset=12.5 drift=40", "snr=10 offset=-20 drift=-60"}) {
    SCOPED_TRACE(channel);
    // Each pass uses the same folder, and stations refuse one that already holds files.
    fs::remove_all(dir_ / "run");
    const RunResult result = Run(WithChannel(channel));
    EXPECT_TRUE(result.Passed());
    // The sender's screen holds its own echo, framed with its call sign.
    EXPECT_NE(Rx(result, "A1AA").find("A1AA:hello world"), std::string::npos);
  }
}

TEST_F(ScenarioTest, TheExampleScenariosPass) {
  for (const char* name : {"hello.scn", "query.scn", "alert.scn"}) {
    SCOPED_TRACE(name);
    fs::remove_all(dir_ / "run");
    const RunResult result = Run(Example(name));
    EXPECT_TRUE(result.Passed());
    // Passed() alone would not say which expectation failed, so each one is added with its line
    // and text.
    for (const auto& f : result.failures) ADD_FAILURE() << f.line << ": " << f.source;
  }
}

TEST_F(ScenarioTest, AnAlertStaysOpenUntilTheOperatorClosesIt) {
  // Stepped by hand, because a full run would also carry out the closing step and the open alert
  // could no longer be seen.
  ScenarioRunner runner(Parse(Example("alert.scn")), {dir_, kDefaultSimStart});
  ASSERT_TRUE(runner.SetUp()) << runner.Error();
  runner.Next();  // at 1
  runner.Next();  // run 30
  const std::vector<std::string> open = runner.StationAt(1).Ui().OpenAlertTexts();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NE(open[0].find("fire drill at noon"), std::string::npos);
  while (!runner.Done()) runner.Next();
  EXPECT_TRUE(runner.Failures().empty());
  EXPECT_TRUE(runner.StationAt(1).Ui().OpenAlertTexts().empty());
  // The count of alerts shown stays at 1 after closing, while the list of open ones is empty.
  // Together they prove that the alert appeared once and was then closed.
  EXPECT_EQ(runner.StationAt(1).Ui().AlertsShown(), 1u);
}

// The result is how many of the two trials were answered: both at 10 dB, neither at -30 dB.
TEST_F(ScenarioTest, QueryStatisticsCountTheAnswers) {
  QueryStatsOptions options;
  options.trials = 2;
  options.limitSeconds = 40.0;
  EXPECT_EQ(CountQueryAnswers(10.0, Fading::kNone, options), 2);
  EXPECT_EQ(CountQueryAnswers(-30.0, Fading::kNone, options), 0);
}

TEST_F(ScenarioTest, AFailedExpectationNamesItsLine) {
  const RunResult result =
      Run("station A1AA active=off\n"
          "station B2BB active=off\n"
          "station C3CC active=off\n"
          "path A1AA B2BB snr=off\n"
          "at 1 A1AA type hello world\n"
          "run 2\n"
          "expect C3CC rx hello world\n"  // not yet
          "run 30\n"
          "expect C3CC rx hello world\n"
          "expect B2BB rx hello world\n");
  ASSERT_EQ(result.failures.size(), 2u);
  EXPECT_EQ(result.failures[0].line, 7);
  EXPECT_EQ(result.failures[0].source, "expect C3CC rx hello world");
  EXPECT_EQ(result.failures[0].detail, "not on the receive screen");
  EXPECT_EQ(result.failures[1].line, 10);
  EXPECT_EQ(Rx(result, "B2BB").find("hello"), std::string::npos);
}

// The click comes half a second before the typing, so B2BB has already acted on it when the text
// goes on the air.
TEST_F(ScenarioTest, APausedStationHearsNothing) {
  const RunResult result =
      Run("station A1AA active=off\n"
          "station B2BB active=off\n"
          "at 0.5 B2BB click 313\n"
          "at 1 A1AA type hello world\n"
          "run 30\n");
  EXPECT_EQ(Rx(result, "B2BB").find("hello"), std::string::npos);
}

TEST_F(ScenarioTest, EventsAtOneTimeFireInFileOrder) {
  const RunResult result = Run(
      "station A1AA active=off\n"
      "station B2BB active=off\n"
      "at 1 A1AA type first\n"
      // Lands behind the frame's closing line, so it brings a line feed to finish its last letter.
      "at 1 A1AA type second\\n\n"
      "run 30\n");
  const std::string rx = Rx(result, "B2BB");
  const std::size_t first = rx.find("first"), second = rx.find("second");
  // Both must be found before they are compared: npos is the largest value, so a missing "second"
  // would pass as coming after "first".
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);
}

// The speed factor here is 6 divided by the speed option: 2 gives 3.0 and 6 gives 1.0. Station B
// leaves out active and squelch and so shows their defaults, and its call sign comes from the
// station line. StationAt counts in the order of declaration.
TEST_F(ScenarioTest, StationOptionsReachTheStation) {
  ScenarioRunner runner(Parse("station A speed=2 active=off squelch=380\n"
                              "station B speed=6\n"),
                        {dir_, kDefaultSimStart});
  ASSERT_TRUE(runner.SetUp()) << runner.Error();
  Station& a = runner.StationAt(0).Get();
  EXPECT_EQ(a.Modem().speedFactor.load(), 3.0f);
  EXPECT_FALSE(a.ActiveMode());
  EXPECT_EQ(a.Rx().Decoder().SquelchLevel(), 380);
  Station& b = runner.StationAt(1).Get();
  EXPECT_EQ(b.Modem().speedFactor.load(), 1.0f);
  EXPECT_TRUE(b.ActiveMode());
  EXPECT_EQ(b.Rx().Decoder().SquelchLevel(), kSquelchDefault);
  EXPECT_EQ(b.Settings().callsign, "B");
}

TEST_F(ScenarioTest, FilesAreWrittenInsideTheStationFolderAndChecked) {
  const RunResult result =
      Run("station A1AA\n"
          "at 0 A1AA file notes/today.txt Caf\xC3\xA9\\nsecond line\n"
          "run 1\n"
          "expect A1AA file notes/today.txt \xC3\xA9\\nsecond\n"
          "expect A1AA file notes/today.txt\n"
          "expect A1AA file notes/today.txt third\n"
          "expect A1AA file notes/other.txt x\n");
  EXPECT_EQ(Slurp(dir_ / "run" / "A1AA" / "notes" / "today.txt"), "Caf\xE9\nsecond line");
  ASSERT_EQ(result.failures.size(), 2u);
  EXPECT_EQ(result.failures[0].line, 6);
  EXPECT_EQ(result.failures[0].detail, "not in the file");
  EXPECT_EQ(result.failures[1].line, 7);
  EXPECT_EQ(result.failures[1].detail, "no such file");
}

// Fifteen seconds from 12:09:50 pass 12:10:00, so the stamp appears. From 12:10:20 the run ends at
// 12:10:35 without reaching a tenth minute, which shows that merely starting within 12:10 gives no
// stamp.
TEST_F(ScenarioTest, TheStationClockFollowsTheSimulationFromTheStart) {
  // The receive screen gets a time stamp at every tenth minute.
  const std::string text =
      "station A1AA\n"
      "run 15\n"
      "expect A1AA rx [Local time 12:10]\n";
  RunOptions options;
  options.startSeconds = *ParseStartTime("2026-12-15T12:09:50");
  EXPECT_TRUE(Run(text, options).Passed());
  fs::remove_all(dir_ / "run");
  options.startSeconds = *ParseStartTime("2026-12-15T12:10:20");
  EXPECT_FALSE(Run(text, options).Passed());
}

TEST_F(ScenarioTest, StationFoldersHoldTheSetupFileAndAreNeverReused) {
  const std::string text = "station A1AA\nstation B2BB\nrun 1\n";
  EXPECT_TRUE(Run(text).Passed());
  for (const char* call : {"A1AA", "B2BB"}) {
    StationSettings settings;
    EXPECT_TRUE(LoadSettings(dir_ / "run" / call / kSetupFileName, settings));
    EXPECT_EQ(settings.callsign, call);
  }
  // Calls RunScenario directly, since Run would fail the test on the very error wanted here. The
  // message names the first station's folder.
  const RunResult again = RunScenario(Parse(text), {dir_ / "run", kDefaultSimStart});
  EXPECT_EQ(again.error, "folder " + (dir_ / "run" / "A1AA").string() + " already holds files");
}

TEST_F(ScenarioTest, WithoutAFolderTheRunUsesATemporaryOneAndRemovesIt) {
  const char* old = std::getenv("TMPDIR");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir_.c_str(), 1);
  const RunResult result = RunScenario(Parse(WithChannel("snr=10")), {});
  // Restored before the checks, and an unset variable is unset again instead of being left empty,
  // so later tests in this process see the same environment.
  if (old) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  EXPECT_TRUE(result.Passed());
  // TMPDIR pointed here during the run, so an empty folder means that the temporary one was
  // removed.
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace dalmire
