// dalmire: the station window.
#include <QApplication>
#include <cstdlib>

#include "app/station_app.h"

int main(int argc, char** argv) {
  // The station never uses a JACK server; probing for one must not start it.
  setenv("JACK_NO_START_SERVER", "1", 0);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("DALMIRE"));
  QApplication::setApplicationVersion(QStringLiteral("0.42"));
  return dalmire::RunStationWindow();
}
