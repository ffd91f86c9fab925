// A simulated band: whole stations in one process on one virtual clock, each hearing the
// others through its own paths, noise and sound-card clock.
//
// Time moves in steps of 90 frames (7.5 ms at 12000 Hz). Each step: every transmitting
// node fills 90 frames; every receiving node gets the sum of what the others sent, as its
// paths deliver it, plus its own noise; then the clock moves on and each node runs the
// timers and queued work that fell due.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/civil_time.h"
#include "base/local_time.h"
#include "modem/channel.h"
#include "sim/fading.h"
#include "station/station.h"
#include "station/virtual_env.h"

namespace dalmire {

inline constexpr int kSimRate = 12000;
inline constexpr std::int64_t kFramesPerMs = kSimRate / 1000;

// What every pair of stations hears unless a path says otherwise.
struct ChannelSettings {
  double snrDb = 10.0;  // in 2500 Hz, for the transmitted unit-amplitude tone
  std::uint64_t seed = 1;
  double offsetHz = 0.0;  // every path shifts what it carries up by this much
  double driftPpm = 0.0;  // every receiving sound card runs this much fast against the senders
  Fading fading = Fading::kNone;
  // A real sound server between each station and the band, in milliseconds of output
  // latency (0: none, the band hears each buffer as it is made). See SoundServerModel.
  int serverLatencyMs = 0;
  // What else the band carries at every receiver: a carrier at `carrierHz` (0: none),
  // `carrierDb` over the transmitted tone, keyed as Morse at `carrierWpm` (0: steady); and
  // `clicksPerSecond` clicks of `clickMs` ms, `clickDb` over the noise's deviation.
  double carrierHz = 0.0;
  double carrierDb = 0.0;
  double carrierWpm = 0.0;
  double clicksPerSecond = 0.0;
  double clickMs = 2.0;
  double clickDb = 20.0;
  // A second station sending text without end, `secondHz` above the transmitted tones
  // (0: none), `secondDb` over them, at `secondSpeed` (a speed factor).
  double secondHz = 0.0;
  double secondDb = 0.0;
  float secondSpeed = 1.5f;
};

// What a sound server does to a station's streams: its transmitted audio reaches the band
// `outputLatencyMs` late and is played out after the stream stops, and the switch back to
// receiving (stop after the queue has played, 50 ms, start) leaves the receiver deaf for the
// queue's length plus `switchGapMs`.
struct SoundServerModel {
  int outputLatencyMs = 0;
  int switchGapMs = 60;  // 50 ms between the streams, and the receive stream's start
};

// One pair's exception to the channel, the same both ways.
struct PathOverride {
  bool heard = true;
  double snrDb = 0.0;
  std::optional<Fading> fading;  // the channel's when absent
};

// A receiving sound card whose clock runs `ppm` fast against the senders': in the time the
// senders play n samples it records n * (1 + ppm / 10^6), read off the sound by linear
// interpolation.
class DriftResampler {
 public:
  explicit DriftResampler(double ppm);
  // Takes the next `n` samples at the senders' rate and returns how many the card recorded
  // in that time, written to `out` (resized to fit).
  int Process(const float* in, int n, std::vector<float>& out);

 private:
  double ppm_;
  double ratio_;
  std::int64_t taken_ = 0;          // samples taken at the senders' rate
  std::int64_t recorded_ = 0;       // samples given out
  float before_[2] = {0.0f, 0.0f};  // the two samples before the current block
};

// Anything on the band: a whole station, or a test's stand-in.
class EtherNode {
 public:
  virtual ~EtherNode() = default;
  virtual bool Transmitting() const = 0;
  virtual bool Receiving() const = 0;
  virtual void Transmit(float* interleavedStereo, int frames) = 0;
  virtual void Receive(const float* interleavedStereo, int frames) = 0;
  // Time is now `frames` since the start: run what fell due.
  virtual void AdvanceTo(std::int64_t frames) = 0;
};

class Ether {
 public:
  static constexpr int kStepFrames = 90;

  explicit Ether(const ChannelSettings& channel);

  // The node must outlive the Ether. Returns its index.
  std::size_t Add(EtherNode& node);
  void SetPath(std::size_t a, std::size_t b, const PathOverride& path);

  std::int64_t Now() const { return now_; }  // frames since the start
  void Step();
  // Steps until Now() reaches `frames` (rounded up to a whole step).
  void RunTo(std::int64_t frames);

 private:
  struct Listener {
    Listener(const ChannelSettings& channel, std::uint64_t seed, double sigma);
    DriftResampler drift;
    std::mt19937_64 rng;
    std::normal_distribution<double> noise;
    CarrierSource carrier;
    ClickSource clicks;
    std::size_t secondAt = 0;  // where in the second station's loop it is
    std::vector<float> mix;
    std::vector<float> heard;
  };
  struct Link {
    bool heard = true;
    std::unique_ptr<PathChannel> channel;
  };
  Link& LinkFor(std::size_t tx, std::size_t rx);

  ChannelSettings channel_;
  double noiseSigma_;
  std::vector<float> second_;  // the second station's loop, empty without one
  std::vector<EtherNode*> nodes_;
  std::vector<Listener> listeners_;
  std::map<std::pair<std::size_t, std::size_t>, PathOverride> overrides_;  // lower index first
  std::map<std::pair<std::size_t, std::size_t>, Link> links_;              // (tx, rx)
  std::vector<std::vector<float>> sent_;
  std::vector<bool> sending_;
  std::vector<float> stereo_;
  std::int64_t now_ = 0;
};

// A whole station as its window runs it, on virtual time, a clock that follows it, and
// recording stand-ins for the sound card, radio and operator.
class SimStation final : public EtherNode {
 public:
  SimStation(std::filesystem::path folder, std::int64_t startSeconds);
  ~SimStation() override;
  SimStation(const SimStation&) = delete;
  SimStation& operator=(const SimStation&) = delete;

  bool Start();
  const std::string& StartError() const { return station_->StartError(); }
  void Shutdown();

  // The operator types at the transmit box's caret (Windows-1252) and presses Enter.
  void Type(std::string_view text);
  void Click(int id);
  // The operator answers every open alert window with OK, through the operator interface.
  void CloseAlerts();

  Station& Get() { return *station_; }
  const std::filesystem::path& Folder() const { return folder_; }
  EventLog& Log() { return log_; }
  RecordingRadio& Radio() { return radio_; }
  RecordingUi& Ui() { return ui_; }

  // From the start, before the first step.
  void SetSoundServer(const SoundServerModel& model);
  // Frames of the band the receiver missed while switching back from transmitting.
  std::int64_t DeafFrames() const { return deafTotal_; }

  bool Transmitting() const override { return audio_.transmitting || queued_ > 0; }
  bool Receiving() const override { return audio_.receiving && !audio_.transmitting && deaf_ == 0; }
  void Transmit(float* interleavedStereo, int frames) override;
  void Receive(const float* interleavedStereo, int frames) override;
  void AdvanceTo(std::int64_t frames) override;

 private:
  // The station's clock follows its virtual time: at each tick's time while the tick runs.
  class FollowingClock final : public Clock {
   public:
    FollowingClock(const VirtualScheduler& scheduler, std::int64_t startSeconds)
        : scheduler_(scheduler), startSeconds_(startSeconds) {}
    LocalTime Now() const override { return LocalTimeOf(CalendarSeconds()); }
    std::int64_t CalendarSeconds() const override {
      return startSeconds_ + scheduler_.MillisecondsSinceStart() / 1000;
    }

   private:
    const VirtualScheduler& scheduler_;
    std::int64_t startSeconds_;
  };

  std::filesystem::path folder_;
  std::int64_t startSeconds_;
  EventLog log_;
  RecordingAudio audio_{log_};
  RecordingRadio radio_{log_};
  RecordingUi ui_{log_};
  VirtualScheduler scheduler_;
  FollowingClock clock_{scheduler_, startSeconds_};
  std::unique_ptr<Station> station_;  // last: it holds references to all of the above
  bool started_ = false;
  // The sound server model: the transmit queue as a ring, and the deaf time after a switch.
  SoundServerModel server_;
  std::vector<float> queue_;
  std::size_t queueHead_ = 0;
  std::int64_t queued_ = 0;
  std::int64_t deaf_ = 0;
  std::int64_t deafTotal_ = 0;
  bool wasTransmitting_ = false;
  std::vector<float> scratch_;
};

}  // namespace dalmire
