/*
 * Turns the text of a scenario into stations, a channel, paths and ordered steps, or an error with
 * its line number. Parse cuts the text into lines, ParseLine picks a handler by the first word,
 * and the handler draws further words from the same LineReader, so the order of reads is the
 * syntax. Handlers share the result, the current line and the time of the last run. A station must
 * be declared before a line names it, and setup closes at the first run. A last pass rejects at
 * lines that no run reaches. ParseStartTime stands apart and reads a calendar time.
 */
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>

#include "base/parse_number.h"
#include "modem/cp1252.h"
#include "modem/symbol_decoder.h"
#include "sim/scenario.h"
#include "station/control_ids.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;

constexpr double kMaxSeconds = 1e6;
// The message in StationLine spells this limit out as 20, so the two change together.
constexpr std::size_t kMaxCallLength = 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Words of one line, and the verbatim rest of it for a text.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : line_(line) {}

  // The next word; empty at the end of the line or at a comment.
  std::string_view Word() {
    while (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
    // Jumping to the end makes later calls of Word and Rest come back empty too, so nothing behind
    // a comment sign is read.
    if (pos_ >= line_.size() || line_[pos_] == '#') {
      pos_ = line_.size();
      return {};
    }
    // A # also ends a word it is glued to: snr=5#quiet gives snr=5, and the next call stops at the
    // #. Option values and file paths therefore cannot contain one.
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !IsBlank(line_[pos_]) && line_[pos_] != '#') ++pos_;
    return line_.substr(start, pos_ - start);
  }

  // Everything after the one blank that ends the previous word, comment signs included.
  std::string_view Rest() {
    // Only one blank is dropped and further ones belong to the text: type, two blanks and hi give
    // a text of one blank and hi.
    if (pos_ < line_.size() && IsBlank(line_[pos_])) ++pos_;
    const std::string_view rest = line_.substr(pos_);
    pos_ = line_.size();
    return rest;
  }

 private:
  // A view, as are the words handed out, so the parsed text must outlive them. Whatever is kept
  // longer is copied into a std::string.
  std::string_view line_;
  std::size_t pos_ = 0;
};

// The whole word must be a plain decimal. Fixed format stops at the e of 1e3, which leaves p short
// of end, and from_chars takes neither a leading plus sign nor a blank.
std::optional<double> ParseDecimal(std::string_view s) {
  double v = 0.0;
  const char* end = s.data() + s.size();
  const auto [p, ec] = std::from_chars(s.data(), end, v, std::chars_format::fixed);
  // from_chars also reads the words inf and nan, so the value itself has to be tested.
  if (s.empty() || ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<double> InRange(std::string_view s, double lo, double hi) {
  const auto v = ParseDecimal(s);
  // Both ends belong to the range. A NaN would pass these two comparisons, which is why
  // ParseDecimal must refuse it first.
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return v;
}

// Plain ASCII ranges keep the result independent of the locale; the bytes of an accented letter in
// UTF-8 fail.
bool ValidCall(std::string_view call) {
  if (call.empty() || call.size() > kMaxCallLength) return false;
  return std::all_of(call.begin(), call.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// A relative path of names, none of them "..", that stays inside the folder it is joined to.
bool InsideFolder(std::string_view text) {
  const fs::path p(text);
  // A trailing slash leaves no file name, so logs/ is refused while logs/a.txt passes.
  if (text.empty() || p.has_root_name() || p.has_root_directory() || !p.has_filename()) {
    return false;
  }
  // A ".." is refused even where it would cancel out, as in a/../b, so the path need not be
  // normalised first.
  for (const auto& part : p) {
    if (part == "..") return false;
  }
  // A path such as a/. ends in a folder, not in a file.
  return p.filename() != ".";
}

// Holds the state of one parse. Parse moves the result out at the end, so each text needs a Parser
// of its own.
class Parser {
 public:
  ParsedScenario Parse(std::string_view text) {
    std::size_t start = 0;
    // With <=, an empty text still counts as one empty line, and so does the end after a final
    // newline. For two one-letter lines split by a newline the size is 3: start is 0, then 2, then
    // 4, which ends the loop.
    while (start <= text.size() && !result_.error) {
      std::size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(start, end - start);
      // With CRLF line ends the CR would otherwise stick to the last word or to the text that Rest
      // returns.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // Counted before parsing, so the first line is 1 and both Fail and NewStep see the current
      // number.
      ++line_;
      source_ = std::string(line);
      // The returned bool is not needed here, because the loop condition looks at result_.error.
      ParseLine(line);
      start = end + 1;
    }
    // Needs the complete list of steps. It could also overwrite an earlier error with its own, so
    // it runs only when there is none.
    if (!result_.error) CheckEveryAtIsReached();
    return std::move(result_);
  }

 private:
  using OptionMap = std::map<std::string, std::string, std::less<>>;

  // Returns false so that a handler can record the error and leave in one statement; helpers that
  // return an optional call it and then return nullopt. A second call would replace the first
  // error, so callers leave at once.
  bool Fail(std::string reason) {
    result_.error = ScenarioError{line_, std::move(reason)};
    return false;
  }

  Scenario& S() { return result_.scenario; }

  bool ParseLine(std::string_view line) {
    LineReader reader(line);
    const std::string_view keyword = reader.Word();
    // Blank lines and lines holding just a comment have no first word and pass.
    if (keyword.empty()) return true;
    if (keyword == "station") return StationLine(reader);
    if (keyword == "channel") return ChannelLine(reader);
    if (keyword == "path") return PathLine(reader);
    if (keyword == "at") return AtLine(reader);
    if (keyword == "run") return RunLine(reader);
    if (keyword == "expect") return ExpectLine(reader);
    return Fail("unknown keyword " + Quoted(keyword));
  }

  // Even run 0 closes the setup, since ran_ records that a run line was read, not that time has
  // moved.
  bool BeforeFirstRun() {
    if (!ran_) return true;
    return Fail("stations, the channel and paths come before the first run");
  }

  bool NothingMore(LineReader& reader) {
    const std::string_view extra = reader.Word();
    return extra.empty() || Fail("unexpected " + Quoted(extra));
  }

  // name=value words up to the end of the line, each name allowed and given once.
  bool Options(LineReader& reader, std::initializer_list<std::string_view> allowed,
               OptionMap& out) {
    for (std::string_view word = reader.Word(); !word.empty(); word = reader.Word()) {
      // Splits at the first =, so a later one stays in the value. An empty value, as in snr=, gets
      // through here and is left to the check of that option.
      const std::size_t eq = word.find('=');
      if (eq == std::string_view::npos) return Fail("expected name=value, got " + Quoted(word));
      const std::string_view name = word.substr(0, eq);
      if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
        return Fail("unknown option " + Quoted(name));
      }
      // emplace changes nothing when the name is already there and reports it in second, which
      // catches the repeat without another lookup.
      if (!out.emplace(std::string(name), std::string(word.substr(eq + 1))).second) {
        return Fail("option " + Quoted(name) + " given twice");
      }
    }
    return true;
  }

  // Paths and steps refer to stations by this position, which stays valid because stations are
  // only ever appended. The comparison is case-sensitive.
  std::optional<std::size_t> StationIndex(std::string_view call) {
    for (std::size_t i = 0; i < S().stations.size(); ++i) {
      if (S().stations[i].call == call) return i;
    }
    Fail(call.empty() ? std::string("a call sign is missing") : "unknown station " + Quoted(call));
    return std::nullopt;
  }

  // Without the option, out stays as it was, so a caller can tell a missing option from
  // fading=none. ChannelLine turns the gap into kNone, while PathLine leaves the path's own field
  // alone.
  bool FadingOption(const OptionMap& options, std::optional<Fading>& out) {
    const auto it = options.find("fading");
    if (it == options.end()) return true;
    out = ParseFading(it->second);
    return out.has_value() || Fail("fading must be none, good, moderate or poor");
  }

  bool StationLine(LineReader& reader) {
    if (!BeforeFirstRun()) return false;
    const std::string_view call = reader.Word();
    if (call.empty()) return Fail("station needs a call sign");
    if (!ValidCall(call)) {
      return Fail("call sign " + Quoted(call) + " must be 1 to 20 letters, digits or -");
    }
    // Unique call signs are what lets StationIndex stop at its first match.
    for (const auto& s : S().stations) {
      if (s.call == call) return Fail("station " + std::string(call) + " is already declared");
    }
    OptionMap options;
    if (!Options(reader, {"speed", "active", "squelch", "receiver"}, options)) return false;
    // Filled in locally and appended at the very end, so a line that fails leaves no half-built
    // station behind.
    ScenarioStation setup;
    setup.call = std::string(call);
    if (const auto it = options.find("speed"); it != options.end()) {
      // Speeds are matched as text and stored as the menu command for that speed: 4.5 becomes
      // kCmdSpeed45, while 4.50 matches no row and leaves speedCommand unset for the test below.
      static constexpr std::pair<std::string_view, int> kSpeedWords[] = {
          {"6", kCmdSpeed6}, {"4.5", kCmdSpeed45}, {"3", kCmdSpeed3}, {"2", kCmdSpeed2}};
      for (const auto& [word, command] : kSpeedWords) {
        if (it->second == word) setup.speedCommand = command;
      }
      if (!setup.speedCommand) return Fail("speed must be 6, 4.5, 3 or 2");
    }
    if (const auto it = options.find("active"); it != options.end()) {
      if (it->second != "on" && it->second != "off") return Fail("active must be on or off");
      setup.active = it->second == "on";
    }
    if (const auto it = options.find("squelch"); it != options.end()) {
      const auto level = ParseWhole(it->second, kSquelchMin, kSquelchMax);
      if (!level) {
        // The bounds are written out here, so a change of kSquelchMin or kSquelchMax has to be
        // repeated in this text.
        return Fail("squelch must be a whole number from 367 to 459");
      }
      setup.squelch = *level;
    }
    if (const auto it = options.find("receiver"); it != options.end()) {
      if (it->second != "standard" && it->second != "deep") {
        return Fail("receiver must be standard or deep");
      }
      setup.deepReceiver = it->second == "deep";
    }
    S().stations.push_back(std::move(setup));
    return true;
  }

  bool ChannelLine(LineReader& reader) {
    if (!BeforeFirstRun()) return false;
    if (channelSet_) return Fail("channel is already set");
    // Set before the options are checked, which does no harm because a bad option ends the parse
    // anyway.
    channelSet_ = true;
    OptionMap options;
    if (!Options(reader,
                 {"snr", "seed", "offset", "drift", "fading", "server", "carrier", "carrier_db",
                  "carrier_wpm", "clicks", "click_ms", "click_db", "second", "second_db",
                  "second_speed"},
                 options)) {
      return false;
    }
    ChannelSettings& channel = S().channel;
    const auto snr = options.find("snr");
    // The one option a channel line must have. For the others, leaving them out keeps the value
    // already in ChannelSettings, or kNone for fading.
    if (snr == options.end()) return Fail("channel needs snr=DB");
    const auto db = InRange(snr->second, -60.0, 100.0);
    if (!db) return Fail("snr must be a number of dB from -60 to 100");
    channel.snrDb = *db;
    if (const auto it = options.find("seed"); it != options.end()) {
      const auto seed = ParseWhole<std::uint64_t>(it->second);
      if (!seed) return Fail("seed must be a whole number from 0 up");
      channel.seed = *seed;
    }
    if (const auto it = options.find("offset"); it != options.end()) {
      const auto hz = InRange(it->second, -500.0, 500.0);
      if (!hz) return Fail("offset must be a number of Hz from -500 to 500");
      channel.offsetHz = *hz;
    }
    if (const auto it = options.find("drift"); it != options.end()) {
      const auto ppm = InRange(it->second, -10000.0, 10000.0);
      if (!ppm) return Fail("drift must be a number of ppm from -10000 to 10000");
      channel.driftPpm = *ppm;
    }
    if (const auto it = options.find("server"); it != options.end()) {
      const auto ms = InRange(it->second, 0.0, 5000.0);
      if (!ms) return Fail("server must be a latency of 0 to 5000 ms");
      // The cast drops the fraction, so 12.7 becomes 12.
      channel.serverLatencyMs = static_cast<int>(*ms);
    }
    // One row for each option that is just a number in a range. value points into the channel
    // being filled, so a new option of this sort needs a row here and its name in the allowed list
    // above.
    struct Number {
      const char* key;
      double low, high;
      double* value;
      const char* error;
    };
    const Number numbers[] = {
        {"carrier", 1.0, 5999.0, &channel.carrierHz, "carrier must be a frequency of 1 to 5999 Hz"},
        {"carrier_db", -60.0, 60.0, &channel.carrierDb,
         "carrier_db must be -60 to 60 dB over the signal"},
        {"carrier_wpm", 1.0, 60.0, &channel.carrierWpm,
         "carrier_wpm must be 1 to 60 words a minute"},
        {"clicks", 0.0, 100.0, &channel.clicksPerSecond, "clicks must be 0 to 100 a second"},
        {"click_ms", 0.1, 100.0, &channel.clickMs, "click_ms must be 0.1 to 100 ms"},
        {"click_db", -20.0, 60.0, &channel.clickDb, "click_db must be -20 to 60 dB over the noise"},
        {"second", -1000.0, 1000.0, &channel.secondHz,
         "second must be -1000 to 1000 Hz from the signal"},
        {"second_db", -60.0, 60.0, &channel.secondDb,
         "second_db must be -60 to 60 dB over the signal"},
    };
    // Checked in table order, not in the order on the line: of two bad options, the one with the
    // earlier row gives the message.
    for (const Number& n : numbers) {
      const auto it = options.find(n.key);
      if (it == options.end()) continue;
      const auto v = InRange(it->second, n.low, n.high);
      if (!v) return Fail(n.error);
      *n.value = *v;
    }
    if (const auto it = options.find("second_speed"); it != options.end()) {
      // Each factor is 6 divided by the speed: 6 / 4.5 = 1.5 and 6 / 2 = 3.
      const std::map<std::string, float> speeds = {
          {"6", 1.0f}, {"4.5", 1.5f}, {"3", 2.0f}, {"2", 3.0f}};
      const auto speed = speeds.find(it->second);
      if (speed == speeds.end()) return Fail("second_speed must be 6, 4.5, 3 or 2");
      channel.secondSpeed = speed->second;
    }
    std::optional<Fading> fading;
    if (!FadingOption(options, fading)) return false;
    channel.fading = fading.value_or(Fading::kNone);
    return true;
  }

  bool PathLine(LineReader& reader) {
    if (!BeforeFirstRun()) return false;
    const auto first = StationIndex(reader.Word());
    if (!first) return false;
    const auto second = StationIndex(reader.Word());
    if (!second) return false;
    if (*first == *second) return Fail("a path joins two different stations");
    for (const auto& p : S().paths) {
      // minmax puts each pair in ascending order, so stations 0 and 1 match 1 and 0, and two
      // stations share one path whichever is named first.
      if (std::minmax(p.first, p.second) == std::minmax(*first, *second)) {
        return Fail("path " + S().stations[*first].call + " " + S().stations[*second].call +
                    " is already set");
      }
    }
    OptionMap options;
    if (!Options(reader, {"snr", "fading"}, options)) return false;
    ScenarioPath setup{*first, *second, {}};
    const auto snr = options.find("snr");
    if (snr == options.end()) return Fail("path needs snr=DB or snr=off");
    // off leaves snrDb untouched and clears heard instead; a fading option is still read and
    // checked below.
    if (snr->second == "off") {
      setup.path.heard = false;
    } else {
      const auto db = InRange(snr->second, -60.0, 100.0);
      if (!db) return Fail("snr must be off or a number of dB from -60 to 100");
      setup.path.snrDb = *db;
    }
    if (!FadingOption(options, setup.path.fading)) return false;
    S().paths.push_back(setup);
    return true;
  }

  std::optional<std::int64_t> Time(std::string_view word) {
    const auto seconds = InRange(word, 0.0, kMaxSeconds);
    if (!seconds) {
      Fail("bad time " + Quoted(word) + ": seconds from 0 to 1000000");
      return std::nullopt;
    }
    // Rounds to the nearest frame, so later comparisons of times are exact integer ones. Times
    // less than a frame apart can become equal.
    return std::llround(*seconds * kSimRate);
  }

  // TEXT with its escapes undone, in Windows-1252.
  std::optional<std::string> Text(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // Going byte by byte suits UTF-8, where no byte of a multi-byte character can equal a
      // backslash.
      if (raw[i] != '\\') {
        out.push_back(raw[i]);
        continue;
      }
      // Must come before the next read, which would otherwise go past the end of the text.
      if (i + 1 == raw.size()) {
        Fail("a lone \\ ends the text");
        return std::nullopt;
      }
      const char e = raw[++i];
      if (e == 'n') {
        out.push_back('\n');
      } else if (e == 'b') {
        out.push_back('\b');
      } else if (e == '\\') {
        out.push_back('\\');
      } else {
        // i already stands on the letter, so i - 1 brings the backslash into the message.
        Fail("unknown escape " + Quoted(raw.substr(i - 1, 2)));
        return std::nullopt;
      }
    }
    return Utf8ToCp1252(out);
  }

  bool FilePath(std::string_view word, ScenarioStep& step) {
    if (word.empty()) return Fail("file needs a path");
    if (!InsideFolder(word)) {
      return Fail("file path " + Quoted(word) + " must stay inside the station's folder");
    }
    step.path = std::string(word);
    return true;
  }

  // The line number and source text travel with the step, so a problem found after reading can
  // still be traced to its line.
  ScenarioStep NewStep(StepKind kind) {
    ScenarioStep step;
    step.kind = kind;
    step.line = line_;
    step.source = source_;
    return step;
  }

  bool AtLine(LineReader& reader) {
    ScenarioStep step = NewStep(StepKind::kAt);
    const std::string_view when = reader.Word();
    if (when.empty()) return Fail("at needs a time, a call sign and an action");
    const auto frames = Time(when);
    if (!frames) return false;
    // A time equal to the last run is accepted, but the step then needs another run after it: run
    // 10, at 10, run 10 passes.
    if (*frames < lastRun_) {
      return Fail("at " + std::string(when) + " is before " + lastRunWord_ + ", already run");
    }
    step.frames = *frames;
    const auto station = StationIndex(reader.Word());
    if (!station) return false;
    step.station = *station;
    const std::string_view action = reader.Word();
    if (action == "type") {
      step.action = ActionKind::kType;
      const auto text = Text(reader.Rest());
      if (!text) return false;
      step.text = *text;
    } else if (action == "click") {
      step.action = ActionKind::kClick;
      const std::string_view id = reader.Word();
      if (id.empty()) return Fail("click needs a control identifier");
      // Any number in this range is accepted; it is not compared with the identifiers in
      // control_ids.h.
      const auto value = ParseWhole(id, 1, 65535);
      if (!value) {
        return Fail("bad control identifier " + Quoted(id));
      }
      step.id = *value;
      if (!NothingMore(reader)) return false;
    } else if (action == "file") {
      step.action = ActionKind::kFile;
      if (!FilePath(reader.Word(), step)) return false;
      // The path was read as a word and so has no blanks; after the one blank that ends it, the
      // rest of the line is the text, which may be empty.
      const auto text = Text(reader.Rest());
      if (!text) return false;
      step.text = *text;
    } else if (action == "close-alerts") {
      step.action = ActionKind::kCloseAlerts;
      if (!NothingMore(reader)) return false;
    } else if (action == "testcard") {
      step.action = ActionKind::kTestCard;
      if (!FilePath(reader.Word(), step)) return false;
      if (!NothingMore(reader)) return false;
    } else if (action.empty()) {
      return Fail("at needs a time, a call sign and an action");
    } else {
      return Fail("unknown action " + Quoted(action));
    }
    S().steps.push_back(std::move(step));
    return true;
  }

  bool RunLine(LineReader& reader) {
    ScenarioStep step = NewStep(StepKind::kRun);
    const std::string_view when = reader.Word();
    if (when.empty()) return Fail("run needs a time");
    const auto frames = Time(when);
    if (!frames) return false;
    // Repeating the same time is allowed; only going back is refused. CheckEveryAtIsReached relies
    // on this order.
    if (*frames < lastRun_) {
      return Fail("run " + std::string(when) + " goes back before " + lastRunWord_);
    }
    if (!NothingMore(reader)) return false;
    ran_ = true;
    lastRun_ = *frames;
    // Kept as typed, so messages quote the author's own number rather than a count of frames.
    lastRunWord_ = std::string(when);
    step.frames = *frames;
    S().steps.push_back(std::move(step));
    return true;
  }

  bool ExpectLine(LineReader& reader) {
    // The kind starts as kExpectRx, and the file and picture branches replace it.
    ScenarioStep step = NewStep(StepKind::kExpectRx);
    const auto station = StationIndex(reader.Word());
    if (!station) return false;
    step.station = *station;
    const std::string_view what = reader.Word();
    if (what == "rx") {
      const auto text = Text(reader.Rest());
      if (!text) return false;
      // Only rx insists on a text; the file branch below accepts an empty one.
      if (text->empty()) return Fail("expect rx needs a text");
      step.text = *text;
    } else if (what == "file") {
      step.kind = StepKind::kExpectFile;
      if (!FilePath(reader.Word(), step)) return false;
      const auto text = Text(reader.Rest());
      if (!text) return false;
      step.text = *text;
    } else if (what == "picture") {
      step.kind = StepKind::kExpectPicture;
      const std::string_view limit = reader.Word();
      // substr copes with words shorter than five characters. The limit has no range, so a
      // negative number is accepted too.
      const auto value =
          limit.substr(0, 5) == "psnr=" ? ParseDecimal(limit.substr(5)) : std::nullopt;
      if (!value) return Fail("expect picture needs psnr=DB");
      step.psnr = *value;
      if (!NothingMore(reader)) return false;
    } else if (what.empty()) {
      return Fail("expect needs a call sign, then rx or file");
    } else {
      return Fail("unknown expectation " + Quoted(what));
    }
    S().steps.push_back(std::move(step));
    return true;
  }

  // Times only move forward through runs, so an at-step fires only when a later run
  // reaches its time.
  void CheckEveryAtIsReached() {
    const auto& steps = S().steps;
    std::optional<std::size_t> lastRun;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      // Runs never go back in time, so the last one also reaches furthest and is the only one
      // worth testing.
      if (steps[i].kind == StepKind::kRun) lastRun = i;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const ScenarioStep& step = steps[i];
      if (step.kind != StepKind::kAt) continue;
      // With run 10 as the last run, an earlier at 10 passes, but an at 12 fails, and so does any
      // at placed after that run.
      if (lastRun && i < *lastRun && steps[*lastRun].frames >= step.frames) continue;
      // line_ stands at the end of the text by now; Fail must report the line of the step instead.
      line_ = step.line;
      Fail("this at is never reached: no run after it goes that far");
      return;
    }
  }

  ParsedScenario result_;
  int line_ = 0;
  std::string source_;
  bool ran_ = false;
  bool channelSet_ = false;
  std::int64_t lastRun_ = 0;
  std::string lastRunWord_ = "0";
};

}  // namespace

ParsedScenario ParseScenario(std::string_view text) { return Parser().Parse(text); }

// Accepts exactly this layout, with nothing before or after it. The length is tested first, so the
// fixed positions that follow exist.
std::optional<std::int64_t> ParseStartTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  auto field = [&](std::size_t at, std::size_t length) -> std::optional<int> {
    const std::string_view digits = text.substr(at, length);
    // Insisting on digits keeps signs and blanks out, so a field like +1 is refused before
    // ParseWhole is asked.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    return ParseWhole<int>(digits);
  };
  const auto y = field(0, 4), mo = field(5, 2), d = field(8, 2);
  const auto h = field(11, 2), mi = field(14, 2), s = field(17, 2);
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*y},
                                         std::chrono::month{static_cast<unsigned>(*mo)},
                                         std::chrono::day{static_cast<unsigned>(*d)}};
  // ok() knows month lengths and leap years: 2023-02-29 is refused and 2024-02-29 passes. A leap
  // second written as 60 is refused as well.
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  return CalendarSecondsOf({*y, *mo, *d, *h, *mi, *s});
}

}  // namespace dalmire
