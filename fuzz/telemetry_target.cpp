#include <filesystem>
#include <fstream>
#include <string>

#include "harness.h"
#include "messaging/crc8.h"
#include "sandbox.h"

namespace dalmire::fuzz {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kTelemetryLimit = 20000;
constexpr int kFramesPerCall = 90;

// What the transmitter echoes of what it sent: all but carriage returns and backspaces.
std::string Echo(std::string_view sent) {
  std::string echo;
  for (const char c : sent) {
    if (c != '\r' && c != '\b') echo += c;
  }
  return echo;
}

}  // namespace

int TelemetryDrop(const std::uint8_t* data, std::size_t size) {
  // One station for the whole run, settled between inputs.
  static Sandbox sandbox("fuzz-telemetry");
  const fs::path drop = sandbox.SharedDir() / "Data.txt";
  {
    std::ofstream out(drop, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::string text(reinterpret_cast<const char*>(data), std::min(size, kTelemetryLimit));

  static StationRig rig(sandbox.StationDir());
  Require(rig.Started(), "the station starts");
  rig.Settle();
  Station& station = rig.Get();
  // Up to the next telemetry tick, and hardly further: busy ticks of the reply timer would
  // count towards a give-up.
  for (int ms = 0; ms < 5000 && fs::exists(drop); ms += 100) rig.Run(100);
  Require(station.Panes().Tx().Text() == text, "the first 20000 bytes go into the transmit box");
  Require(!fs::exists(drop), "the drop file is deleted");
  Require(rig.scheduler.TimerRunning(TimerId::kSendWhenClear), "the send is armed");
  const int delay = rig.scheduler.Period(TimerId::kSendWhenClear);
  Require(delay >= 500 && delay <= 3499, "the delay lies in 500 to 3499 ms");

  rig.SquelchClosed();
  rig.Run(delay);
  Require(station.State() == LinkState::kTransmitting && rig.radio.keyed,
          "a clear channel starts the transmission");
  const std::string framed =
      " \n" + std::string(kOwnCall) + ":" + Crc8Hex(kOwnCall) + text + std::string("  \b  ");
  Require(station.Panes().Tx().Text() == framed, "the text goes out framed");

  // Two seconds of transmission: what has left the box is exactly what was echoed.
  std::vector<float> out(2 * kFramesPerCall);
  for (int i = 0; i < 24000 / kFramesPerCall; ++i) {
    station.TransmitCallback(out.data(), kFramesPerCall);
    station.DrainRequests();
  }
  const std::string left = station.Panes().Tx().Text();
  Require(left.size() < framed.size() && framed.ends_with(left), "the box is sent from its start");
  const std::string_view sent = std::string_view(framed).substr(0, framed.size() - left.size());
  Require(station.Panes().ReceiveScreen().Text() == Echo(sent),
          "what was sent is echoed, in order");
  return 0;
}

}  // namespace dalmire::fuzz
