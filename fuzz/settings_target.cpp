/*
 * Feeds arbitrary bytes to the setup file loader and checks what it makes of them. The bytes are
 * written to a file and loaded, and each text must be within its limit and free of line breaks. A
 * save and reload must then give the same values, apart from the last byte of a full-length text
 * and the window size, and a second round must change nothing. The runs of one process share a
 * folder, and each overwrites the file in it.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "harness.h"
#include "station/settings_file.h"

namespace dalmire::fuzz {
namespace {

namespace fs = std::filesystem;

bool FieldFits(const std::string& text, std::size_t limit) {
  return text.size() <= limit && text.find_first_of("\r\n") == std::string::npos;
}

// What a save keeps of a loaded value: a text at its full limit loses its last byte, so that
// its line break always fits the next bounded read.
std::string Saved(std::string text, std::size_t limit) {
  // A text of 79 bytes under a limit of 79 is expected back with 78, and one of 78 comes back
  // whole.
  if (text.size() >= limit) text.resize(limit - 1);
  return text;
}

struct Folder {
  Folder()
      : path(fs::temp_directory_path() / ("dalmire-fuzz-setup-" + std::to_string(::getpid()))) {
    fs::create_directories(path);
  }
  ~Folder() {
    // The error code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

}  // namespace

int SetupFile(const std::uint8_t* data, std::size_t size) {
  static const Folder folder;
  const fs::path path = folder.path / "DALMIREv042_setup.txt";
  {
    // The inner scope closes the stream, so the bytes are in the file before it is loaded.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  StationSettings loaded;
  Require(LoadSettings(path, loaded), "an existing file loads");
  for (const std::string* s :
       {&loaded.comPort, &loaded.parity, &loaded.callsign, &loaded.catTxText, &loaded.catRxText}) {
    Require(FieldFits(*s, kShortField), "a short text holds at most 79 bytes and no line break");
  }
  for (const std::string* s :
       {&loaded.qtcMessage, &loaded.qthText, &loaded.locatorPower, &loaded.soundingMessage}) {
    Require(FieldFits(*s, kLongField), "a long text holds at most 255 bytes and no line break");
  }

  // The window keeps its place; its size stays clear of the int range.
  const int width = loaded.windowX <= std::numeric_limits<int>::max() - 100 ? 100 : 0;
  // A windowY 49 below the largest int gets height 0, since adding 50 would overflow.
  const int height = loaded.windowY <= std::numeric_limits<int>::max() - 50 ? 50 : 0;
  const WindowRect frame{loaded.windowX, loaded.windowY, loaded.windowX + width,
                         loaded.windowY + height};
  Require(SaveSettings(path, loaded, frame), "the settings save");
  StationSettings reloaded;
  Require(LoadSettings(path, reloaded), "the saved file loads");

  StationSettings expected = loaded;
  for (std::string* s : {&expected.comPort, &expected.parity, &expected.callsign,
                         &expected.catTxText, &expected.catRxText}) {
    *s = Saved(*s, kShortField);
  }
  for (std::string* s : {&expected.qtcMessage, &expected.qthText, &expected.locatorPower,
                         &expected.soundingMessage}) {
    *s = Saved(*s, kLongField);
  }
  // The saved size comes from the frame's edges, not from the loaded width and height.
  expected.windowWidth = width;
  expected.windowHeight = height;
  Require(reloaded == expected, "a save and reload keeps every value");

  // Past the first save the file is a fixed point.
  Require(SaveSettings(path, reloaded, frame), "the settings save again");
  StationSettings again;
  Require(LoadSettings(path, again) && again == reloaded, "a second save changes nothing");
  return 0;
}

}  // namespace dalmire::fuzz
