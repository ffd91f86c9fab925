// Commands of the controls, the menu bar and the pop-up menus, the option marks, and the
// identity dialogs' rules.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "messaging/crc8.h"
#include "messaging/receive_logs.h"
#include "station/station.h"

namespace dalmire {

namespace {

// Turns a numeric command id into a change of the station. Command tries the window's controls
// first, then MenuCommand with its lists and its action table, and last the characters of
// kCommandItems; an id that none of them holds does nothing. IsChecked reads the same lists and
// the live options, so a menu mark is worked out when asked for and never stored. The dialogs and
// SetIdentityField both end in StoreIdentityField, which cuts and cleans the text before the
// title, the listings and the PROP text follow from it.
constexpr std::size_t kFileToSendLimit = 20000;

// Works on its own copy: remove_if moves the kept bytes forward and erase drops the tail. Nothing
// takes the place of a break, so "a\r\nb" becomes "ab".
std::string WithoutLineBreaks(std::string text) {
  text.erase(
      std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
      text.end());
  return text;
}

// One choice out of a group that shares a single setting. MenuCommand stores the value and
// IsChecked compares with it, so a new choice needs only a new row to get both.
struct Radio {
  int id;
  int value;
};

// Periods in milliseconds: 10 minutes is 10 * 60 * 1000 = 600000.
constexpr Radio kSoundIntervals[] = {
    {kCmdSound1Minute, 60000}, {kCmdSound10Minutes, 600000}, {kCmdSound30Minutes, 1800000}};
constexpr Radio kRetries[] = {{kCmdRetries10, 10}, {kCmdRetries20, 20}, {kCmdRetries100, 100}};
// The second number is a position in kSpeeds, not a speed, so reordering kSpeeds changes what
// these items select.
constexpr Radio kSpeedItems[] = {
    {kCmdSpeed6, 0}, {kCmdSpeed45, 1}, {kCmdSpeed3, 2}, {kCmdSpeed2, 3}};  // kSpeeds index

// The page is a pointer to member because the paths belong to each station while this table is a
// compile-time constant; MenuCommand joins the two when the item is chosen.
struct HelpPage {
  int id;
  std::filesystem::path StationPaths::*page;
};
constexpr HelpPage kHelpPages[] = {
    {kCmdHelpIntro, &StationPaths::helpIntro},   {kCmdHelpTour, &StationPaths::helpTour},
    {kCmdHelpImages, &StationPaths::helpImages}, {kCmdHelpTelemetry, &StationPaths::helpTelemetry},
    {kCmdHelpSyntax, &StationPaths::helpSyntax}, {kCmdHelpRules, &StationPaths::helpRules},
};

// True when no id is in two of the lists.
template <typename... Lists>
constexpr bool DistinctIds(const Lists&... lists) {
  // The vector may be used in a constant expression because it is also freed before the evaluation
  // ends.
  std::vector<int> ids;
  (..., [&] {
    // The fold runs this loop once for each list. An item needs only an `id` member, so lists of
    // different structs can be checked together.
    for (const auto& item : lists) ids.push_back(item.id);
  }());
  // adjacent_find sees only neighbours, so equal ids must be brought together first: 5, 9, 5 sorts
  // to 5, 5, 9 and the answer is false. An id repeated within one list is caught too.
  std::sort(ids.begin(), ids.end());
  return std::adjacent_find(ids.begin(), ids.end()) == ids.end();
}

// The version line is a literal of its own and not built from kVersionDate, so changing one leaves
// the other as it was.
std::string AboutText() {
  return std::string(kProgramTitle) +
         "\n\n"
         "A keyboard text mode for the amateur bands using incremental frequency shift keying, "
         "with picture and file transfer and retrieval, automatic replies, relays and alerts. "
         "See the help files for how to use it.\n\n"
         "Version of 15 December 2026.\n\n"
         "DO NOT USE THIS PROGRAM FOR MISSION-CRITICAL APPLICATIONS. NO PERFORMANCE OF ANY KIND "
         "IS PROMISED, AND NO RESPONSIBILITY IS ACCEPTED FOR ITS MISUSE OR FAILURE. YOU USE IT "
         "AT YOUR OWN RISK.";
}

}  // namespace

std::string Station::TitleFor(const std::string& callsign) const {
  return std::string(kTitleBase) + "  " + callsign;
}

std::string Station::WindowTitle() const { return title_; }

// title_ is a kept copy: a new call sign in settings_ does not show in WindowTitle() until this
// has run.
void Station::UpdateTitle() { title_ = TitleFor(settings_.callsign); }

// A value that matches no row leaves its whole group unmarked. Ids that only open or do something
// reach the default and are never marked.
bool Station::IsChecked(int id) const {
  for (const auto& r : kSoundIntervals) {
    if (r.id == id) return options_.soundingIntervalMs == r.value;
  }
  for (const auto& r : kRetries) {
    if (r.id == id) return options_.replyRetries == r.value;
  }
  for (const auto& r : kSpeedItems) {
    // modem_ holds the factor and not the index, so the row's index is first turned into its
    // factor and the factors are compared.
    if (r.id == id) return modem_.speedFactor.load() == kSpeeds[r.value].factor;
  }
  const AgcMode agc = modem_.agc.load();
  const bool textColour = switches_.textColour.load();
  switch (id) {
    case kCmdSoundingMessageOn:
      return options_.soundingTextOn;
    case kCmdTimestampTelemetry:
      return options_.telemetryTimeStamp.load();
    case kCmdAgcOff:
      return agc == AgcMode::Off;
    case kCmdAgcFast:
      return agc == AgcMode::Fast;
    case kCmdAgcSlow:
      return agc == AgcMode::Slow;
    case kCmdAveragingFast:
      return modem_.averaging.load() == Averaging::Fast;
    case kCmdAveragingSlow:
      return modem_.averaging.load() == Averaging::Slow;
    case kCmdDeepReceiver:
      return modem_.deepReceiver.load();
    case kCmdHits3:
      // Only 3 and 6 have a mark; with another value neither item is checked. The on and off pairs
      // below differ: one of the two is always marked.
      return modem_.hitParade.load() == 3;
    case kCmdHits6:
      return modem_.hitParade.load() == 6;
    case kCmdCentre1150:
      return modem_.centreOffset.load() == kCentreOffset1150;
    case kCmdCentre1500:
      return modem_.centreOffset.load() == kCentreOffset1500;
    case kCmdMarkerOn:
      return options_.symbolMarker;
    case kCmdMarkerOff:
      return !options_.symbolMarker;
    case kCmdWaterfallFast:
      return options_.displayPeriodMs == 20;
    case kCmdWaterfallSlow:
      return options_.displayPeriodMs == 50;
    case kCmdWaterfallBlue:
      return options_.waterfallColour == WaterfallColour::kBlue;
    case kCmdWaterfallGreen:
      return options_.waterfallColour == WaterfallColour::kGreen;
    case kCmdTextColourOn:
      return textColour;
    case kCmdTextColourOff:
      return !textColour;
    case kCmdTimestampOn:
      return options_.timeStamp;
    case kCmdTimestampOff:
      return !options_.timeStamp;
    default:
      return false;
  }
}

// Direct calls and the posted clicks and commands of OnClick and OnCommand all come through here,
// so an action behaves the same whichever way it was asked for.
void Station::Command(int id) {
  switch (id) {
    case kIdTx:
      TransmitCommand();
      return;
    case kIdRx:
      ReceiveCommand();
      return;
    case kIdPause:
      PauseCommand();
      return;
    case kIdQtc:
      InsertStored(kIdQtc, settings_.qtcMessage);
      return;
    case kIdQth:
      InsertStored(kIdQth, settings_.qthText);
      return;
    case kIdActive:
      ToggleSelcal();
      return;
    case kIdSave:
      ToggleSave();
      return;
    case kIdSound:
      ToggleSound();
      return;
    case kIdMsgRx:
      ToggleMessage();
      return;
    default:
      break;
  }
  // The menus come before the command characters, so an id found in both would act as a menu item
  // and insert nothing.
  if (MenuCommand(id)) return;
  for (const auto& item : kCommandItems) {
    // Entries with id 0 are passed over, so Command(0) cannot insert their character.
    if (item.id != 0 && item.id == id) {
      InsertCommandCharacter(item.character);
      return;
    }
  }
}

// A menu item that only sets, toggles or opens one thing; items that share a dialog or a
// window tell it by their id.
struct Station::MenuAction {
  int id;
  // A plain function pointer, so the lambdas in the table can capture nothing and get the station
  // as an argument. That lets one constant table serve every station.
  void (*run)(Station& station, int id);
};

// The table sits inside this member function so that its lambdas may use the station's private
// members. It is static, so the returned pointer stays valid; nullptr means the id is not in the
// table.
const Station::MenuAction* Station::FindMenuAction(int id) {
  static constexpr auto editDialog = [](Station& s, int item) { s.EditDialog(item); };
  static constexpr auto pictureWindow = [](Station& s, int item) {
    s.env_.ui.OpenPictureWindow(item);
  };
  // The clipboard belongs to the window; it handles these itself.
  static constexpr auto windowOwn = [](Station&, int) {};
  // The rows with windowOwn do nothing but still count as found: MenuCommand returns true for them
  // and Command stops there.
  static constexpr MenuAction kActions[] = {
      {kCmdOpenHeardLog, [](Station& s, int) { s.env_.ui.OpenDocument(s.paths_.heardLogPath); }},
      {kCmdClearHeardLog, [](Station& s, int) { s.ClearHeardLog(); }},
      {kCmdFileToSend, [](Station& s, int) { s.FileToSend(); }},
      {kCmdLaunchPlotter, [](Station& s, int) { s.env_.ui.LaunchPlotter(s.paths_.plotterPath); }},
      {kCmdRefreshDirectories, [](Station& s, int) { s.WriteListingsIfCalled(); }},
      {kCmdCallsign, editDialog},
      {kCmdQth, editDialog},
      {kCmdLocator, editDialog},
      {kCmdSoundingMessage, editDialog},
      {kCmdEditQtcMessage, editDialog},
      {kCmdSoundingMessageOn,
       [](Station& s, int) { s.options_.soundingTextOn = !s.options_.soundingTextOn; }},
      {kCmdTimestampTelemetry,
       [](Station& s, int) {
         s.options_.telemetryTimeStamp = !s.options_.telemetryTimeStamp.load();
       }},
      {kCmdAgcOff, [](Station& s, int) { s.modem_.agc = AgcMode::Off; }},
      {kCmdAgcFast, [](Station& s, int) { s.modem_.agc = AgcMode::Fast; }},
      {kCmdAgcSlow, [](Station& s, int) { s.modem_.agc = AgcMode::Slow; }},
      {kCmdAveragingFast, [](Station& s, int) { s.modem_.averaging = Averaging::Fast; }},
      {kCmdAveragingSlow, [](Station& s, int) { s.modem_.averaging = Averaging::Slow; }},
      {kCmdDeepReceiver,
       [](Station& s, int) { s.modem_.deepReceiver = !s.modem_.deepReceiver.load(); }},
      {kCmdHits3, [](Station& s, int) { s.modem_.hitParade = 3; }},
      {kCmdHits6, [](Station& s, int) { s.modem_.hitParade = 6; }},
      {kCmdCentre1150, [](Station& s, int) { s.modem_.centreOffset = kCentreOffset1150; }},
      {kCmdCentre1500, [](Station& s, int) { s.modem_.centreOffset = kCentreOffset1500; }},
      {kCmdMarkerOn, [](Station& s, int) { s.options_.symbolMarker = true; }},
      {kCmdMarkerOff, [](Station& s, int) { s.options_.symbolMarker = false; }},
      {kCmdWaterfallFast, [](Station& s, int) { s.SetDisplayPeriod(20); }},
      {kCmdWaterfallSlow, [](Station& s, int) { s.SetDisplayPeriod(50); }},
      {kCmdWaterfallBlue,
       [](Station& s, int) { s.options_.waterfallColour = WaterfallColour::kBlue; }},
      {kCmdWaterfallGreen,
       [](Station& s, int) { s.options_.waterfallColour = WaterfallColour::kGreen; }},
      {kCmdTextColourOn, [](Station& s, int) { s.switches_.textColour = true; }},
      {kCmdTextColourOff, [](Station& s, int) { s.switches_.textColour = false; }},
      {kCmdTimestampOn, [](Station& s, int) { s.options_.timeStamp = true; }},
      {kCmdTimestampOff, [](Station& s, int) { s.options_.timeStamp = false; }},
      {kCmdAudioDevices,
       [](Station& s, int) {
         s.env_.ui.OpenAudioSettings();
         s.panes_.FocusTxBox();
       }},
      {kCmdSelectSoundcard, [](Station& s, int) { s.env_.ui.SoundcardDialog(); }},
      {kCmdPttCat, [](Station& s, int) { s.env_.ui.KeyingDialog(); }},
      {kCmdSendFilePic, pictureWindow},
      {kCmdReceivePic, pictureWindow},
      {kCmdSendWebcamPic, pictureWindow},
      {kCmdRemoteImageSend, pictureWindow},
      {kCmdAbout,
       [](Station& s, int) {
         s.env_.ui.ShowAbout(AboutText(), kProgramTitle);
         s.panes_.FocusTxBox();
       }},
      {kCmdRxCopy, windowOwn},
      {kCmdRxPaste, windowOwn},
      {kCmdMonitorCopy, windowOwn},
      {kCmdMonitorPaste, windowOwn},
      {kCmdRxSelectAll, [](Station& s, int) { s.SelectAll(PaneId::kRxScreen); }},
      {kCmdMonitorSelectAll, [](Station& s, int) { s.SelectAll(PaneId::kMonitorScreen); }},
  };
  // MenuCommand looks in its lists one after another: an id in two would hide one of them.
  static_assert(DistinctIds(kActions, kSoundIntervals, kRetries, kSpeedItems, kHelpPages));
  const auto* found = std::find_if(std::begin(kActions), std::end(kActions),
                                   [id](const MenuAction& a) { return a.id == id; });
  return found == std::end(kActions) ? nullptr : found;
}

// True means that the id was recognised, not that anything changed: clearing a heard log that does
// not exist still gives true.
bool Station::MenuCommand(int id) {
  for (const auto& r : kSoundIntervals) {
    if (r.id == id) {
      options_.soundingIntervalMs = r.value;  // a running sounding keeps its period
      return true;
    }
  }
  for (const auto& r : kRetries) {
    if (r.id == id) {
      options_.replyRetries = r.value;
      return true;
    }
  }
  for (const auto& r : kSpeedItems) {
    if (r.id == id) {
      // The 45 item, for example, has value 1 and so stores kSpeeds[1].factor.
      modem_.speedFactor = kSpeeds[r.value].factor;
      return true;
    }
  }
  for (const auto& help : kHelpPages) {
    if (help.id == id) {
      env_.ui.OpenDocument(paths_.*help.page);
      panes_.FocusTxBox();
      return true;
    }
  }
  const MenuAction* action = FindMenuAction(id);
  if (action == nullptr) return false;
  action->run(*this, id);
  return true;
}

// Unlike the sounding interval, a new display period is handed to the timer at once. The stored
// value is what IsChecked compares with 20 and 50.
void Station::SetDisplayPeriod(int ms) {
  options_.displayPeriodMs = ms;
  env_.scheduler.StartTimer(TimerId::kDisplay, options_.displayPeriodMs, *this);
}

void Station::SelectAll(PaneId pane) {
  // Receiving stops first, so the text holds still while the operator copies it.
  panes_.Click(kIdPause);
  // The end is the pane's length as read here, after the pause was asked for.
  panes_.SetSelection(pane, 0, panes_.PaneLength(pane));
}

void Station::InsertCommandCharacter(char c) {
  // While a picture is on the air the character is dropped, not kept for later.
  if (flags_.imageOnAir.load(std::memory_order_relaxed)) return;
  panes_.InsertAtCaret(PaneId::kTxBox, std::string(1, c));
  // The character goes in at the caret, but the caret then moves to the end: with the caret
  // between AB and CD, inserting > gives AB>CD, and what comes next goes after D.
  panes_.CaretToEnd(PaneId::kTxBox);
  panes_.ScrollCaretIntoView(PaneId::kTxBox);
}

// Renames the log and deletes nothing. The new name is exact to the minute, so a second call
// within the same minute finds its target taken and returns without a message.
void Station::ClearHeardLog() {
  const LocalTime now = env_.clock.Now();
  char name[64];
  // The zero padding keeps the fields at an even width, so names sort by time: month 3, day 7,
  // 09:05 ends in 03_07_09_05.
  std::snprintf(name, sizeof name, "Heardlog_%02d_%02d_%02d_%02d_%02d.txt", now.year, now.month,
                now.day, now.hour, now.minute);
  const auto target = workingFolder_ / name;
  std::error_code ec;
  {
    // Never in the middle of an entry being appended on the receive thread.
    std::lock_guard lock(HeardLogMutex());
    // Both tests and the rename run under one lock. The target is tested because a rename can
    // silently replace a file of that name, which would lose an earlier log.
    if (!std::filesystem::exists(paths_.heardLogPath, ec) || std::filesystem::exists(target, ec)) {
      return;
    }
    std::filesystem::rename(paths_.heardLogPath, target, ec);
    if (ec) return;
  }
  // Shown after the lock is released, so the receive thread does not wait for the log while the
  // operator reads the message.
  env_.ui.ShowMessage("Heardlog successfully renamed", "heardlog status",
                      MessageKind::kInformation);
}

// A cancelled choice or a file that will not open leaves the transmit box as it was.
void Station::FileToSend() {
  const auto chosen = env_.ui.ChooseFileToSend();
  if (!chosen) return;
  std::ifstream file(*chosen, std::ios::binary);
  if (!file) return;
  // The buffer starts at full size because read() fills existing bytes, and is then cut to what
  // arrived: a 300 byte file leaves 300 bytes, one of 50000 only its first 20000. Binary mode
  // keeps line ends as they are in the file.
  std::string text(kFileToSendLimit, '\0');
  file.read(text.data(), static_cast<std::streamsize>(kFileToSendLimit));
  text.resize(static_cast<std::size_t>(file.gcount()));
  // Only the file's name goes in, without its folder. An empty file still inserts the bracketed
  // name.
  panes_.InsertAtCaret(PaneId::kTxBox, "[" + chosen->filename().string() + "]");
  panes_.InsertAtCaret(PaneId::kTxBox, text);
}

// The pointer leads into settings_, so writing through it changes the setting itself. The limits
// are those of the setup file's short and long fields.
Station::IdentityField Station::IdentityFieldOf(int id) {
  switch (id) {
    case kCmdCallsign:
      return {&settings_.callsign, kShortField};
    case kCmdQth:
      return {&settings_.qthText, kLongField};
    case kCmdLocator:
      return {&settings_.locatorPower, kLongField};
    case kCmdSoundingMessage:
      return {&settings_.soundingMessage, kLongField};
    case kCmdEditQtcMessage:
      return {&settings_.qtcMessage, kLongField};
    default:
      // The null pointer is never followed: EditDialog returns early for other ids, and
      // SetIdentityField passes on just three of the five.
      return {nullptr, 0};
  }
}

void Station::EditDialog(int id) {
  OperatorUi::FieldDialog d;
  switch (id) {
    case kCmdCallsign:
      d = {1006, "Callsign", "Enter callsign", settings_.callsign, false, false, false};
      break;
    case kCmdQth:
      d = {1008, "QTH, location", "Enter location", settings_.qthText, true, false, false};
      break;
    case kCmdLocator:
      d = {1012,
           "Locator square and transmit power in dBm",
           "Enter locator square and radiated power in dBm, in the form eg. RF91ah30 ",
           settings_.locatorPower,
           true,
           false,
           false};
      break;
    case kCmdSoundingMessage:
      // The one dialog that also carries a switch, which starts out showing the present state of
      // propOn_.
      d = {1010,   "Sounding message", "Enter message", settings_.soundingMessage, true, true,
           propOn_};
      break;
    case kCmdEditQtcMessage:
      d = {1007, "QTC message", "Enter message", settings_.qtcMessage, true, false, false};
      break;
    default:
      return;
  }
  // The callback sets propOn_ directly, apart from the text result, so a change made through it
  // stays even when no text comes back.
  const auto result = env_.ui.EditField(d, [this](bool on) { propOn_ = on; });
  if (result) {
    StoreIdentityField(id, *result);
    panes_.FocusTxBox();
  }
  if (id == kCmdCallsign) {
    // Title and listings follow the call sign after OK and Cancel alike.
    UpdateTitle();
    RebuildListings();
  }
}

void Station::StoreIdentityField(int id, std::string_view text) {
  // The cut comes before the line breaks are removed, so breaks count towards the limit: a 90 byte
  // call sign that starts with CR LF is cut to 79 bytes and stored as 77.
  const IdentityField f = IdentityFieldOf(id);
  *f.value = WithoutLineBreaks(std::string(text.substr(0, f.limit)));
  // Built from the stored text, after the cut and clean, so the check digits always match the
  // locator in front of them. UpdateIdentity follows once both are in place.
  if (id == kCmdLocator) propText_ = settings_.locatorPower + Crc8Hex(settings_.locatorPower);
  UpdateIdentity();
}

bool Station::SetIdentityField(int id, std::string_view text) {
  // The location and the sounding message are refused here, before anything is changed; they can
  // be set only through their dialogs.
  if (id != kCmdCallsign && id != kCmdLocator && id != kCmdEditQtcMessage) return false;
  StoreIdentityField(id, text);
  // The title and the listings depend on the call sign, so they are renewed after it is stored and
  // are left alone for the other two fields.
  if (id == kCmdCallsign) {
    UpdateTitle();
    RebuildListings();
  }
  return true;
}

}  // namespace dalmire
