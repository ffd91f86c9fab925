// The backend the station runs on: each open goes to the sound server or to the audio
// library, whichever the chosen devices belong to.
#pragma once

#include <memory>

#include "audio/audio_engine.h"
#include "audio/sound_devices.h"

namespace dalmire {

inline constexpr int kMixedHostsCode = 2001;

class JoinedBackend final : public AudioBackend {
 public:
  explicit JoinedBackend(AudioClient& client);
  ~JoinedBackend() override;
  JoinedBackend(const JoinedBackend&) = delete;
  JoinedBackend& operator=(const JoinedBackend&) = delete;

  // The list the next Open's indices refer to.
  void SetDevices(StationDeviceList list) { list_ = std::move(list); }

  int Initialize() override { return 0; }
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

  // The device rate of a role's stream once opened.
  int DeviceRate(StreamRole role) const;

 private:
  AudioBackend* Routed(StreamRole role) const {
    return role == StreamRole::kReceive ? rxRoute_ : txRoute_;
  }
  AudioBackend& Library();

  AudioClient& client_;
  StationDeviceList list_;
  std::unique_ptr<class PulseBackend> server_;
  std::unique_ptr<class PortAudioBackend> library_;
  bool libraryUp_ = false;
  AudioBackend* rxRoute_ = nullptr;
  AudioBackend* txRoute_ = nullptr;
  AudioBackend* lastError_ = nullptr;
};

}  // namespace dalmire
