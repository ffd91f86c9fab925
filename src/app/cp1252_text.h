// Pane text is Windows-1252 bytes; Qt widgets hold UTF-16. The conversion keeps one
// UTF-16 unit per byte in both directions, so a byte offset in a pane model is the same
// number as a position in its widget.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace dalmire {

// A carriage return becomes a zero-width space: a text document would otherwise fold
// "\r\n" into one position.
QString PaneToQt(std::string_view bytes);
// Paragraph and line separators become '\n'; units Windows-1252 cannot hold become the
// byte the varicode sends as a space symbol.
std::string QtToPane(QStringView text);

}  // namespace dalmire
