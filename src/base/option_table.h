// A program's command-line options as one table: the parser looks names up in it, --help
// prints it, and a test holds the manual pages to it, so the three cannot drift apart.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace dalmire {

struct OptionSpec {
  std::string_view name;   // "--speed", "-o"
  std::string_view value;  // what follows it ("6|4.5|3|2"); empty for a switch
  std::string_view help;   // one or more lines, without the final line feed
};

// One option a line ("  --speed 6|4.5|3|2      modem speed..."), the help from column 25;
// the first token of each such line is the option's name.
std::string OptionLines(std::span<const OptionSpec> options);

// The entry of `name`, or nullptr.
const OptionSpec* FindOption(std::span<const OptionSpec> options, std::string_view name);

}  // namespace dalmire
