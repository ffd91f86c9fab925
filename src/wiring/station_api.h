// The station on the network interface: what the operator sees goes out as events, and a
// client's commands come in through the same paths as the operator's keys. The station
// never sees the network; this class is a front end beside the window and the terminal.
// Main thread only: the panes call it there, and Poll runs in the front end's loop.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "api/api_protocol.h"
#include "station/pane_view.h"
#include "station/station.h"

namespace dalmire {

class StationApi final : public PaneView {
 public:
  // What differs between the front ends.
  struct Paths {
    // A line as the operator types it (Windows-1252), sent the way typed lines go.
    std::function<void(std::string line)> send;
    // Closes the alert of that number as the operator would (its acknowledgement then goes
    // on the air); false when no such alert is open.
    std::function<bool(std::uint64_t alert)> acknowledge;
    // A call sign or locator set, as the operator sets it (saved where the front end saves).
    std::function<void(int command, const std::string& cp1252)> setIdentity;
    // Called before a client's command changes anything, for the message log.
    std::function<void(const std::string& line)> note;
  };

  StationApi(Station& station, api::Clients& clients, Paths paths);
  ~StationApi() override;
  StationApi(const StationApi&) = delete;
  StationApi& operator=(const StationApi&) = delete;

  // Each turn of the front end's loop: the clients' commands, and the levels a few times
  // a second.
  void Poll(std::int64_t nowMs);
  // One checked command, through the operator's paths: its result without type and id.
  QJsonObject Dispatch(const api::Incoming& in);

  // PaneView: the receive screen, the heard list and the link state as events.
  void OnTextReplaced(PaneId pane, std::size_t position, std::size_t removed, std::string_view text,
                      Colour colour) override;
  void OnHeardListChanged() override;
  void OnPicture(int control, PictureState state) override;

  // An alert opened and closed, each with its number; from any thread (an alert waits on a
  // thread of its own).
  void AlertOpened(std::uint64_t alert, const std::string& cp1252);
  void AlertClosed(std::uint64_t alert);

  // What the station tells its operator (a status line, or a message box with its caption,
  // empty for none), in UTF-8; from any thread.
  void Note(std::string_view caption, std::string_view utf8);

  // The greeting a new client gets: who this station is.
  QJsonObject Hello() const;

 private:
  QJsonObject Send(const std::string& utf8, const std::string& peer);
  QJsonObject Ask(const QJsonObject& body, const std::string& peer);
  QJsonObject Files() const;
  QJsonObject Fetch(const QJsonObject& body) const;
  QJsonObject Store(const QJsonObject& body, const std::string& peer);
  QJsonObject Heard() const;
  QJsonArray HeardCalls() const;
  QJsonArray HeardStations() const;
  QJsonObject Log(const QJsonObject& body) const;
  QJsonObject SpectrumRow() const;

  struct LastFrame {
    int snr = 0;
    QString time;
  };

  Station& station_;
  api::Clients& server_;
  Paths paths_;
  std::string state_;
  std::int64_t lastLevelMs_ = -1000000;
  std::int64_t lastSpectrumMs_ = -1000000;
  std::map<std::string, LastFrame> lastFrames_;  // by sender, Windows-1252
};

// What a network client made the station do, in the run's message log beside what was
// received, with the client's address.
void NoteInMessageLog(Station& station, const std::string& line);

// Forwards every pane change to two views: the front end's own and the network's.
class TeeView final : public PaneView {
 public:
  TeeView(PaneView& first, PaneView& second) : first_(first), second_(second) {}
  void OnTextReplaced(PaneId pane, std::size_t position, std::size_t removed, std::string_view text,
                      Colour colour) override;
  void OnColoursChanged(PaneId pane, std::size_t from, std::size_t to, Colour colour) override;
  void OnSelectionChanged(PaneId pane, Selection selection) override;
  void OnTxBoxChanged(std::uint64_t version) override;
  void OnHeardListChanged() override;
  void OnPicture(int control, PictureState state) override;
  void OnScrollCaretIntoView(PaneId pane) override;
  void OnFocusTxBox() override;

 private:
  PaneView& first_;
  PaneView& second_;
};

}  // namespace dalmire
