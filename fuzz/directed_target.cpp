/*
 * Plays a fuzz input into one running station: a nonzero byte is heard as a character, and a 0
 * byte makes the next one choose an operation. Each run settles the station, rebuilds its folder,
 * plays the input, lets pending work finish and then checks the folder and its surroundings. The
 * sandbox and the station are static and carry over between inputs, so that order of steps has to
 * stay.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"
#include "messaging/crc8.h"
#include "sandbox.h"
#include "station/control_ids.h"

namespace dalmire::fuzz {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

namespace {

// Leaves the frame open: the input itself must bring the body and the trailer, the latter for
// instance through operation 12.
std::string Header(std::string_view call) {
  std::string header = " \n";
  header += call;
  header += ':';
  header += Crc8Hex(call);
  return header;
}

// Carries out the operation `op`; returns how many further input bytes it used.
std::size_t Operate(StationRig& rig, std::uint8_t op, const std::uint8_t* rest, std::size_t left) {
  Station& station = rig.Get();
  switch (op % 16) {
    case 0:
      rig.SquelchOpen();
      return 0;
    case 1:
      rig.SquelchClosed();
      return 0;
    case 2:
      rig.SquelchEqual();
      return 0;
    case 3:
      station.Command(kIdSave);
      return 0;
    case 4:
      station.Command(kIdActive);
      return 0;
    case 5:
      rig.Run(1000);
      return 0;
    case 6:
      station.Panes().SetTxText("");
      return 0;
    case 7:
      station.Images().webcamSendAllowed = !station.Images().webcamSendAllowed;
      return 0;
    case 8:
      rig.Hear(Header("Q2BBB"));
      return 0;
    case 9:
      rig.Hear(Header("Q3CCC"));
      return 0;
    case 10: {
      if (left == 0) return 0;
      // The count byte itself is not available to the call, hence left - 1. With left 5 and a
      // count byte of 47, 47 % 20 is 7, cut to 4, and 5 bytes are used.
      const std::size_t n = std::min<std::size_t>(rest[0] % 20, left - 1);
      rig.Hear(Header(std::string_view(reinterpret_cast<const char*>(rest + 1), n)));
      return n + 1;
    }
    case 11:
      rig.Hear(kOwnCall);
      return 0;
    case 12:
      rig.Hear("  \b  ");
      return 0;
    case 13:
      rig.CloseAlerts();
      return 0;
    case 14:
      rig.Run(20000);
      return 0;
    default:
      station.Command(kCmdTimestampTelemetry);
      return 0;
  }
}

}  // namespace

int DirectedFrames(const std::uint8_t* data, std::size_t size) {
  // One station for the whole run, settled between inputs: starting a station costs far
  // more than most inputs.
  static Sandbox sandbox("fuzz-directed");
  static StationRig rig(sandbox.StationDir());
  Require(rig.Started(), "the station starts");
  // Settling comes before the reset because it flushes queued tone records, which would otherwise
  // be written into the fresh folder.
  rig.Settle();
  sandbox.Reset();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 0) {
      rig.Hear(data[i]);
    } else if (i + 1 < size) {
      // Steps onto the operation byte, then over whatever Operate used; the loop's own ++i moves
      // past the last of these. A 0 as the final byte has no operation and is ignored.
      ++i;
      i += Operate(rig, data[i], data + i + 1, size - i - 1);
    }
  }
  // Queued writes must be on disk before the folder is checked, or a stray file could be missed or
  // blamed on the next input.
  rig.Quiesce();
  RequireFolderKept(sandbox, rig);
  return 0;
}

void RequireFolderKept(const Sandbox& sandbox, StationRig& rig) {
  Require(sandbox.StrayNames(rig.Get().Paths()).empty(),
          "no file appears in the station folder outside the shared folder");
  Require(sandbox.LinksIntact(), "the planted links stay as they were");
  Require(sandbox.OutsideUnchanged(), "nothing outside the station folder changes");
}

}  // namespace dalmire::fuzz
