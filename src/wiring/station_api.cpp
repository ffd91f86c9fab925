/*
 * Turns client requests into station commands and station changes into JSON events. Each Poll
 * takes the waiting requests, answers them through Dispatch, then publishes the level and the
 * waterfall row when their periods have passed; pane callbacks and the frame observer publish as
 * things happen. The station works in Windows-1252 and the network in UTF-8, so text that may go
 * beyond ASCII is converted on the way. The greeting given to the server is a snapshot, so it is
 * set again after a client changes the identity and when the link state changes.
 */
#include "wiring/station_api.h"

#include <fcntl.h>

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "base/civil_time.h"
#include "base/file_io.h"
#include "base/file_replace.h"
#include "modem/cp1252.h"
#include "modem/waterfall_span.h"
#include "station/control_ids.h"

namespace dalmire {

namespace fs = std::filesystem;

namespace {

// Levels go out this often: enough for a meter, little for fifty clients.
constexpr std::int64_t kLevelPeriodMs = 250;
// Waterfall rows: a few a second draw a band that moves as the window's does.
constexpr std::int64_t kSpectrumPeriodMs = 200;
// What a log read returns at most: its newest part.
constexpr std::uintmax_t kLogTail = 64 * 1024;
// A line a client may send: what the transmit box takes in one go.
constexpr std::size_t kLongestLine = 1000;
// Files in Shared are small by their nature (they go over the air at a few characters a
// second); this is far above any that could.
constexpr std::uintmax_t kLargestFile = 64 * 1024;

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Eight bytes hold the seven characters and the terminator: red 255, green 128, blue 0 gives
// "#ff8000".
QString ColourText(Colour c) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%02x%02x%02x", c.r, c.g, c.b);
  return QString::fromLatin1(text.data());
}

QJsonObject Error(const char* text) { return {{"ok", false}, {"error", text}}; }

QJsonObject Ok() { return {{"ok", true}}; }

// The directed commands by name, and the character each puts after the call.
struct AskCommand {
  const char* name;
  char character;
  // When true, the client's text follows the character; for the other commands a text field is
  // ignored.
  bool takesText;
};
constexpr std::array<AskCommand, 14> kAskCommands = {{
    {"snr", '?', false},
    {"heard", '$', false},
    {"location", '@', false},
    {"message", '&', false},
    {"version", '^', false},
    {"squelch", '_', false},
    {"slower", '<', false},
    {"faster", '>', false},
    {"activate", '*', false},
    {"alert", '|', true},
    {"relay", '!', true},
    {"delayed_relay", '~', true},
    {"store", '#', true},
    {"fetch", '+', true},
}};

// A call sign as the air carries it: letters, digits and "/" only, so that nothing a client
// sends can end the frame's address early or carry a command of its own.
bool IsCall(std::string_view call) {
  // An empty call would put the command character first in the line, so at least one character is
  // required.
  if (call.empty() || call.size() > 12) return false;
  return std::all_of(call.begin(), call.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/';
  });
}

// The locator field: a grid square and the power digits after it, letters and digits only.
bool IsLocator(std::string_view text) {
  if (text.empty() || text.size() > 10) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// A name in Shared: one plain file name, nothing that climbs out or hides.
bool IsSharedName(std::string_view name) {
  // Refusing a leading dot rules out "." and ".." along with hidden files, and no slash is among
  // the characters allowed below. "notes-1.txt" passes, "../notes" fails at its first character.
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

// Uses the same three words as OnPicture, so the greeting and the state events agree. Any state
// other than transmitting or paused reads as "receive".
const char* StateName(LinkState state) {
  switch (state) {
    case LinkState::kTransmitting:
      return "transmit";
    case LinkState::kPaused:
      return "pause";
    default:
      return "receive";
  }
}

}  // namespace

StationApi::StationApi(Station& station, api::Clients& clients, Paths paths)
    : station_(station), server_(clients), paths_(std::move(paths)) {
  station_.SetFrameObserver([this](std::string_view sender, int snr, std::string_view text) {
    if (!server_.Running()) return;  // no interface asked for: no event to build
    // The time in UTC, as loggers and maps keep it.
    const LocalTime t = LocalTimeOf(station_.Env().clock.CalendarSeconds());
    std::array<char, 24> time{};
    std::snprintf(time.data(), time.size(), "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month,
                  t.day, t.hour, t.minute, t.second);
    const QString timeText = QString::fromLatin1(time.data());
    // Stored before the heard list is published: HeardStations reads this map and would otherwise
    // send the values of the sender's previous frame.
    lastFrames_[std::string(sender)] = {snr, timeText};
    // The heard list's S/N and age follow each frame of a station it holds.
    const HeardList& heard = station_.Panes().Heard();
    // Entry 0 is skipped here as in HeardCalls and HeardStations, so a match there alone would
    // send no update.
    for (std::size_t i = 1; i < heard.Count(); ++i) {
      if (heard.Entry(i) == sender) {
        OnHeardListChanged();
        break;
      }
    }
    server_.Publish({{"type", "frame"},
                     {"from", Text(Cp1252ToUtf8(sender))},
                     {"snr", snr},
                     {"text", Text(Cp1252ToUtf8(text))},
                     {"time", timeText}});
  });
}

// The observer holds this object's pointer. Clearing it keeps the station, which is only
// referenced here, from calling into an object that is gone.
StationApi::~StationApi() { station_.SetFrameObserver({}); }

// state_ holds the last lamp that lit. Until OnPicture has set it, the state comes from the
// station itself.
QJsonObject StationApi::Hello() const {
  const StationSettings& s = station_.Settings();
  return {{"call", Text(Cp1252ToUtf8(s.callsign))},
          {"locator", Text(Cp1252ToUtf8(s.locatorPower))},
          {"state", state_.empty() ? StateName(station_.State()) : Text(state_)},
          {"active", station_.ActiveMode()}};
}

void StationApi::Poll(std::int64_t nowMs) {
  for (const api::Incoming& in : server_.TakeRequests()) {
    QJsonObject result = Dispatch(in);
    result.insert("type", "result");
    // The id goes back as a JSON double, exact for whole numbers up to 2^53, so the client can
    // match the result to its request.
    result.insert("id", static_cast<double>(in.request.id));
    server_.Reply(in.client, result);
  }
  if (nowMs - lastLevelMs_ >= kLevelPeriodMs) {
    // The period counts from the poll that published, not from a fixed grid: with polls at 0, 100,
    // 200 and 300 ms, levels go out at 0 and 300.
    lastLevelMs_ = nowMs;
    const SymbolDecoder& decoder = station_.Rx().Decoder();
    // The meter is rounded to one decimal: 12.34 becomes 123.4, then 123, then 12.3.
    server_.Publish({{"type", "level"},
                     {"snr", std::round(static_cast<double>(decoder.SnrMeter()) * 10.0) / 10.0},
                     {"open", decoder.SquelchOpen()}});
  }
  // With no client the row is not built and its timer stands still, so a client that connects
  // after a quiet spell gets a row at the next poll.
  if (nowMs - lastSpectrumMs_ >= kSpectrumPeriodMs && server_.ClientCount() > 0) {
    lastSpectrumMs_ = nowMs;
    server_.Publish(SpectrumRow());
  }
}

QJsonObject StationApi::SpectrumRow() const {
  // The band the window's waterfall shows, at the brightness the operator set there.
  const float centre = station_.Modem().centreOffset.load(std::memory_order_relaxed);
  // Both ends are held inside the spectrum and the end never falls below the start. A centre near
  // an edge then gives a shorter or empty row, not a negative length or a read outside the
  // smoothed values.
  const int first = std::clamp(FirstBin(centre), 0, kSpectrumBins);
  const int end = std::clamp(EndBin(centre), first, kSpectrumBins);
  const float* smoothed = station_.Rx().FrontEnd().Smoothed();
  const int brightness = station_.Settings().waterfallBrightness;
  // One byte for each bin: byte n is the level at first_hz + n * step_hz.
  QByteArray levels(end - first, '\0');
  for (int k = first; k < end; ++k) {
    // The cap keeps a bright bin at full level; without it the cast to one byte would wrap, and
    // 260 would come out as 4.
    levels[k - first] = static_cast<char>(std::min(WaterfallLevel(smoothed[k], brightness), 255));
  }
  const bool blue = station_.Opts().waterfallColour == WaterfallColour::kBlue;
  return {{"type", "spectrum"},
          {"first_hz", static_cast<double>(first) * kWaterfallBinHz},
          {"step_hz", static_cast<double>(kWaterfallBinHz)},
          {"palette", blue ? "blue" : "green"},
          {"levels", QString::fromLatin1(levels.toBase64())}};
}

// The branch that knows the type returns the result, and an unknown type reaches the last error. A
// missing field reads as an empty string, 0 or false, so a speed request without a speed looks for
// 0 baud and is refused.
QJsonObject StationApi::Dispatch(const api::Incoming& in) {
  const std::string& type = in.request.type;
  const QJsonObject& body = in.request.body;
  if (type == "ping") return Ok();
  if (type == "send") return Send(body.value("text").toString().toStdString(), in.peer);
  if (type == "ask") return Ask(body, in.peer);
  if (type == "transmit" || type == "receive" || type == "pause") {
    if (paths_.note) paths_.note("network client " + in.peer + ": " + type);
    station_.Command(type == "transmit" ? kIdTx : type == "receive" ? kIdRx : kIdPause);
    return Ok();
  }
  if (type == "active") {
    // The lamp's click, only where it changes something.
    if (station_.ActiveMode() != body.value("active").toBool()) station_.Command(kIdActive);
    return Ok();
  }
  if (type == "speed") {
    struct Speed {
      double baud;
      int command;
    };
    static constexpr Speed kSpeeds[] = {
        {6, kCmdSpeed6}, {4.5, kCmdSpeed45}, {3, kCmdSpeed3}, {2, kCmdSpeed2}};
    const double baud = body.value("speed").toDouble();
    for (const Speed& s : kSpeeds) {
      // Exact comparison works because 4.5 and the whole numbers have exact binary forms; 4.4
      // matches nothing and gets the error.
      if (s.baud == baud) {
        station_.Command(s.command);
        return Ok();
      }
    }
    return Error("the speeds are 6, 4.5, 3 and 2 baud");
  }
  if (type == "identity") {
    QJsonObject result = Hello();
    result.insert("ok", true);
    return result;
  }
  if (type == "set_identity") {
    const std::string call = body.value("call").toString().toStdString();
    const std::string locator = body.value("locator").toString().toStdString();
    // Both fields are checked before either is set, so a good call sent with a bad locator changes
    // nothing. A field left out stays as it is, while one sent empty fails its check.
    if (body.contains("call") && !IsCall(call)) return Error("not a call sign");
    if (body.contains("locator") && !IsLocator(locator)) return Error("not a locator");
    if (paths_.note) paths_.note("network client " + in.peer + ": set_identity");
    if (body.contains("call")) paths_.setIdentity(kCmdCallsign, call);
    if (body.contains("locator")) paths_.setIdentity(kCmdLocator, locator);
    // Built after both changes, so that the next client is greeted from the settings as they now
    // stand.
    server_.SetHello(Hello());
    return Ok();
  }
  if (type == "acknowledge") {
    // A number that is missing or not whole reads as 0. Whether that alert is open is for the
    // front end's callback to say, and without a callback the answer is the same error.
    const auto alert = static_cast<std::uint64_t>(body.value("alert").toInteger());
    if (paths_.note)
      paths_.note("network client " + in.peer + " acknowledged alert " + std::to_string(alert));
    if (!paths_.acknowledge || !paths_.acknowledge(alert)) return Error("no such alert");
    return Ok();
  }
  if (type == "heard") return Heard();
  if (type == "files") return Files();
  if (type == "fetch") return Fetch(body);
  if (type == "store") return Store(body, in.peer);
  if (type == "log") return Log(body);
  return Error("not available in this version");
}

// The client picks a log by one of two fixed words and never sends a path, so no other file can be
// read this way.
QJsonObject StationApi::Log(const QJsonObject& body) const {
  const QString name = body.value("name").toString();
  fs::path file;
  if (name == "message") {
    file = station_.Paths().messageLogPath;
  } else if (name == "heard") {
    file = station_.Paths().heardLogPath;
  } else {
    return Error("the logs are message and heard");
  }
  QJsonObject result = Ok();
  result.insert("name", name);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    result.insert("content", "");  // nothing written yet this run
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  const std::uintmax_t size = fs::file_size(file, ec);
  // A 100,000-byte log is read from byte 34,464, so the first line returned may be cut. When the
  // size cannot be had, reading starts at the beginning.
  if (!ec && size > kLogTail) in.seekg(static_cast<std::streamoff>(size - kLogTail));
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The iterators read the buffer directly, so the stream is still good after a normal read. A
  // file that did not open has its fail bit set without eof and ends here.
  if (!in.good() && !in.eof()) return Error("the log cannot be read");
  result.insert("content", Text(Cp1252ToUtf8(content)));
  return result;
}

// Ask sends its lines through here too, so they pass the same checks. The length is counted in
// UTF-8 bytes, before conversion: 500 two-byte letters pass, 501 do not.
QJsonObject StationApi::Send(const std::string& utf8, const std::string& peer) {
  if (utf8.empty()) return Error("nothing to send");
  if (utf8.size() > kLongestLine) return Error("a line is at most 1000 characters");
  // Line breaks are control characters as well; tested first, they get an error that tells the
  // client what to change.
  if (utf8.find_first_of("\r\n") != std::string::npos) return Error("one line at a time");
  // Nothing a keyboard does not type: the frame's own marks are control characters.
  if (std::any_of(utf8.begin(), utf8.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
    return Error("control characters cannot be sent");
  }
  // Letters beyond ASCII get this far because the test above compares their bytes as unsigned. The
  // note keeps the UTF-8, while the station gets Windows-1252.
  const std::string line = Utf8ToCp1252(utf8);
  if (paths_.note) paths_.note("network client " + peer + " sent: " + utf8);
  paths_.send(line);
  return Ok();
}

// Builds the line an operator would type: "N0CALL" with "snr" gives "N0CALL?", and with "alert"
// and the text "hello" it gives "N0CALL|hello". The length limit in Send covers the whole line,
// call and character included.
QJsonObject StationApi::Ask(const QJsonObject& body, const std::string& peer) {
  const std::string call = body.value("call").toString().toStdString();
  const std::string command = body.value("command").toString().toStdString();
  if (!IsCall(call)) return Error("not a call sign");
  for (const AskCommand& c : kAskCommands) {
    if (command != c.name) continue;
    std::string line = call + c.character;
    if (c.takesText) line += body.value("text").toString().toStdString();
    return Send(line, peer);
  }
  return Error("no such command");
}

QJsonArray StationApi::HeardCalls() const {
  QJsonArray calls;
  const HeardList& heard = station_.Panes().Heard();
  for (std::size_t i = 1; i < heard.Count(); ++i) calls.append(Text(Cp1252ToUtf8(heard.Entry(i))));
  return calls;
}

QJsonArray StationApi::HeardStations() const {
  // Each call of the list with the last frame heard from it in this run, when there was one.
  QJsonArray stations;
  const HeardList& heard = station_.Panes().Heard();
  for (std::size_t i = 1; i < heard.Count(); ++i) {
    const std::string call(heard.Entry(i));
    // The null values keep both keys present, so a client sees "snr": null for a listed call with
    // no frame in this run.
    QJsonObject entry{
        {"call", Text(Cp1252ToUtf8(call))}, {"snr", QJsonValue()}, {"time", QJsonValue()}};
    if (const auto it = lastFrames_.find(call); it != lastFrames_.end()) {
      entry["snr"] = it->second.snr;
      entry["time"] = it->second.time;
    }
    stations.append(entry);
  }
  return stations;
}

// Both arrays walk the list in the same order, so calls[i] and stations[i] name the same station.
QJsonObject StationApi::Heard() const {
  QJsonObject result = Ok();
  result.insert("calls", HeardCalls());
  result.insert("stations", HeardStations());
  return result;
}

QJsonObject StationApi::Files() const {
  QJsonArray files;
  std::error_code ec;
  // Given ec, a folder that cannot be opened yields an end iterator instead of an exception; the
  // loop is skipped and the check after it reports the error.
  for (const fs::directory_entry& e : fs::directory_iterator(station_.Paths().sharedDir, ec)) {
    const std::string name = e.path().filename().string();
    // is_regular_file follows links, so links need a test of their own; otherwise a link could
    // list a file that lies outside Shared. Fetch applies the same name and link rules.
    if (!IsSharedName(name) || !e.is_regular_file(ec) || e.is_symlink(ec)) continue;
    files.append(QJsonObject{{"name", Text(name)}, {"size", static_cast<double>(e.file_size(ec))}});
  }
  if (ec) return Error("the Shared folder cannot be read");
  QJsonObject result = Ok();
  result.insert("files", files);
  return result;
}

QJsonObject StationApi::Fetch(const QJsonObject& body) const {
  const std::string name = body.value("name").toString().toStdString();
  if (!IsSharedName(name)) return Error("not a file name in Shared");
  // Joining with an absolute path would replace the folder altogether; the name check has already
  // refused a slash.
  const fs::path file = station_.Paths().sharedDir / name;
  std::error_code ec;
  if (fs::is_symlink(file, ec) || !fs::is_regular_file(file, ec)) return Error("no such file");
  // On failure file_size returns the largest value of its type, so a size that cannot be read is
  // refused here too.
  if (fs::file_size(file, ec) > kLargestFile) return Error("the file is too large");
  std::ifstream in(file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) return Error("the file cannot be read");
  QJsonObject result = Ok();
  result.insert("name", Text(name));
  result.insert("content", Text(Cp1252ToUtf8(content)));
  return result;
}

QJsonObject StationApi::Store(const QJsonObject& body, const std::string& peer) {
  const std::string name = body.value("name").toString().toStdString();
  if (!IsSharedName(name)) return Error("not a file name in Shared");
  const std::string content = Utf8ToCp1252(body.value("content").toString().toStdString());
  // The size after conversion counts, since that is what is written: 40,000 letters of two UTF-8
  // bytes each take 80,000 bytes in the request but 40,000 here, and pass.
  if (content.size() > kLargestFile) return Error("the file is too large");
  // The station writes these itself (its listings and telemetry): not a client's to replace.
  if (station_.KeptByStation(name)) return Error("the station keeps that file");
  const fs::path file = station_.Paths().sharedDir / name;
  std::error_code ec;
  // A name not yet in Shared is no link, so new files go on from here.
  if (fs::is_symlink(file, ec)) return Error("no such file");
  if (paths_.note) paths_.note("network client " + peer + " stored " + name);
  if (!ReplaceFile(file, content)) return Error("the file cannot be written");
  return Ok();
}

// Clients get the new text alone, without its position or what it replaced. A plain deletion has
// empty text and sends nothing.
void StationApi::OnTextReplaced(PaneId pane, std::size_t, std::size_t, std::string_view text,
                                Colour colour) {
  if (pane != PaneId::kRxScreen || text.empty()) return;
  server_.Publish(
      {{"type", "rx"}, {"text", Text(Cp1252ToUtf8(text))}, {"colour", ColourText(colour)}});
}

// Also called by the frame observer when a listed station is heard again. The whole list goes out
// each time, so a client can replace its copy without merging.
void StationApi::OnHeardListChanged() {
  server_.Publish({{"type", "heard"}, {"calls", HeardCalls()}, {"stations", HeardStations()}});
}

void StationApi::OnPicture(int control, PictureState state) {
  // The lamp that lights names the new state; the ones going dark say nothing.
  if (state == PictureState::kOff) return;
  const char* now = control == kIdTx      ? "transmit"
                    : control == kIdRx    ? "receive"
                    : control == kIdPause ? "pause"
                                          : nullptr;
  // The null test comes first because comparing a null pointer with a std::string is undefined. A
  // lamp that lights again for the state already held sends no event.
  if (now == nullptr || now == state_) return;
  state_ = now;
  server_.Publish({{"type", "state"}, {"state", now}});
  // Hello reads state_, so the greeting is rebuilt only after the new state is stored.
  server_.SetHello(Hello());
}

// Uses no member but server_, since it may run on an alert's own thread; the same holds for Note
// and AlertClosed.
void StationApi::AlertOpened(std::uint64_t alert, const std::string& cp1252) {
  server_.Publish({{"type", "alert"},
                   {"alert", static_cast<double>(alert)},
                   {"text", Text(Cp1252ToUtf8(cp1252))}});
}

void StationApi::Note(std::string_view caption, std::string_view utf8) {
  QJsonObject event{{"type", "note"}, {"text", Text(utf8)}};
  // The key is left out when there is no caption, which lets a client tell a status line from a
  // message box.
  if (!caption.empty()) event.insert("caption", Text(caption));
  server_.Publish(event);
}

void StationApi::AlertClosed(std::uint64_t alert) {
  server_.Publish({{"type", "alert_closed"}, {"alert", static_cast<double>(alert)}});
}

// The line break goes in front, so a note starts on a new line whatever the log ended with. The
// result of the append is dropped: a log that cannot be written does not stop the client's
// command.
void NoteInMessageLog(Station& station, const std::string& line) {
  const LocalTime now = station.Env().clock.Now();
  std::array<char, 32> stamp{};
  std::snprintf(stamp.data(), stamp.size(), "%02d/%02d/%04d, %02d:%02d:%02d", now.day, now.month,
                now.year, now.hour, now.minute, now.second);
  (void)AppendFileAt(AT_FDCWD, station.Paths().messageLogPath.c_str(),
                     "\n" + std::string(stamp.data()) + ", " + line);
}

// Like the methods below, calls first_ and then second_ on the same thread, so the first view has
// returned from a change before the second hears of it.
void TeeView::OnTextReplaced(PaneId pane, std::size_t position, std::size_t removed,
                             std::string_view text, Colour colour) {
  first_.OnTextReplaced(pane, position, removed, text, colour);
  second_.OnTextReplaced(pane, position, removed, text, colour);
}
// StationApi does not override this one, so PaneView has a body for it. A call not forwarded here
// would reach neither view, and the compiler would not complain.
void TeeView::OnColoursChanged(PaneId pane, std::size_t from, std::size_t to, Colour colour) {
  first_.OnColoursChanged(pane, from, to, colour);
  second_.OnColoursChanged(pane, from, to, colour);
}
void TeeView::OnSelectionChanged(PaneId pane, Selection selection) {
  first_.OnSelectionChanged(pane, selection);
  second_.OnSelectionChanged(pane, selection);
}
void TeeView::OnTxBoxChanged(std::uint64_t version) {
  first_.OnTxBoxChanged(version);
  second_.OnTxBoxChanged(version);
}
void TeeView::OnHeardListChanged() {
  first_.OnHeardListChanged();
  second_.OnHeardListChanged();
}
void TeeView::OnPicture(int control, PictureState state) {
  first_.OnPicture(control, state);
  second_.OnPicture(control, state);
}
void TeeView::OnScrollCaretIntoView(PaneId pane) {
  first_.OnScrollCaretIntoView(pane);
  second_.OnScrollCaretIntoView(pane);
}
void TeeView::OnFocusTxBox() {
  first_.OnFocusTxBox();
  second_.OnFocusTxBox();
}

}  // namespace dalmire
