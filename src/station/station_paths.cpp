/*
 * Derives the station's file and folder names from one working folder and refuses a folder where
 * any of them would be too long. The order matters: the paths are first built without a call sign,
 * because the setup file that holds the call is found through them. Once the call is known,
 * ListingNamesFit is asked before SetListingNames puts it into the listing names. Only
 * CreateSharedFolders changes anything on disk.
 */
#include "station/station_paths.h"

#include <cstdio>
#include <system_error>

#include "station/settings_file.h"

namespace dalmire {
namespace {

namespace fs = std::filesystem;

// "AB/P" becomes "AB_P". A NUL would end the name early when it reaches the system. Each byte is
// replaced by one byte, so the length stays the same.
std::string SafeFileNamePart(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '/' || c == '\0') c = '_';
  }
  return out;
}

}  // namespace

// %02d is a minimum width, so the year keeps its four digits: 7 March 2031, 14:05:09 gives
// "07_03_2031_14_05_09_Messagelog.txt".
std::string MessageLogName(const LocalTime& start) {
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%02d_%02d_%02d_%02d_%02d_%02d_", start.day, start.month,
                start.year, start.hour, start.minute, start.second);
  return std::string(stamp) + "Messagelog.txt";
}

std::optional<StationPaths> BuildStationPaths(const fs::path& workingFolder, const LocalTime& start,
                                              std::string* error) {
  StationPaths p;
  p.workingFolder = workingFolder;
  p.setupPath = workingFolder / kSetupFileName;
  p.heardLogPath = workingFolder / "Heardlog.txt";
  p.messageLogPath = workingFolder / MessageLogName(start);
  p.spotLogPath = workingFolder / "Spotlog.txt";
  p.sharedDir = workingFolder / "Shared";
  p.imagesDir = workingFolder / "Shared/Images";
  p.telemetryPath = workingFolder / "Shared/Data.txt";
  p.plotterPath = workingFolder / "Zanthor";
  p.plotterExePath = workingFolder / "Zanthor.exe";
  p.helpIntro = workingFolder / "Help/VORQhelp.htm";
  p.helpTour = workingFolder / "Help/Tour.htm";
  p.helpTelemetry = workingFolder / "Help/Telemhelp.htm";
  p.helpImages = workingFolder / "Help/IMAGEhelp.htm";
  p.helpSyntax = workingFolder / "Help/Syntax.htm";
  p.helpRules = workingFolder / "Help/Rules.htm";
  // Needs sharedDir set, and must come before the length check so that the listing paths are
  // measured too.
  SetListingNames(p, "", false);

  // A path added to StationPaths must be added here as well, or its length goes unchecked. The
  // working folder itself is left out because each of these is longer.
  const fs::path* all[] = {
      &p.setupPath,     &p.heardLogPath,  &p.messageLogPath, &p.spotLogPath,    &p.sharedDir,
      &p.imagesDir,     &p.telemetryPath, &p.plotterPath,    &p.plotterExePath, &p.helpIntro,
      &p.helpTour,      &p.helpTelemetry, &p.helpImages,     &p.helpSyntax,     &p.helpRules,
      &p.shortListPath, &p.longListPath,  &p.imagesListPath,
  };
  const fs::path* longest = all[0];
  for (const fs::path* path : all) {
    if (path->native().size() > longest->native().size()) longest = path;
  }
  // Measured in native characters, with the limit itself allowed: 259 passes, 260 is refused.
  if (longest->native().size() > kMaxPathLength) {
    if (error) {
      *error = "The working folder \"" + workingFolder.string() +
               "\" is too long: the station's files there would need paths of up to " +
               std::to_string(longest->native().size()) + " characters (" + longest->string() +
               "), more than the " + std::to_string(kMaxPathLength) +
               " supported. Start the program from a shorter folder.";
    }
    return std::nullopt;
  }
  return p;
}

std::optional<StationPaths> BuildStationPathsInCurrentFolder(const LocalTime& start,
                                                             std::string* error) {
  std::error_code ec;
  // The error_code form reports a deleted or unreadable current folder here instead of throwing.
  fs::path here = fs::current_path(ec);
  if (ec) {
    if (error) *error = "Cannot determine the working folder: " + ec.message();
    return std::nullopt;
  }
  return BuildStationPaths(here, start, error);
}

// The suffix is joined to the prefix before the path is formed, so it stays part of the file name.
// Without a call the names end in the dot.
void SetListingNames(StationPaths& paths, const std::string& callsign, bool withCall) {
  const std::string suffix = withCall ? SafeFileNamePart(callsign) : std::string();
  paths.shortListPath = paths.sharedDir / ("Short." + suffix);
  paths.longListPath = paths.sharedDir / ("Long." + suffix);
  paths.imagesListPath = paths.sharedDir / ("Images." + suffix);
}

// BuildStationPaths measured these names without a call, so a long call needs this check of its
// own. A sharedDir of 248 characters plus "/" and "Images." makes 256, leaving room for a call of
// three.
bool ListingNamesFit(const StationPaths& paths, const std::string& callsign) {
  // "Images." is the longest of the three prefixes.
  const fs::path longest = paths.sharedDir / ("Images." + SafeFileNamePart(callsign));
  return longest.native().size() <= kMaxPathLength;
}

void CreateSharedFolders(const StationPaths& paths) {
  // create_directory leaves an existing folder and its contents alone.
  std::error_code ec;
  // create_directory makes one level only, so the parent has to come before the images folder
  // inside it.
  fs::create_directory(paths.sharedDir, ec);
  fs::create_directory(paths.imagesDir, ec);
}

}  // namespace dalmire
