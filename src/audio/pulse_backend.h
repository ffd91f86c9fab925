// The station's streams on a PulseAudio server (PipeWire serves the same interface through
// pipewire-pulse). Each role is one half-duplex stream at the device's own rate, on a
// connection and a thread of its own: the receive role records, the transmit role plays.
// Conversion to and from the station's 12000 samples per second happens here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_engine.h"

namespace dalmire {

// A sink or source as the server lists it.
struct PulseDevice {
  std::string name;         // the server's stable name ("alsa_input.usb-...")
  std::string description;  // what the operator reads ("USB Audio CODEC Analog Stereo")
  bool input = false;       // a source (monitors included), else a sink
  bool isDefault = false;
  int rate = 0;
  int channels = 0;
};

// Every sink and source of the server that PULSE_SERVER (or the user's session) names, or
// nothing with the reason in `error` when no server answers within a second.
std::optional<std::vector<PulseDevice>> ListPulseDevices(std::string* error);

// Codes of this backend: 0 success, the server's own error numbers, and these.
inline constexpr int kPulseTimeout = 1001;
inline constexpr int kPulseNoDevice = 1002;

class PulseBackend final : public AudioBackend {
 public:
  // Stream names are the server's device names; empty means the server's default.
  explicit PulseBackend(AudioClient& client);
  ~PulseBackend() override;
  PulseBackend(const PulseBackend&) = delete;
  PulseBackend& operator=(const PulseBackend&) = delete;

  // Which devices the next Open uses (the joined device list maps indices to names).
  void SetDevices(std::string source, std::string sink);

  int Initialize() override;
  void Terminate() override;
  int Open(StreamRole role, int inputDevice, int outputDevice) override;
  int Start(StreamRole role) override;
  void Stop(StreamRole role) override;
  void Abort(StreamRole role) override;
  void Close(StreamRole role) override;
  bool Active(StreamRole role) override;
  std::string ErrorText(int code) override;
  void Sleep(int ms) override;
  AudioGlitches Glitches() const override;

  // The device rate a role runs at once opened (0 before).
  int DeviceRate(StreamRole role) const;

 private:
  struct Role;
  Role& Of(StreamRole role) { return role == StreamRole::kReceive ? *rx_ : *tx_; }
  const Role& Of(StreamRole role) const { return role == StreamRole::kReceive ? *rx_ : *tx_; }

  AudioClient& client_;
  std::unique_ptr<Role> rx_;
  std::unique_ptr<Role> tx_;
  std::string source_;
  std::string sink_;
  std::string lastError_;
};

}  // namespace dalmire
