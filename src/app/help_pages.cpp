/*
 * Copies the help pages from the program's built-in resources into a folder on disk and counts
 * them, passing over a name that is already taken there, so running it again adds just the pages
 * that are absent.
 */
#include "app/help_pages.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace dalmire {

const std::vector<const char*>& HelpPageNames() {
  static const std::vector<const char*> names = {"VORQhelp.htm",  "Tour.htm",   "Telemhelp.htm",
                                                 "IMAGEhelp.htm", "Syntax.htm", "Rules.htm"};
  return names;
}

int InstallHelpPages(const std::filesystem::path& helpFolder) {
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
    QFile page(QStringLiteral(":/help/") + QString::fromLatin1(name));
    if (!page.open(QIODevice::ReadOnly)) continue;
    // QSaveFile renames its temporary file into place on commit, so a failed write leaves no
    // partial page for the next run to skip as present.
    QSaveFile out(QString::fromStdString(target.string()));
    if (!out.open(QIODevice::WriteOnly)) continue;
    out.write(page.readAll());
    if (out.commit()) ++written;
  }
  return written;
}

}  // namespace dalmire
