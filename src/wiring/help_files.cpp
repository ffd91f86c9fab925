#include "wiring/help_files.h"

#include <system_error>

#include "base/file_io.h"
#include "base/file_replace.h"

namespace dalmire {
namespace {

// Far above any page shipped (the largest is a few kilobytes).
constexpr std::size_t kLargestHelpPage = 4 * 1024 * 1024;

bool HoldsThePages(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const char* name : HelpPageNames()) {
    if (!std::filesystem::is_regular_file(folder / name, ec)) return false;
  }
  return true;
}

}  // namespace

const std::vector<const char*>& HelpPageNames() {
  static const std::vector<const char*> names = {"VORQhelp.htm",  "Tour.htm",   "Telemhelp.htm",
                                                 "IMAGEhelp.htm", "Syntax.htm", "Rules.htm"};
  return names;
}

std::filesystem::path HelpSourceFolder() {
  std::error_code ec;
  // The program's own file, whatever folder it was started from or through which link.
  const auto self = std::filesystem::canonical("/proc/self/exe", ec);
  if (!ec) {
    const auto installed = (self.parent_path() / DALMIRE_HELP_FROM_BIN).lexically_normal();
    if (HoldsThePages(installed)) return installed;
  }
  const std::filesystem::path source = DALMIRE_HELP_SOURCE;
  if (HoldsThePages(source)) return source;
  return {};
}

int InstallHelpPages(const std::filesystem::path& helpFolder) {
  const auto from = HelpSourceFolder();
  if (from.empty()) return 0;
  std::error_code ec;
  std::filesystem::create_directories(helpFolder, ec);
  int written = 0;
  for (const char* name : HelpPageNames()) {
    const auto target = helpFolder / name;
    // symlink_status: a dangling link is still something the operator put there.
    if (std::filesystem::symlink_status(target, ec).type() !=
        std::filesystem::file_type::not_found) {
      continue;
    }
    // Written whole or not at all: a page is never left half written.
    const auto page = ReadRegularFile((from / name).c_str(), kLargestHelpPage);
    if (!page || !ReplaceFile(target, *page)) continue;
    ++written;
  }
  return written;
}

}  // namespace dalmire
