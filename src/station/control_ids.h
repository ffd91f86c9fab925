// Identifiers of the station window's controls and menu commands, as requests name them.
#pragma once

namespace dalmire {

// Controls and commands share one range of numbers: 310 and 311, between kIdTx and kIdPause, are
// commands. A new identifier must differ from all of them, and must lie in 1 to 65535 for a
// scenario's click action to name it.
inline constexpr int kIdRx = 308;
inline constexpr int kIdTx = 309;
inline constexpr int kIdPause = 313;
inline constexpr int kIdQtc = 314;
inline constexpr int kIdActive = 315;
inline constexpr int kIdSave = 316;
inline constexpr int kIdSound = 317;
inline constexpr int kIdMsgRx = 318;
inline constexpr int kIdQth = 319;

// These three and kCmdSendFilePic are the numbers that OperatorUi::OpenPictureWindow takes.
inline constexpr int kCmdReceivePic = 311;
inline constexpr int kCmdSendWebcamPic = 3200;
inline constexpr int kCmdRemoteImageSend = 3214;

// Menu bar.
inline constexpr int kMenuBar = 501;
inline constexpr int kCmdOpenHeardLog = 201;
inline constexpr int kCmdClearHeardLog = 202;
inline constexpr int kCmdFileToSend = 203;
inline constexpr int kCmdLaunchPlotter = 222;
inline constexpr int kCmdRefreshDirectories = 223;
inline constexpr int kCmdCallsign = 4050;
inline constexpr int kCmdQth = 4052;
inline constexpr int kCmdLocator = 4053;
inline constexpr int kCmdSoundingMessage = 221;
inline constexpr int kCmdSoundingMessageOn = 220;
inline constexpr int kCmdTimestampTelemetry = 228;
inline constexpr int kCmdSound1Minute = 325;
inline constexpr int kCmdSound10Minutes = 326;
inline constexpr int kCmdSound30Minutes = 327;
// The numbers only identify the entries and do not hold the setting: 480, 481 and 482 stand for
// 10, 20 and 100.
inline constexpr int kCmdRetries10 = 480;
inline constexpr int kCmdRetries20 = 481;
inline constexpr int kCmdRetries100 = 482;
// The group ends at 411, and 412 is already kCmdWaterfallFast, so a range test must not run past
// kCmdAgcSlow.
inline constexpr int kCmdAgcOff = 409;
inline constexpr int kCmdAgcFast = 410;
inline constexpr int kCmdAgcSlow = 411;
inline constexpr int kCmdAveragingFast = 4100;
inline constexpr int kCmdAveragingSlow = 4101;
inline constexpr int kCmdDeepReceiver = 4130;
inline constexpr int kCmdHits3 = 440;
inline constexpr int kCmdHits6 = 441;
inline constexpr int kCmdCentre1150 = 471;
inline constexpr int kCmdCentre1500 = 472;
inline constexpr int kCmdMarkerOn = 418;
inline constexpr int kCmdMarkerOff = 419;
inline constexpr int kCmdWaterfallFast = 412;
inline constexpr int kCmdWaterfallSlow = 413;
inline constexpr int kCmdWaterfallBlue = 451;
inline constexpr int kCmdWaterfallGreen = 452;
inline constexpr int kCmdTextColourOn = 453;
inline constexpr int kCmdTextColourOff = 454;
inline constexpr int kCmdTimestampOn = 460;
inline constexpr int kCmdTimestampOff = 461;
inline constexpr int kCmdAudioDevices = 212;
inline constexpr int kCmdSelectSoundcard = 4010;
inline constexpr int kCmdPttCat = 4003;
// The numbers rise as the speed falls, from 445 for 6 to 448 for 2. The speed option of a
// scenario's station line stores one of these four.
inline constexpr int kCmdSpeed6 = 445;
inline constexpr int kCmdSpeed45 = 446;
inline constexpr int kCmdSpeed3 = 447;
inline constexpr int kCmdSpeed2 = 448;
inline constexpr int kCmdSendFilePic = 310;  // also the picture windows' Send button
inline constexpr int kCmdHelpIntro = 215;
inline constexpr int kCmdHelpTour = 226;
inline constexpr int kCmdHelpImages = 217;
inline constexpr int kCmdHelpTelemetry = 227;
inline constexpr int kCmdHelpSyntax = 224;
inline constexpr int kCmdHelpRules = 225;
inline constexpr int kCmdAbout = 219;

// A right click on the QTC control opens its message dialog (no menu item).
inline constexpr int kCmdEditQtcMessage = 1007;

// Pop-up "RX screen edit" and "Monitor screen edit".
inline constexpr int kCmdRxCopy = 328;
// Copy, paste and select all come in the same order in both pop-ups, the monitor's numbers being
// three higher.
inline constexpr int kCmdRxPaste = 329;
inline constexpr int kCmdRxSelectAll = 330;
inline constexpr int kCmdMonitorCopy = 331;
inline constexpr int kCmdMonitorPaste = 332;
inline constexpr int kCmdMonitorSelectAll = 333;

// Pop-up "Commands": each inserts one command character.
struct CommandItem {
  // Zero marks a separator, whose text and picture are null, so test it before using either
  // string.
  int id;
  // A menu label, in which && shows as a single ampersand; the character to insert comes from the
  // last field.
  const char* text;
  const char* picture;
  char character;
};
// The rows stand in menu order, not in order of number, so find an entry by its id. Taking 4500
// from 4513 gives 13, but that entry is at index 5, and index 13 holds 4511.
inline constexpr CommandItem kCommandItems[] = {
    {4500, "Query SNR ( ? )", "QUERY", '?'},
    {4501, "Query heard list ( $ )", "HEARD", '$'},
    {4502, "Query location ( @ )", "@", '@'},
    {4503, "Query station message ( && ) ", "STATION_MESSAGE", '&'},
    {4504, "Query software version ( ^ )", "SOFTWARE_VERSION", '^'},
    {4513, "Query squelch setting ( _ )", "SQUELCH", '_'},
    {4505, "Reduce speed ( < )", "SLOW_DOWN", '<'},
    {4506, "Increase speed ( > )", "SPEED_UP", '>'},
    {4514, "Activate DALMIRE ( * )", "ACTIVE", '*'},
    {0, nullptr, nullptr, 0},  // separator
    {4507, "Send file ( # )", "PUT_FILE", '#'},
    {4508, "Request file ( + )", "GET_FILE", '+'},
    {4509, "Send alert ( | )", "SEND_ALERT", '|'},
    {4511, "Relay message ( ! )", "RELAY", '!'},
    {4512, "Delayed relay message ( ~ )", "RELAY_LATER", '~'},
    {0, nullptr, nullptr, 0},  // separator
    {4510, "Send image ( % )", "SEND_IMAGE", '%'},
};

}  // namespace dalmire
