// "Practice band (simulated)": a sound device that is not a sound card. The operator's
// station hears and is heard on a simulated band, in real time, where a robot station
// answers queries, stores and serves files, acknowledges alerts and sends soundings.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/ether.h"
#include "sim/picture_double.h"
#include "station/environment.h"

namespace dalmire {

class Station;

struct PracticeBandOptions {
  std::string robotCall = "Q0BOT";
  double snrDb = 3.0;  // in 2500 Hz: a moderate signal, so meter and squelch behave as on the air
  // No fading: at this level even light fading spoils every other query or its answer, and
  // a newcomer's first query must always come back.
  Fading fading = Fading::kNone;
  std::uint64_t seed = 1;
  double alertAckSeconds = 4.0;  // the robot's operator closes an alert window after this
  // Soundings with the locator. A sounding waiting in the robot's transmit box would make
  // it ignore queries, so it sounds only on a clear channel and never when the operator
  // may be asking: not in the first minutes, nor soon after the operator has transmitted.
  double firstSoundingSeconds = 180.0;
  double soundingIntervalSeconds = 600.0;
  double quietAfterOperatorSeconds = 90.0;
};

class PracticeBand : public AudioIo {
 public:
  PracticeBand(std::filesystem::path workingFolder, PracticeBandOptions options = {});
  ~PracticeBand() override;
  PracticeBand(const PracticeBand&) = delete;
  PracticeBand& operator=(const PracticeBand&) = delete;

  // The operator's station, whose audio callbacks the band drives. Before BringUp.
  void Attach(Station& station) { operator_.station = &station; }

  bool BringUp() override;
  void AudioToTransmit() override;
  void AudioToReceive() override;
  void AudioStopAll() override;
  void ShutDown() override;

  const std::string& Error() const { return error_; }
  std::filesystem::path RobotFolder() const { return robotFolder_; }

 private:
  // The operator's station as the band sees it: its callbacks run on the band thread, as
  // on a sound card's; its timers run on its own GUI thread.
  struct OperatorNode final : EtherNode {
    Station* station = nullptr;
    std::atomic<bool> transmitting{false};
    std::atomic<bool> receiving{false};
    bool Transmitting() const override { return transmitting.load(); }
    bool Receiving() const override { return receiving.load() && !transmitting.load(); }
    void Transmit(float* interleavedStereo, int frames) override;
    void Receive(const float* interleavedStereo, int frames) override;
    void AdvanceTo(std::int64_t) override {}
  };

  void Run();
  void TendRobot();
  bool RobotMaySound() const;
  void Sound();

  std::filesystem::path robotFolder_;
  PracticeBandOptions options_;
  std::string error_;
  OperatorNode operator_;
  std::unique_ptr<SimStation> robot_;
  std::unique_ptr<PictureDouble> robotPictures_;  // answers picture requests
  std::unique_ptr<Ether> ether_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  // Band frames; band thread only.
  std::int64_t alertSeenAt_ = -1;
  std::int64_t operatorLastHeard_ = -1;  // the operator's last transmitting step
  std::int64_t nextSounding_ = 0;
};

}  // namespace dalmire
