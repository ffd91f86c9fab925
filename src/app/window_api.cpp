/*
 * Connects the network server to the station window while serving is on. Start brings up the
 * server, hooks the dialogs' alerts and messages, puts the tee in place as the panes' view, and
 * starts the timer that polls api_; Stop undoes this. Client commands run through the callbacks
 * given to api_ in the constructor.
 */
#include "app/window_api.h"

#include <cstdio>

#include "app/main_window.h"
#include "app/qt_operator_ui.h"
#include "base/system_time.h"
#include "modem/cp1252.h"
#include "station/control_ids.h"
#include "station/station.h"

namespace dalmire {

namespace {

// Commands are answered and levels sent at this pace: well inside what a person notices.
constexpr int kPollMs = 20;

void Note(Station& station, const std::string& line) {
  std::fprintf(stderr, "dalmire: %s\n", line.c_str());
  NoteInMessageLog(station, line);
}

}  // namespace

WindowApi::WindowApi(Station& station, MainWindow& window, QtOperatorUi& ui)
    : station_(station),
      window_(window),
      ui_(ui),
      api_(station, server_,
           {.send =
                [this](std::string line) {
                  // As typed at the end of the transmit box, then Enter.
                  StationPanes& panes = station_.Panes();
                  // The caret moves first, so the line lands after whatever the operator has
                  // typed, wherever the caret stood. The click is posted last, once the text is in
                  // the box.
                  panes.CaretToEnd(PaneId::kTxBox);
                  panes.InsertAtCaret(PaneId::kTxBox, line);
                  panes.Requests().PostClick(kIdTx);
                },
            .acknowledge = [this](std::uint64_t alert) { return ui_.CloseAlert(alert); },
            .setIdentity =
                [this](int command, const std::string& cp1252) {
                  station_.SetIdentityField(command, cp1252);
                  window_.UpdateTitle();
                },
            .note = [this](const std::string& line) { Note(station_, line); }}),
      tee_(window, api_) {
  // The timer is only prepared here; it runs between Start and Stop.
  poll_.setInterval(kPollMs);
  QObject::connect(&poll_, &QTimer::timeout, [this] { api_.Poll(MonotonicMs()); });
}

WindowApi::~WindowApi() { Stop(); }

std::optional<std::string> WindowApi::Start(const ApiOptions& options,
                                            const std::filesystem::path& folder) {
  // Already serving counts as success, and the new options are ignored.
  if (server_.Running()) return std::nullopt;
  // A failure returns before any hook or view is changed, so the window goes on as before.
  if (auto failed = StartApiServer(server_, options, folder, &url_, &warning_)) {
    return failed;
  }
  ui_.onAlertOpened = [this](std::uint64_t id, const std::string& text) {
    api_.AlertOpened(id, text);
  };
  ui_.onAlertClosed = [this](std::uint64_t id) { api_.AlertClosed(id); };
  ui_.onMessage = [this](const std::string& caption, const std::string& text) {
    api_.Note(Cp1252ToUtf8(caption), Cp1252ToUtf8(text));
  };
  server_.SetHello(api_.Hello());
  station_.Panes().SetView(&tee_);
  poll_.start();
  return std::nullopt;
}

void WindowApi::Greet() {
  if (server_.Running()) server_.SetHello(api_.Hello());
}

void WindowApi::Stop() {
  if (!server_.Running()) return;
  // Polling, dialog hooks and the tee are withdrawn before the server stops, so none of them feeds
  // api_ afterwards. The test above lets the destructor call this after an earlier Stop.
  poll_.stop();
  ui_.onAlertOpened = nullptr;
  ui_.onAlertClosed = nullptr;
  ui_.onMessage = nullptr;
  station_.Panes().SetView(&window_);
  server_.Stop();
}

}  // namespace dalmire
