// The program's name and version as the operator and the stations that ask see them.
#pragma once

namespace dalmire {

// The window title and the answer to a version query: after a blank, like every reply.
inline constexpr char kBlankProgramTitle[] = " DALMIRE v0.42";
// The about box's first line and caption.
inline constexpr const char* kProgramTitle = kBlankProgramTitle + 1;

}  // namespace dalmire
