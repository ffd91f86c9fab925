/*
 * Prints a table of options as aligned help text and finds an entry in such a table by its exact
 * name.
 */
#include "base/option_table.h"

namespace dalmire {

namespace {
constexpr std::size_t kHelpColumn = 25;
}  // namespace

std::string OptionLines(std::span<const OptionSpec> options) {
  std::string out;
  for (const OptionSpec& o : options) {
    std::string head = "  " + std::string(o.name);
    if (!o.value.empty()) head += " " + std::string(o.value);
    out += head;
    // A long name and value get a line of their own.
    if (head.size() + 1 > kHelpColumn) {
      out += '\n';
      out += std::string(kHelpColumn, ' ');
    } else {
      // "  --speed 6|4.5|3|2" has 19 characters and gets 6 blanks. A head of 24 still fits with
      // one blank; 25 wraps.
      out += std::string(kHelpColumn - head.size(), ' ');
    }
    std::string_view help = o.help;
    // Each further line of help is indented to the same column.
    for (std::size_t nl; (nl = help.find('\n')) != std::string_view::npos;) {
      out += help.substr(0, nl);
      out += '\n';
      out += std::string(kHelpColumn, ' ');
      help.remove_prefix(nl + 1);
    }
    out += help;
    out += '\n';
  }
  return out;
}

const OptionSpec* FindOption(std::span<const OptionSpec> options, std::string_view name) {
  for (const OptionSpec& o : options) {
    // The pointer leads into the caller's table and lasts only as long as that does.
    if (o.name == name) return &o;
  }
  return nullptr;
}

}  // namespace dalmire
