// The station keeps text in Windows-1252; terminals and files outside speak UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace dalmire {

// A byte that the varicode sends as it sends every byte it does not know (a space
// symbol): stands in for characters Windows-1252 cannot hold.
inline constexpr char kUnmappable = '\x1A';

std::string Utf8ToCp1252(std::string_view utf8);
std::string Cp1252ToUtf8(std::string_view cp1252);

}  // namespace dalmire
