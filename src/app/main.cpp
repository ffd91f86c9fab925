// dalmire: the station window.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "app/station_app.h"
#include "dalmire/version.h"

namespace {

constexpr char kUsage[] =
    "Usage: dalmire [--practice-fallback] | --version\n"
    "Runs the DALMIRE station window in the current folder.\n"
    "  --practice-fallback  run on the practice band (simulated) when the setup file's\n"
    "                       sound device cannot be opened\n";

}  // namespace

int main(int argc, char** argv) {
  // Before the application object, which needs a display.
  if (dalmire::AnswerVersion(argc, argv, "dalmire")) return 0;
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
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "dalmire: unknown option " << arg << "\n\n" << kUsage;
      return 2;
    }
  }
  return dalmire::RunStationWindow(options);
}
