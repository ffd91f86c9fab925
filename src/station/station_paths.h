// Every file and folder the station uses, built once at start from the working folder (the
// process's current directory, not the executable's folder).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "base/local_time.h"

namespace dalmire {

// Longer full paths are not supported.
inline constexpr std::size_t kMaxPathLength = 259;

struct StationPaths {
  std::filesystem::path workingFolder;

  std::filesystem::path setupPath;
  std::filesystem::path heardLogPath;
  std::filesystem::path messageLogPath;
  std::filesystem::path spotLogPath;

  std::filesystem::path sharedDir;
  std::filesystem::path imagesDir;
  std::filesystem::path telemetryPath;

  std::filesystem::path plotterPath;     // native plotting program
  std::filesystem::path plotterExePath;  // the same under wine

  std::filesystem::path helpIntro;
  std::filesystem::path helpTour;
  std::filesystem::path helpTelemetry;
  std::filesystem::path helpImages;
  std::filesystem::path helpSyntax;
  std::filesystem::path helpRules;

  // In sharedDir; they carry the call sign once one is set (see SetListingNames).
  std::filesystem::path shortListPath;
  std::filesystem::path longListPath;
  std::filesystem::path imagesListPath;
};

// "DD_MM_YYYY_hh_mm_ss_Messagelog.txt".
std::string MessageLogName(const LocalTime& start);

// Nullopt and a message naming the folder when any path would be longer than kMaxPathLength.
// The listing names start without a call sign. Touches no file.
std::optional<StationPaths> BuildStationPaths(const std::filesystem::path& workingFolder,
                                              const LocalTime& start, std::string* error);

// BuildStationPaths on std::filesystem::current_path().
std::optional<StationPaths> BuildStationPathsInCurrentFolder(const LocalTime& start,
                                                             std::string* error);

// "Short.", "Long." and "Images." in sharedDir, followed by the call sign when withCall.
// A '/' or NUL in the call sign becomes '_' so the names always lie directly in sharedDir.
void SetListingNames(StationPaths& paths, const std::string& callsign, bool withCall);

// Whether the listing names for this call sign stay within kMaxPathLength.
bool ListingNamesFit(const StationPaths& paths, const std::string& callsign);

// Creates sharedDir, then imagesDir. Existing folders are kept as they are; failures are
// ignored because later file operations report their own.
void CreateSharedFolders(const StationPaths& paths);

}  // namespace dalmire
