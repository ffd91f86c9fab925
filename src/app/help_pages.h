// The program's help pages, carried inside the program and written into the station's
// "Help" folder where they are missing, so the desktop's viewer can open them.
#pragma once

#include <filesystem>
#include <vector>

namespace dalmire {

// The page names, as the Help menu opens them.
const std::vector<const char*>& HelpPageNames();

// Writes every page that `helpFolder` lacks (creating the folder); pages already there are
// the operator's and stay as they are. Returns how many were written.
int InstallHelpPages(const std::filesystem::path& helpFolder);

}  // namespace dalmire
