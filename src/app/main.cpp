// dalmire: the station window.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/station_app.h"
#include "base/option_table.h"
#include "dalmire/version.h"

namespace {

const dalmire::OptionSpec kOptions[] = {
    {"--practice-fallback", "",
     "run on the practice band (simulated) when the setup file's\n"
     "sound device cannot be opened"},
    {"--help", "", "show this and exit"},
    {"--version", "", "show the program's name and version and exit"},
};

std::string Usage() {
  return "Usage: dalmire [OPTIONS]\n"
         "Runs the DALMIRE station window in the current folder.\n"
         "\n"
         "Options:\n" +
         dalmire::OptionLines(kOptions) +
         "\n"
         "Qt's own options (-platform, -display, ...) are taken as well.\n";
}

}  // namespace

int main(int argc, char** argv) {
  // Before the application object, which needs a display.
  if (dalmire::AnswerVersion(argc, argv, "dalmire")) return 0;
  // Also before it: help must not need a display.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << Usage();
      return 0;
    }
  }
  // The station never uses a JACK server; probing for one must not start it.
  setenv("JACK_NO_START_SERVER", "1", 0);
  QApplication app(argc, argv);  // takes Qt's own options out of argv
  QApplication::setApplicationName(QStringLiteral("DALMIRE"));
  QApplication::setApplicationVersion(QString::fromLatin1(dalmire::kVersion));
  dalmire::WindowOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--practice-fallback") {
      options.practiceFallback = true;
    } else {
      std::cerr << "dalmire: unknown option " << arg << "\n\n" << Usage();
      return 2;
    }
  }
  return dalmire::RunStationWindow(options);
}
