// The three listing files of the shared folder: its files in short and long form, and the
// images folder in short form. Other stations fetch them to see what can be requested.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace dalmire {

struct ListingTargets {
  std::filesystem::path sharedDir;
  std::filesystem::path imagesDir;
  std::filesystem::path shortList;   // sharedDir, short form
  std::filesystem::path longList;    // sharedDir, long form
  std::filesystem::path imagesList;  // imagesDir, short form
};

// Rewrites the three listing files, in the order short, long, images. A folder that cannot
// be read leaves its listing empty. Callable from any thread; listings never overlap.
// Symbolic links are listed by name and never followed below the listed folder.
void WriteListings(const ListingTargets& targets);

// "Folder: <name>\n" in short form, "\t\t\t\tFolder: <name>\n" in long form.
std::string FormatFolderLine(std::string_view name, bool longForm);

// "DD-MM-YYYY hh:mm\t\t<size>\t<name>\n"; the size is the low 32 bits printed as a signed
// 32-bit number, as other stations expect.
std::string FormatLongLine(int day, int month, int year, int hour, int minute, std::uint64_t size,
                           std::string_view name);

}  // namespace dalmire
