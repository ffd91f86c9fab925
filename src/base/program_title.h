// The program's name and version as the operator and the stations that ask see them.
#pragma once

#include <algorithm>
#include <array>
#include <iterator>

namespace dalmire {

// The about box's first line and caption.
inline constexpr char kProgramTitle[] = "DALMIRE v0.42";

// The window title and the answer to a version query: after a blank, like every reply.
inline constexpr std::array<char, sizeof kProgramTitle + 1> kBlankProgramTitle = [] {
  std::array<char, sizeof kProgramTitle + 1> text{' '};
  std::copy(std::begin(kProgramTitle), std::end(kProgramTitle), text.begin() + 1);
  return text;
}();

}  // namespace dalmire
