// The audio library under the engine: PortAudio, one full-duplex callback stream per role,
// at a rate the devices serve natively; the station's 12000 per second are converted here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "audio/sound_devices.h"

namespace dalmire {

class PortAudioBackend final : public AudioBackend {
 public:
  explicit PortAudioBackend(AudioClient& client);
  ~PortAudioBackend() override;
  PortAudioBackend(const PortAudioBackend&) = delete;
  PortAudioBackend& operator=(const PortAudioBackend&) = delete;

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

  // The rate a role's stream runs at once opened (0 before).
  int DeviceRate(StreamRole role) const;

  struct Role;

 private:
  Role& Of(StreamRole role) { return role == StreamRole::kReceive ? *rx_ : *tx_; }
  const Role& Of(StreamRole role) const { return role == StreamRole::kReceive ? *rx_ : *tx_; }

  AudioClient& client_;
  std::unique_ptr<Role> rx_;
  std::unique_ptr<Role> tx_;
  int initializations_ = 0;
};

// Every device the library knows, in index order, with or without inputs and outputs (the
// sound-card choice lists them all). Brings the library up and down around the call; on
// failure gives nothing and puts the library's text into `error`.
std::optional<std::vector<AudioDevice>> ListAudioDevices(std::string* error);

}  // namespace dalmire
