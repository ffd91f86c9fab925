// dalmire: the station window.
#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/station_app.h"
#include "base/option_table.h"
#include "dalmire/version.h"

namespace {

// Feeds the help text alone. The loops in main compare the option names themselves, so a new
// option needs both an entry here and a branch there.
const dalmire::OptionSpec kOptions[] = {
    {"--practice-fallback", "",
     "run on the practice band (simulated) when the setup file's\n"
     "sound device cannot be opened"},
    {"--api", "ADDRESS:PORT",
     "serve the station's network interface and browser console\n"
     "there (127.0.0.1:8073 on this machine only); the tokens are\n"
     "in api-watch.token and api-operate.token"},
    {"--api-cert", "FILE.pem", "TLS certificate for --api on a network address"},
    {"--api-key", "FILE.pem", "the certificate's private key"},
    {"--api-insecure", "", "serve --api on a network address without TLS"},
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

// Gives the exit status for main to return: 2 marks a bad command line, and the window is then not
// run.
int Fail(const std::string& why) {
  std::cerr << "dalmire: " << why << "\n\n" << Usage();
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the application object, which needs a display.
  if (dalmire::AnswerVersion(argc, argv, "dalmire")) return 0;
  // Also before it: help must not need a display.
  for (int i = 1; i < argc; ++i) {
    // Every argument is looked at, so --help wins even after an unknown option, which would
    // otherwise end in Fail.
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
  dalmire::ApiOptions api;
  bool apiAsked = false;
  // Must come after QApplication has lowered argc: Qt's own options, if still present, would reach
  // the unknown option branch.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // The option's value: the next argument, which must be there and not empty.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return std::nullopt;
      // Moving i on makes the loop step over the value, which would otherwise be read as the next
      // option. The lambda captures i by reference for this.
      return std::string(argv[++i]);
    };
    std::optional<std::string> v;
    if (arg == "--practice-fallback") {
      options.practiceFallback = true;
    } else if (arg == "--api") {
      if (!(v = value())) return Fail("--api takes an address and port, such as 127.0.0.1:8073");
      api.address = *v;
      apiAsked = true;
    } else if (arg == "--api-cert" || arg == "--api-key") {
      if (!(v = value())) return Fail(std::string(arg) + " takes a file name");
      (arg == "--api-cert" ? api.certificate : api.key) = *v;
    } else if (arg == "--api-insecure") {
      api.insecure = true;
    } else {
      return Fail("unknown option " + std::string(arg));
    }
  }
  // The certificate, key and insecure options do not turn the interface on by themselves; what
  // they collected is passed on only when --api was given.
  if (apiAsked) options.api = api;
  // The window's result becomes the exit status of the process.
  return dalmire::RunStationWindow(options);
}
