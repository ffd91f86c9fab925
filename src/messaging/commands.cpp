/*
 * Answers a finished directed frame: shows its text, queues a reply or relay in the transmit text,
 * or raises an alert. Nothing is kept between calls; each handler finds its part of the frame by
 * offset from addressPos and ownCallLength, with the command character right after the address.
 * Whatever goes on the air is inserted through the host first and armed with a delay last.
 * AnswerCommand takes its wording from QueryReply, which for a speed command also changes the
 * speed.
 */
#include "messaging/commands.h"

#include <cmath>
#include <cstdio>

#include "base/local_time.h"
#include "modem/modem_settings.h"

namespace dalmire {

std::string_view FrameView::TextFrom(std::size_t p) const {
  // A start past the buffer gives an empty view, and a text without a NUL ends at capacity. The
  // view borrows the frame's buffer, so use it before the buffer is cleared.
  if (buffer == nullptr || p >= capacity) return {};
  std::size_t end = p;
  while (end < capacity && buffer[end] != '\0') ++end;
  return {buffer + p, end - p};
}

int ReplyDelay(const FrameView& frame) {
  // With one-byte checksums the result lies between 500 and 5600.
  return 500 + 10 * (frame.senderChecksum + frame.bodyChecksum);
}

int SquelchSetting(int squelchLevel) {
  // Level 300 gives 115 / 2.7 - 5 = 37.59, reported as 37; level 410 gives -3.15, reported as -3,
  // because the fraction is cut towards zero.
  const double setting = (415 - squelchLevel) / 2.7 - 5.0;
  return static_cast<int>(std::trunc(static_cast<float>(setting)));
}

void ShowFrom(ReplyHost& host, const FrameView& frame, std::size_t p) {
  std::string text = "\n";
  text += frame.senderCall;
  text += ':';
  text += frame.TextFrom(p);
  host.AppendDirected(text);
}

std::string QueryReply(CommandHost& host, const FrameView& frame, char command,
                       const IdentityTexts& identity, int squelchLevel) {
  switch (command) {
    case '?':
      return " snr=" + std::to_string(frame.snrFigure) + "dB";
    case '$': {
      std::string reply = " Heard \n";
      // Entry 0 is left out, so a list of one entry or none sends just the heading.
      for (std::size_t i = 1; i < host.HeardCount(); ++i) reply += host.HeardEntry(i) + "\n";
      return reply;
    }
    case '@':
      return " " + identity.qthText;  // sent whole, however long
    case '&':
      return " " + identity.qtcMessage;
    case '^':
      return kVersionText;
    case '_':
      return " squelch=" + std::to_string(SquelchSetting(squelchLevel)) + " dB";
    case '<':
    case '>': {
      const int now = host.SpeedStep();
      // Slower is a higher index; the ends of the range change nothing.
      const int next = command == '<' ? std::min(now + 1, 3) : std::max(now - 1, 0);
      // At an end of the range the host is not called, yet the reply still names the speed in
      // force.
      if (next != now) host.SetSpeedStep(next);
      return std::string(" ") + kSpeeds[next].label;
    }
    default:
      return {};
  }
}

void AnswerCommand(CommandHost& host, const FrameView& frame, char command,
                   const IdentityTexts& identity, int squelchLevel) {
  host.StopSendWhenClear();
  host.FocusTx();
  // A speed command takes effect here, before the reply is inserted, so the label sent is that of
  // the new step.
  const std::string reply = QueryReply(host, frame, command, identity, squelchLevel);
  host.InsertTx(frame.senderCall);
  host.InsertTx(reply);
  host.ArmSendWhenClear(ReplyDelay(frame));
  // The + 1 steps over the command character.
  ShowFrom(host, frame, frame.addressPos + frame.ownCallLength + 1);
}

void ActivateOnRequest(CommandHost& host, const FrameView& frame) {
  host.SwitchSelcalOn();
  host.StopSendWhenClear();
  host.FocusTx();
  host.InsertTx(frame.senderCall);
  host.InsertTx(" ");
  host.InsertTx("Active");
  host.ArmSendWhenClear(ReplyDelay(frame));
  ShowFrom(host, frame, frame.addressPos + frame.ownCallLength + 1);
}

bool AddressedToAll(const FrameView& frame) {
  return frame.TextFrom(frame.addressPos).starts_with("allcall");
}

bool HasPictureTag(const FrameView& frame) {
  if (frame.At(frame.addressPos + frame.ownCallLength) == '%') return true;
  // Seven places on is where "allcall%" puts its tag; after a call sign of another length
  // the same place is part of that frame's own text (a requested picture's "%").
  return AddressedToAll(frame) && frame.At(frame.addressPos + 7) == '%';
}

void PictureTag(CommandHost& host, const FrameView& frame) {
  if (!HasPictureTag(frame)) return;
  const std::size_t p = frame.addressPos + frame.ownCallLength;
  // The letter stands two places after the tag: with the address at 1 and a five-character call,
  // "%" is at 6 and the letter at 8.
  const char first = frame.At(p + 2);
  // After "allcall" the tag is at 7 and the letter at 9. For other frames this repeats first, so
  // the double test below changes nothing.
  const char second = AddressedToAll(frame) ? frame.At(frame.addressPos + 9) : first;
  struct Announce {
    char letter;
    ImageMode mode;
  };
  static constexpr Announce kAnnounce[] = {{'S', ImageMode::kLoRes},
                                           {'L', ImageMode::kHiRes},
                                           {'F', ImageMode::kFax},
                                           {'V', ImageMode::kHD}};
  for (const auto& a : kAnnounce) {
    if (first == a.letter || second == a.letter) {
      host.AnnouncePicture(a.mode);
      return;
    }
  }
  if (host.WebcamSendAllowed()) {
    static constexpr Announce kWebcam[] = {{'w', ImageMode::kLoRes},
                                           {'W', ImageMode::kHiRes},
                                           {'f', ImageMode::kFax},
                                           {'v', ImageMode::kHD}};
    for (const auto& w : kWebcam) {
      if (first == w.letter) {
        host.RequestWebcam(w.mode);
        host.InsertTx(frame.senderCall);
        host.TxCaretToEnd();
        host.InsertTx("%");
        host.ArmSendWhenClear(ReplyDelay(frame));
        return;
      }
    }
    // An unknown letter gets no reply here, whereas with webcam sending not allowed it gets the
    // refusal below.
    return;
  }
  host.InsertTx(frame.senderCall);
  host.TxCaretToEnd();
  host.InsertTx(" Webcam not available");
  // ReplyDelay would be equal at all stations hearing the frame; a random wait spreads their
  // refusals.
  host.ArmSendWhenClear(host.RandomDelay());
}

void Relay(ReplyHost& host, const FrameView& frame, bool delayed) {
  host.StopSendWhenClear();
  host.FocusTx();
  host.InsertTx(frame.TextFrom(frame.addressPos + frame.ownCallLength + 1));
  const int sum = frame.senderChecksum + frame.bodyChecksum;
  // The delayed wait runs from 12000 to 17100, beyond the longest plain wait of 5600.
  host.ArmSendWhenClear(delayed ? 12000 + 10 * sum : ReplyDelay(frame));
}

std::string AlertWindowText(const LocalTime& now, std::string_view call, std::string_view text) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "At  %02d/%02d/%02d, %02d:%02d, ", now.day, now.month,
                now.year, now.hour, now.minute);
  std::string out = stamp;
  out += call;
  out += " sent:";
  out += text;
  return out;
}

void Alert(CommandHost& host, const FrameView& frame, const LocalTime& now) {
  const std::size_t p = frame.addressPos + frame.ownCallLength + 1;
  ShowFrom(host, frame, p);
  std::string_view text = frame.TextFrom(p);
  // Only the window's copy is cut; ShowFrom has already shown the whole text.
  if (text.size() > kAlertTextLimit) text = text.substr(0, kAlertTextLimit);
  host.Tone(800, 1500);
  host.OpenAlert(frame.senderCall, AlertWindowText(now, frame.senderCall, text));
}

}  // namespace dalmire
