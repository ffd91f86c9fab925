// Operations of the station itself that other threads queue to the GUI thread, each with
// its own typed values. A text that goes with one (a call sign, a file) travels in the
// request's text.
#pragma once

#include <variant>

namespace dalmire::ops {

struct ArmSendWhenClear {
  int periodMs;
};
struct StopSendWhenClear {};
struct TxCaretToEnd {};
struct SelcalOn {};
struct MessageWaiting {};  // text: the file behind the MSG_RX lamp
struct OfferHeard {};      // text: the call sign
struct Tone {
  int hz;
  int ms;
};
struct AlertAck {  // text: the call sign to acknowledge
  int delayMs;
};
struct PictureLine {
  int row;  // rows sent of the picture on the air
};
struct PictureDone {};
struct FrameEnded {  // text: the sender's call, a line feed, the frame's text
  int snrFigure;
};

}  // namespace dalmire::ops

namespace dalmire {

using StationOp = std::variant<ops::ArmSendWhenClear, ops::StopSendWhenClear, ops::TxCaretToEnd,
                               ops::SelcalOn, ops::MessageWaiting, ops::OfferHeard, ops::Tone,
                               ops::AlertAck, ops::PictureLine, ops::PictureDone, ops::FrameEnded>;

}  // namespace dalmire
