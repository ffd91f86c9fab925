/*
 * Translates pane text between Windows-1252 bytes and UTF-16. PaneToQt uses kHighControls by index
 * for bytes 0x80 to 0x9F, and QtToPane searches the same table backwards through ToByte.
 */
#include "app/cp1252_text.h"

#include <array>

#include "modem/cp1252.h"

namespace dalmire {

namespace {

// 0x80..0x9F; the five bytes Windows-1252 leaves undefined keep their own code point.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

constexpr char16_t kZeroWidthSpace = 0x200B;

// The table index gives the byte back: 0x2122 stands at index 25 and returns 0x99. A character
// outside the basic plane arrives as two surrogates and so becomes two kUnmappable bytes.
char ToByte(char16_t unit) {
  if (unit == kZeroWidthSpace) return '\r';
  if (unit == 0x2029 || unit == 0x2028) return '\n';
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return static_cast<char>(unit);
  for (std::size_t i = 0; i < kHighControls.size(); ++i) {
    if (kHighControls[i] == unit) return static_cast<char>(0x80 + i);
  }
  return kUnmappable;
}

}  // namespace

QString PaneToQt(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char c : bytes) {
    // char may be signed; without the cast, bytes from 0x80 up would turn negative and miss the
    // table range.
    const auto b = static_cast<unsigned char>(c);
    char16_t unit = b;
    if (b == '\r') {
      unit = kZeroWidthSpace;
    } else if (b >= 0x80 && b < 0xA0) {
      unit = kHighControls[b - 0x80];
    }
    out.append(QChar(unit));
  }
  return out;
}

std::string QtToPane(QStringView text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) out.push_back(ToByte(c.unicode()));
  return out;
}

}  // namespace dalmire
