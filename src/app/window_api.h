// The network interface in the station window: served from the start when the command line
// asks for it, or from the Options menu. Clients see what the window shows and act through
// the operator's own paths: a line they send goes into the transmit box and out as Enter
// sends it, an alert they acknowledge closes as its OK button closes it.
#pragma once

#include <QTimer>
#include <filesystem>
#include <optional>
#include <string>

#include "api/api_server.h"
#include "wiring/api_start.h"
#include "wiring/station_api.h"

namespace dalmire {

class MainWindow;
class QtOperatorUi;
class Station;

class WindowApi {
 public:
  WindowApi(Station& station, MainWindow& window, QtOperatorUi& ui);
  ~WindowApi();  // stops serving and gives the panes back to the window alone
  WindowApi(const WindowApi&) = delete;
  WindowApi& operator=(const WindowApi&) = delete;

  // Nothing once serving, with the token files in `folder`, or why not.
  std::optional<std::string> Start(const ApiOptions& options, const std::filesystem::path& folder);
  void Stop();
  bool Running() const { return server_.Running(); }
  // Where it listens, and what the operator should read about it (plain HTTP on a network).
  const std::string& Url() const { return url_; }
  const std::string& Warning() const { return warning_; }
  // The greeting again, once the station has read its setup (call sign, locator).
  void Greet();

 private:
  Station& station_;
  MainWindow& window_;
  QtOperatorUi& ui_;
  api::ApiServer server_;
  StationApi api_;
  TeeView tee_;
  QTimer poll_;
  std::string url_;
  std::string warning_;
};

}  // namespace dalmire
