// The audio library under the engine: PortAudio, one full-duplex callback stream per role.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "radio/audio_engine.h"

namespace dalmire {

class PortAudioBackend final : public AudioBackend {
 public:
  explicit PortAudioBackend(AudioClient& client) : client_(client) {}
  ~PortAudioBackend() override;
  PortAudioBackend(const PortAudioBackend&) = delete;
  PortAudioBackend& operator=(const PortAudioBackend&) = delete;

  int Initialize() override;
  void Terminate() override;
  int Open(StreamRole role, int inputDevice, int outputDevice) override;
  int Start(StreamRole role) override;
  void Stop(StreamRole role) override;
  void Close(StreamRole role) override;
  bool Active(StreamRole role) override;
  std::string ErrorText(int code) override;
  void Sleep(int ms) override;

 private:
  void*& Handle(StreamRole role) { return role == StreamRole::kReceive ? rx_ : tx_; }

  AudioClient& client_;
  void* rx_ = nullptr;  // PaStream
  void* tx_ = nullptr;
  int initializations_ = 0;
};

struct AudioDevice {
  int index = 0;
  std::string name;
  int maxInputChannels = 0;
  int maxOutputChannels = 0;
};

// Every device the library knows, in index order, with or without inputs and outputs (the
// sound-card choice lists them all). Brings the library up and down around the call; on
// failure gives nothing and puts the library's text into `error`.
std::optional<std::vector<AudioDevice>> ListAudioDevices(std::string* error);

// A device named exactly `nameOrIndex`, else `nameOrIndex` read as an index in the list.
std::optional<int> FindAudioDevice(const std::vector<AudioDevice>& devices,
                                   const std::string& nameOrIndex);

}  // namespace dalmire
