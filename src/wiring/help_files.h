// The program's help pages: read from where the program is installed (or, run from its
// build folder, from the source tree) and copied into the station's "Help" folder where
// they are missing, so the desktop's viewer and the Help menu can open them.
#pragma once

#include <filesystem>
#include <vector>

namespace dalmire {

// The page names, as the Help menu opens them.
const std::vector<const char*>& HelpPageNames();

// The folder the pages are copied from: PREFIX/share/dalmire/help beside the running
// program's PREFIX/bin when it holds the pages, else the source tree's resources/help.
// Empty when neither does.
std::filesystem::path HelpSourceFolder();

// Copies every page that `helpFolder` lacks (creating the folder); pages already there are
// the operator's and stay as they are. Returns how many were written.
int InstallHelpPages(const std::filesystem::path& helpFolder);

}  // namespace dalmire
