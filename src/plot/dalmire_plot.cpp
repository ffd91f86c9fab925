// dalmire-plot: the station map and the S/N history as PNG files, without a display, or in
// the plot window that follows the logs.
//
//   dalmire-plot --map|--snr [--locator LOC] [--calls A,B] [--since DURATION] -o FILE.png
//                LOGFILE...
//   dalmire-plot [--map|--snr] [--locator LOC] [--calls A,B] [--since DURATION] LOGFILE...
//                (the window)
//
// Log files whose name holds "Spotlog" are spot logs, the others heard logs. Bad records are
// skipped and counted on standard error. Exit 0 when written, 1 when the file cannot be
// written, 2 for bad arguments.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/option_table.h"
#include "dalmire/version.h"
#include "plot/plot_window.h"
#include "plot/render.h"
#include "station/settings_file.h"

namespace {

using namespace dalmire::plot;

// ParseArguments looks options up here before its own chain of comparisons, and the usage text is
// built from the same rows. A new option needs a row here and a branch there: without the row it
// is refused as unknown, without the branch it is taken for a log file.
const dalmire::OptionSpec kOptions[] = {
    {"--map", "", "the stations of the spot log on a map around the own locator"},
    {"--snr", "", "the S/N history of the heard log, one line per station"},
    {"--locator", "LOC", "the own locator (default: the setup file beside the first log)"},
    {"--calls", "A,B", "only these stations in the S/N history"},
    {"--since", "30m|1h|1d|1w|all|SECONDSs",
     "the time range, counted back from the newest record\n(default all)"},
    {"-o", "FILE.png",
     "draw into a PNG file, without a display; without it the plot\n"
     "window opens"},
    {"--help", "", "show this and exit"},
    {"--version", "", "show the program's name and version and exit"},
};

std::string UsageText() {
  return "usage: dalmire-plot --map|--snr [OPTIONS] -o FILE.png LOGFILE...\n"
         "       dalmire-plot [--map|--snr] [OPTIONS] LOGFILE...\n"
         "Maps and S/N histories from a station's logs, as PNG or in a window. A file whose\n"
         "name holds \"Spotlog\" is a spot log, any other a heard log.\n"
         "\n"
         "Options:\n" +
         dalmire::OptionLines(kOptions);
}

// Returns the exit code 2, so that callers can report a mistake and leave in one statement.
int Usage(const char* why) {
  std::cerr << "dalmire-plot: " << why << "\n" << UsageText();
  return 2;
}

// "30m", "1h", "1d", "1w", "90s" or "all" (-1).
bool Duration(const std::string& text, long long& seconds) {
  if (text == "all") {
    seconds = -1;
    return true;
  }
  // One digit and a unit are the least that can be valid. This also keeps the position of the last
  // character, used below, inside the text.
  if (text.size() < 2) return false;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  // The number must end exactly at the last character, which is the unit. "90s" passes with 90;
  // "1.5h" stops at the point and "10" has no unit, so both fail.
  if (end != text.c_str() + text.size() - 1 || n < 0) return false;
  switch (text.back()) {
    case 's':
      seconds = n;
      return true;
    case 'm':
      seconds = n * 60;
      return true;
    case 'h':
      seconds = n * 3600;
      return true;
    case 'd':
      seconds = n * 86400;
      return true;
    case 'w':
      seconds = n * 604800;
      return true;
    default:
      return false;
  }
}

// Empty pieces are dropped: "A,,B" gives A and B, and an empty text gives an empty list.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // The last piece ends at the end of the text, which moves `start` one past the size and ends the
  // loop.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    if (comma > start) out.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The own locator from the setup file beside the first log.
std::string SetupLocator(const std::string& firstLog) {
  dalmire::StationSettings settings;
  const auto setup = std::filesystem::path(firstLog).parent_path() / dalmire::kSetupFileName;
  // The setting holds locator and power in one string; the first six characters are taken as the
  // locator. Without a readable setup file the result is empty, which LocatorToLatLon later
  // refuses.
  if (dalmire::ReadSettings(setup, settings)) return settings.locatorPower.substr(0, 6);
  return {};
}

// `logs` must not be empty, because the setup file is looked for beside its first entry. The logs
// are handed over as paths and are not read here.
int RunWindow(int argc, char** argv, const std::vector<std::string>& logs,
              const std::string& locator, const std::string& calls, bool snr, long long since) {
  // Qt needs the application object before any widget. Declared first, it is also destroyed after
  // the window.
  QApplication app(argc, argv);
  PlotWindowOptions options;
  for (const std::string& log : logs) options.logs.emplace_back(log);
  options.locator = locator.empty() ? SetupLocator(logs.front()) : locator;
  options.snrFirst = snr;
  options.calls = Split(calls);
  options.rangeSeconds = since;
  PlotWindow window(options);
  window.show();
  return app.exec();
}

// What the command line asked for, before any check of how the options combine; main does that. A
// negative `since` means no limit.
struct Arguments {
  bool map = false, snr = false;
  std::string locator, output, calls;
  long long since = -1;
  std::vector<std::string> logs;
};

// The exit code when the command line ends the program: help, version or a mistake.
std::optional<int> ParseArguments(int argc, char** argv, Arguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the next argument as the option's value and moves `i` past it, so the loop does not
    // see it again. It is false when the option stands last.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    // A lone "-" is not treated as an option and goes to the log files. The value of an option
    // never gets here, since `value` has already consumed it.
    if (a.size() > 1 && a[0] == '-' && !dalmire::FindOption(kOptions, a)) {
      return Usage(("unknown option " + a).c_str());
    }
    // Help and version end the parsing at once, so a mistake further along the line is not
    // reported, while one before them is.
    if (a == "--help") {
      std::cout << UsageText();
      return 0;
    } else if (a == "--version") {
      std::cout << "dalmire-plot " << dalmire::kVersion << "\n";
      return 0;
    } else if (a == "--map") {
      args.map = true;
    } else if (a == "--snr") {
      args.snr = true;
    } else if (a == "--locator") {
      if (!value(args.locator)) return Usage("--locator needs a locator");
    } else if (a == "--calls") {
      if (!value(args.calls)) return Usage("--calls needs call signs");
    } else if (a == "--since") {
      if (!value(v) || !Duration(v, args.since)) return Usage("--since needs 1h, 1d, 1w or all");
    } else if (a == "-o") {
      if (!value(args.output)) return Usage("-o needs a file");
    } else {
      args.logs.push_back(a);
    }
  }
  return std::nullopt;
}

// The records of all files together, in the order the files were given. `skipped` sums every
// reason over every file and is passed on to the map.
struct Logs {
  std::vector<HeardEntry> heard;
  std::vector<SpotEntry> spots;
  std::size_t skipped = 0;
};

// False when a file cannot be read; its skipped records are told on standard error.
bool ReadLogs(const std::vector<std::string>& paths, Logs& logs) {
  // The first file that cannot be opened ends the run, so no plot is drawn from only part of the
  // logs asked for.
  for (const std::string& path : paths) {
    std::string text;
    if (!ReadFile(path, text)) {
      std::fprintf(stderr, "dalmire-plot: cannot read %s\n", path.c_str());
      return false;
    }
    SkipCounts counts;
    // The name alone selects the parser. A spot log under another name is read as a heard log.
    if (KindOfLogFile(path) == LogKind::kSpot) {
      SpotLog log = ParseSpotLog(text);
      counts = log.skipped;
      logs.spots.insert(logs.spots.end(), log.entries.begin(), log.entries.end());
    } else {
      HeardLog log = ParseHeardLog(text);
      counts = log.skipped;
      logs.heard.insert(logs.heard.end(), log.entries.begin(), log.entries.end());
    }
    logs.skipped += counts.Total();
    if (counts.Total() > 0)
      std::fprintf(stderr,
                   "dalmire-plot: %s: %zu records skipped (%zu malformed, %zu not UTF-8, %zu bad "
                   "locator, %zu bad checksum, %zu without call)\n",
                   path.c_str(), counts.Total(), counts.malformed, counts.notUtf8,
                   counts.badLocator, counts.badChecksum, counts.noCall);
  }
  return true;
}

// The time range counts back from the newest record, so old logs plot as well.
LogTime RangeStart(const Logs& logs, long long since) {
  // Both kinds of log share one newest time. With the last heard record at 1000000, the last spot
  // at 1000500 and a range of 3600, the start is 996900.
  LogTime newest = 0;
  for (const HeardEntry& h : logs.heard) newest = std::max(newest, h.time);
  for (const SpotEntry& s : logs.spots) newest = std::max(newest, s.time);
  // The smallest time lets every record pass the `>=` test in DrawMap, so "all" needs no case of
  // its own.
  return since < 0 ? std::numeric_limits<LogTime>::min() : newest - since;
}

// Nothing when there is no own locator.
std::optional<QImage> DrawMap(const Arguments& args, const Logs& logs, LogTime from) {
  const std::string locator = args.locator.empty() ? SetupLocator(args.logs.front()) : args.locator;
  // A locator that was given but does not parse ends here as well, just like an absent one.
  const std::optional<LatLon> home = LocatorToLatLon(locator);
  if (!home) return std::nullopt;
  std::vector<SpotEntry> recent;
  for (const SpotEntry& s : logs.spots)
    if (s.time >= from) recent.push_back(s);
  const std::vector<MapStation> stations = CollectStations(recent, logs.heard, *home);
  std::vector<Polyline> coast;
  // Missing coastlines are no failure: the map is still drawn, and the flag passed to RenderMap
  // tells it so.
  const bool haveCoast = LoadCoastlines(DefaultCoastlineFile(), coast);
  if (!haveCoast)
    std::fprintf(stderr, "dalmire-plot: no coastlines in %s, grid only\n",
                 DefaultCoastlineFile().c_str());
  MapFrame frame{*home, 800, RadiusFor(stations)};
  return RenderMap(frame, stations, coast, {locator, logs.skipped, haveCoast});
}

// Without a display: the map or the chart into the PNG file.
int WriteImage(int argc, char** argv, const Arguments& args) {
  Logs logs;
  // The logs are read before Qt starts, so an unreadable file ends the program without it.
  if (!ReadLogs(args.logs, logs)) return 2;
  const LogTime from = RangeStart(logs, args.since);

  // Qt picks its platform while the application object is constructed, so this must come first. A
  // platform the user has set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QImage image;
  if (args.map) {
    std::optional<QImage> map = DrawMap(args, logs, from);
    if (!map) return Usage("no own locator: give --locator or a setup file beside the log");
    image = std::move(*map);
  } else {
    image = RenderSnrChart(logs.heard, Split(args.calls), from, QSize(1000, 500));
  }
  // Naming the format makes the output PNG whatever the suffix of the file is.
  if (!image.save(QString::fromStdString(args.output), "PNG")) {
    std::fprintf(stderr, "dalmire-plot: cannot write %s\n", args.output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (dalmire::AnswerVersion(argc, argv, "dalmire-plot")) return 0;
  Arguments args;
  // A value here is a finished exit code, including 0 for help; only an empty result lets the
  // program go on.
  if (const std::optional<int> code = ParseArguments(argc, argv, args)) return *code;
  if (args.logs.empty()) return Usage("give at least one log file");
  if (args.output.empty()) {
    // The window can open without either option, and then `snr` is false; only both together are
    // refused.
    if (args.map && args.snr) return Usage("give one of --map or --snr");
    return RunWindow(argc, argv, args.logs, args.locator, args.calls, args.snr, args.since);
  }
  // Equal flags mean both or neither. A single image needs exactly one.
  if (args.map == args.snr) return Usage("give one of --map or --snr");
  return WriteImage(argc, argv, args);
}
