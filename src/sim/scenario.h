// Scenario files: stations, the band between them, what their operators do and when, and
// what must have happened. Parsed into steps, then run on an Ether.
//
//   station CALL [speed=6|4.5|3|2] [active=on|off] [squelch=N]
//   channel snr=DB [seed=N] [offset=HZ] [drift=PPM] [fading=none|good|moderate|poor]
//           [server=MS] [carrier=HZ [carrier_db=DB] [carrier_wpm=N]]
//           [clicks=N [click_ms=MS] [click_db=DB]]
//           [second=HZ [second_db=DB] [second_speed=6|4.5|3|2]]
//   path CALL1 CALL2 snr=DB|off [fading=none|good|moderate|poor]
//   at SECONDS CALL type TEXT | click ID | file PATH TEXT | close-alerts | testcard PATH
//   run SECONDS
//   expect CALL rx TEXT | file PATH TEXT | picture psnr=DB
//
// `#` starts a comment, except inside TEXT, which runs from one blank after the word
// before it to the end of the line and may hold \n, \b and \\.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/ether.h"
#include "sim/picture_double.h"

namespace dalmire {

// 2026-12-15 12:00:00.
inline constexpr std::int64_t kDefaultSimStart = 1797336000;

struct ScenarioStation {
  std::string call;
  std::optional<int> speedCommand;  // the speed menu's command
  bool active = true;
  std::optional<int> squelch;
  bool deepReceiver = false;
};

struct ScenarioPath {
  std::size_t first = 0;  // station indices
  std::size_t second = 0;
  PathOverride path;
};

// testcard writes TestCard() as a PPM file; picture compares the receive window's picture
// with the test card.
enum class StepKind { kAt, kRun, kExpectRx, kExpectFile, kExpectPicture };
enum class ActionKind { kType, kClick, kFile, kCloseAlerts, kTestCard };

struct ScenarioStep {
  StepKind kind = StepKind::kRun;
  int line = 0;
  std::string source;       // the line as written
  std::int64_t frames = 0;  // at, run: station time
  std::size_t station = 0;
  ActionKind action = ActionKind::kType;
  std::string text;  // Windows-1252: typed, written or expected
  std::string path;  // relative to the station's folder
  int id = 0;        // click
  double psnr = 0;   // expect picture: the lowest PSNR in dB
};

struct Scenario {
  std::vector<ScenarioStation> stations;
  ChannelSettings channel;
  std::vector<ScenarioPath> paths;
  std::vector<ScenarioStep> steps;
};

struct ScenarioError {
  int line = 0;
  std::string reason;
};

struct ParsedScenario {
  Scenario scenario;
  std::optional<ScenarioError> error;
};

// Scenario text is UTF-8; the texts in it are kept in Windows-1252, as the station does.
ParsedScenario ParseScenario(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS" as calendar seconds; nothing when malformed or not a real date.
std::optional<std::int64_t> ParseStartTime(std::string_view text);

struct RunOptions {
  std::filesystem::path dir;  // empty: a fresh temporary folder, removed at the end
  std::int64_t startSeconds = kDefaultSimStart;
};

struct ExpectFailure {
  int line = 0;
  std::string source;
  std::string detail;
};

struct StationText {
  std::string call;
  std::string rx;  // Windows-1252
};

struct RunResult {
  std::string error;  // the scenario could not be set up; nothing ran
  std::vector<ExpectFailure> failures;
  std::vector<StationText> rx;
  std::vector<std::string> notes;  // measurements made by the expectations
  bool Passed() const { return error.empty() && failures.empty(); }
};

// Runs a scenario one step at a time, for callers that look between steps.
class ScenarioRunner {
 public:
  ScenarioRunner(Scenario scenario, RunOptions options);
  ~ScenarioRunner();  // shuts the stations down; removes a temporary folder
  ScenarioRunner(const ScenarioRunner&) = delete;
  ScenarioRunner& operator=(const ScenarioRunner&) = delete;

  // Creates the folders and starts the stations; false with Error() set when it cannot.
  bool SetUp();
  const std::string& Error() const { return error_; }

  bool Done() const { return next_ >= scenario_.steps.size(); }
  // Carries out the next step; nothing before a successful SetUp.
  void Next();

  std::int64_t Now() const { return ether_ ? ether_->Now() : 0; }
  std::size_t StationCount() const { return stations_.size(); }
  SimStation& StationAt(std::size_t i) { return *stations_[i]; }
  const std::string& RxText(std::size_t i) {
    return stations_[i]->Get().Panes().ReceiveScreen().Text();
  }
  const std::vector<ExpectFailure>& Failures() const { return failures_; }
  const std::vector<std::string>& Notes() const { return notes_; }

 private:
  void RunTo(std::int64_t frames);
  void FireDue();
  void Act(const ScenarioStep& step);
  void Check(const ScenarioStep& step);

  Scenario scenario_;
  RunOptions options_;
  std::filesystem::path root_;
  bool temporary_ = false;
  std::string error_;
  std::vector<std::unique_ptr<SimStation>> stations_;
  std::unique_ptr<Ether> ether_;
  std::vector<const ScenarioStep*> pending_;  // at-steps by time, file order within a time
  std::size_t next_ = 0;
  std::vector<ExpectFailure> failures_;
  std::vector<std::string> notes_;
  std::vector<std::unique_ptr<PictureDouble>> pictures_;  // one per station
};

RunResult RunScenario(const Scenario& scenario, const RunOptions& options);

// How often a directed query gets its answer: station `caller` types "`called`?" at 1 s
// (both in Active mode), and a trial counts when the answer shows on the caller's receive
// screen as "`called`:snr=" within the limit.
struct QueryStatsOptions {
  int trials = 20;
  double limitSeconds = 60.0;
  std::uint64_t seed = 1;
  std::string caller = "A1AA";
  std::string called = "B2BB";
  std::optional<int> squelch;  // both stations; the station default otherwise
  bool deepReceiver = false;   // both stations
};
// Returns the number answered, or -1 when the stations could not be set up.
int CountQueryAnswers(double snrDb, Fading fading, const QueryStatsOptions& options);

}  // namespace dalmire
