// Automatic answers to directed commands, relays and alerts. Each runs once per finished
// frame, from the values the frame receiver left.
#pragma once

#include <string>
#include <string_view>

#include "base/program_title.h"
#include "messaging/identity.h"
#include "messaging/service_host.h"

namespace dalmire {

inline constexpr const char* kVersionText = kBlankProgramTitle;
inline constexpr std::size_t kAlertTextLimit = 1023;

// 500 + 10 x (sender checksum + body checksum): the same at every station hearing the frame.
int ReplyDelay(const FrameView& frame);

// The squelch setting as the "_" reply reports it.
int SquelchSetting(int squelchLevel);

// The reply text (after the requester's call) of a query or speed command, or empty for a
// character that is not one. "<" and ">" change the speed through the host first.
std::string QueryReply(CommandHost& host, const FrameView& frame, char command,
                       const IdentityTexts& identity, int squelchLevel);

// "?", "$", "@", "&", "^", "_", "<", ">".
void AnswerCommand(CommandHost& host, const FrameView& frame, char command,
                   const IdentityTexts& identity, int squelchLevel);
// "*": in either mode, whatever the transmit box holds.
void ActivateOnRequest(CommandHost& host, const FrameView& frame);
// The last address occurrence is "allcall".
bool AddressedToAll(const FrameView& frame);
// "%" right after the address: after the own call for a frame to this station, after
// "allcall" for one to everybody.
bool HasPictureTag(const FrameView& frame);
// "%": picture announcement or webcam request.
void PictureTag(CommandHost& host, const FrameView& frame);
// "!" (now) and "~" (after the delayed-relay pause).
void Relay(ReplyHost& host, const FrameView& frame, bool delayed);
// "|": shows, sounds and opens a window; acknowledged when the window closes.
void Alert(CommandHost& host, const FrameView& frame, const LocalTime& now);
// The alert window's text.
std::string AlertWindowText(const LocalTime& now, std::string_view call, std::string_view text);

// Shows the frame text from position p as a directed message.
void ShowFrom(ReplyHost& host, const FrameView& frame, std::size_t p);

}  // namespace dalmire
