/*
 * Carries sound between nodes in fixed steps and wraps a whole station as one such node. A step
 * first collects what the senders made, then mixes it for the other nodes over links built on
 * first use, fits the mix to each listener's clock, adds interference and hands it over, and last
 * moves time on. Noise and fading seeds come from the channel's seed and the node indices, so the
 * order of adding nodes is part of a repeatable run. SimStation passes these calls to its station,
 * through a model of a sound server's queue when one is set.
 */
#include "sim/ether.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "modem/channel.h"
#include "modem/offline.h"

namespace dalmire {

DriftResampler::DriftResampler(double ppm) : ppm_(ppm), ratio_(1.0 + ppm / 1e6) {}

// Takes the count from running totals, not from the block alone, so fractions carry over. At 100
// ppm, blocks of 90 give 90 samples until 10080 have been taken; then floor(1.008) is 1 and that
// block gives 91. A ppm of 0 copies the block through without the one-sample delay and leaves the
// totals alone.
int DriftResampler::Process(const float* in, int n, std::vector<float>& out) {
  if (ppm_ == 0.0) {
    out.assign(in, in + n);
    return n;
  }
  const std::int64_t start = taken_;
  taken_ += n;
  // The extra samples apart from the whole, so round figures come out exact.
  const auto end =
      taken_ + static_cast<std::int64_t>(std::floor(static_cast<double>(taken_) * ppm_ / 1e6));
  const auto count = static_cast<int>(end - recorded_);
  out.resize(static_cast<std::size_t>(std::max(count, 0)));
  // Negative indices reach into the block before: the very first output has pos = -1 and reads
  // before_[1], which is still 0.
  auto at = [&](std::int64_t i) { return i >= 0 ? in[i] : before_[i + 2]; };
  for (int k = 0; k < count; ++k, ++recorded_) {
    // One sample late, so the later of the two neighbours has always been played.
    const double pos = static_cast<double>(recorded_) / ratio_ - 1.0 - static_cast<double>(start);
    const auto i = static_cast<std::int64_t>(std::floor(pos));
    const double frac = pos - static_cast<double>(i);
    out[static_cast<std::size_t>(k)] = static_cast<float>(at(i) * (1.0 - frac) + at(i + 1) * frac);
  }
  const float last = n >= 1 ? in[n - 1] : before_[1];
  // A block of one sample moves the newer remembered sample down, and an empty block keeps both,
  // so these are read before before_ is overwritten.
  const float secondLast = n >= 2 ? in[n - 2] : (n == 1 ? before_[1] : before_[0]);
  before_[0] = secondLast;
  before_[1] = last;
  return count;
}

Ether::Listener::Listener(const ChannelSettings& channel, std::uint64_t seed, double sigma)
    : drift(channel.driftPpm),
      rng(seed),
      noise(0.0, sigma),
      carrier(channel.carrierHz,
              channel.carrierHz > 0 ? std::pow(10.0, channel.carrierDb / 20.0) : 0.0,
              channel.carrierWpm),
      clicks(channel.clicksPerSecond, channel.clickMs,
             sigma * std::pow(10.0, channel.clickDb / 20.0), seed ^ 0x636c69636bULL) {}

Ether::Ether(const ChannelSettings& channel)
    : channel_(channel), noiseSigma_(std::sqrt(NoiseVarianceFor(channel.snrDb))) {
  if (channel.secondHz != 0.0) {
    ModemSettings settings;
    settings.speedFactor = channel.secondSpeed;
    second_ =
        FrequencyShifted(ModulateText(settings,
                                      " \nCQ CQ CQ de DL2XYZ DL2XYZ pse k. QTH Bonn, rig 100 W, "
                                      "antenna a long wire; weather cold and wet, 2 C. 73\n "),
                         channel.secondHz);
    const auto gain = static_cast<float>(std::pow(10.0, channel.secondDb / 20.0));
    for (float& x : second_) x *= gain;
  }
}

std::size_t Ether::Add(EtherNode& node) {
  const std::size_t index = nodes_.size();
  nodes_.push_back(&node);
  listeners_.emplace_back(channel_, MixSeed(channel_.seed, index), noiseSigma_);
  sent_.emplace_back(static_cast<std::size_t>(kStepFrames), 0.0f);
  sending_.push_back(false);
  return index;
}

void Ether::SetPath(std::size_t a, std::size_t b, const PathOverride& path) {
  overrides_[{std::min(a, b), std::max(a, b)}] = path;
  // Both directions are dropped so that LinkFor builds them again with the new settings; their
  // fading then restarts from its seed and their filters from silence.
  links_.erase({a, b});
  links_.erase({b, a});
}

// Finds or builds the channel for one direction. Map entries stay put when others are added, so
// the reference holds until SetPath erases that link. An unheard link is kept with a null channel,
// so callers test heard first.
Ether::Link& Ether::LinkFor(std::size_t tx, std::size_t rx) {
  const auto found = links_.find({tx, rx});
  if (found != links_.end()) return found->second;
  Link link;
  double snr = channel_.snrDb;
  Fading fading = channel_.fading;
  const auto over = overrides_.find({std::min(tx, rx), std::max(tx, rx)});
  if (over != overrides_.end()) {
    link.heard = over->second.heard;
    snr = over->second.snrDb;
    fading = over->second.fading.value_or(channel_.fading);
  }
  if (link.heard) {
    // The noise at each receiver stays at the channel's level; a path's own S/N moves
    // its signal instead.
    PathSettings settings;
    // A path at 4 dB on a 10 dB channel gets 10^(-6/20), about half the amplitude.
    settings.gain = std::pow(10.0, (snr - channel_.snrDb) / 20.0);
    settings.offsetHz = channel_.offsetHz;
    settings.fading = fading;
    // The sender's index plus 1 sits from bit 32 up, which tells the two directions apart and
    // keeps link streams clear of the listeners' streams, numbered by bare index: 0 to 1 gives
    // 0x100000001.
    settings.seed = MixSeed(channel_.seed, ((static_cast<std::uint64_t>(tx) + 1) << 32) | rx);
    link.channel = std::make_unique<PathChannel>(settings, kSimRate);
  }
  return links_.emplace(std::pair{tx, rx}, std::move(link)).first->second;
}

void Ether::Step() {
  const std::size_t count = nodes_.size();
  stereo_.resize(2 * static_cast<std::size_t>(kStepFrames));
  for (std::size_t i = 0; i < count; ++i) {
    // The flag is taken before Transmit, which may drain a node's last queued samples and change
    // its answer. The receive pass uses the same value, so a node that sent in this step receives
    // nothing in it.
    sending_[i] = nodes_[i]->Transmitting();
    if (!sending_[i]) continue;
    nodes_[i]->Transmit(stereo_.data(), kStepFrames);
    for (int k = 0; k < kStepFrames; ++k) sent_[i][static_cast<std::size_t>(k)] = stereo_[2 * k];
  }

  for (std::size_t r = 0; r < count; ++r) {
    Listener& listener = listeners_[r];
    listener.mix.assign(static_cast<std::size_t>(kStepFrames), 0.0f);
    for (std::size_t t = 0; t < count; ++t) {
      if (t == r) continue;
      Link& link = LinkFor(t, r);
      if (!link.heard) continue;
      // Silent senders still run through, so fading and filters carry on in time.
      link.channel->AddTo(sending_[t] ? sent_[t].data() : nullptr, listener.mix.data(),
                          kStepFrames);
    }
    // Runs even when the node is not listening, so the resampler keeps its place in time. With
    // drift, frames can differ from 90, and the node must take that count.
    const int frames = listener.drift.Process(listener.mix.data(), kStepFrames, listener.heard);
    if (sending_[r] || !nodes_[r]->Receiving()) continue;
    stereo_.resize(2 * static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k) {
      float second = 0.0f;
      if (!second_.empty()) {
        second = second_[listener.secondAt];
        listener.secondAt = (listener.secondAt + 1) % second_.size();
      }
      const auto s = static_cast<float>(listener.heard[static_cast<std::size_t>(k)] +
                                        listener.noise(listener.rng) + listener.carrier.Next() +
                                        listener.clicks.Next() + second);
      stereo_[2 * static_cast<std::size_t>(k)] = s;
      stereo_[2 * static_cast<std::size_t>(k) + 1] = s;
    }
    nodes_[r]->Receive(stereo_.data(), frames);
  }

  now_ += kStepFrames;
  for (EtherNode* node : nodes_) node->AdvanceTo(now_);
}

void Ether::RunTo(std::int64_t frames) {
  while (now_ < frames) Step();
}

SimStation::SimStation(std::filesystem::path folder, std::int64_t startSeconds)
    : folder_(std::move(folder)), startSeconds_(startSeconds) {
  station_ = std::make_unique<Station>(StationEnvironment{audio_, radio_, scheduler_, clock_, ui_},
                                       folder_);
}

SimStation::~SimStation() { Shutdown(); }

bool SimStation::Start() {
  started_ = station_->Start();
  station_->DrainRequests();
  return started_;
}

// The flag is cleared first, so the destructor does nothing after an explicit Shutdown.
void SimStation::Shutdown() {
  if (!started_) return;
  started_ = false;
  station_->Shutdown({0, 0, 943, 575});
}

void SimStation::Type(std::string_view text) {
  station_->Panes().InsertAtCaret(PaneId::kTxBox, text);
  Click(kIdTx);
}

void SimStation::Click(int id) {
  station_->Command(id);
  station_->DrainRequests();
}

void SimStation::CloseAlerts() {
  // Alert windows live on threads of their own. Close them only once every one is on
  // screen, then wait for their acknowledgements to be queued, so a run always turns out
  // the same.
  while (station_->OpenAlerts() > 0) {
    if (ui_.OpenAlertTexts().size() >= station_->OpenAlerts()) ui_.CloseAlerts();
    std::this_thread::yield();
  }
  station_->DrainRequests();
}

void SimStation::SetSoundServer(const SoundServerModel& model) {
  server_ = model;
  // 100 ms gives 1200 + 90 = 1290 places: the standing latency plus the step pushed before any is
  // read. Even 0 ms leaves a ring of 90, so Transmit and AdvanceTo still follow the model.
  const auto latency = static_cast<std::size_t>(model.outputLatencyMs) * kFramesPerMs;
  queue_.assign(latency + static_cast<std::size_t>(Ether::kStepFrames), 0.0f);
}

void SimStation::Transmit(float* interleavedStereo, int frames) {
  if (queue_.empty()) {
    station_->TransmitCallback(interleavedStereo, frames);
    return;
  }
  // Through the server's queue: what the station makes now is heard a latency later, and
  // what is queued when the stream stops is still played.
  const std::size_t size = queue_.size();
  auto push = [&](float sample) {
    queue_[(queueHead_ + static_cast<std::size_t>(queued_)) % size] = sample;
    ++queued_;
  };
  if (audio_.transmitting) {
    // A stream that starts begins with its latency of silence.
    if (queued_ == 0) {
      // Pushes size - 90 zeros, which is the latency. From then on a step adds 90 and takes 90, so
      // the ring just fills; a block longer than 90 would overwrite samples not yet played.
      for (std::size_t i = 0; i + Ether::kStepFrames < size; ++i) push(0.0f);
    }
    scratch_.resize(2 * static_cast<std::size_t>(frames));
    station_->TransmitCallback(scratch_.data(), frames);
    for (int i = 0; i < frames; ++i) push(scratch_[2 * static_cast<std::size_t>(i)]);
  }
  // After the stop, what is queued plays out.
  for (int i = 0; i < frames; ++i) {
    float sample = 0.0f;
    // With 1200 samples left at the stop, the queue lasts 14 more steps, the last one padded with
    // 60 zeros. Transmitting() stays true until it is empty, which keeps these calls coming.
    if (queued_ > 0) {
      sample = queue_[queueHead_];
      queueHead_ = (queueHead_ + 1) % size;
      --queued_;
    }
    interleavedStereo[2 * i] = interleavedStereo[2 * i + 1] = sample;
  }
}

void SimStation::Receive(const float* interleavedStereo, int frames) {
  station_->ReceiveCallback(interleavedStereo, frames);
}

void SimStation::AdvanceTo(std::int64_t frames) {
  // The GUI thread: each timer tick with the clock at its time, then the queued requests.
  scheduler_.AdvanceTo(frames / kFramesPerMs, [&](TimerId) { station_->DrainRequests(); });
  station_->DrainRequests();

  if (queue_.empty()) return;
  // The elapsed step comes off before a new switch is looked for, so a fresh wait keeps its full
  // length. With 1200 queued and a gap of 60 ms, deaf_ becomes 1200 + 720 = 1920 and takes 22
  // steps to run out.
  deaf_ = std::max<std::int64_t>(0, deaf_ - Ether::kStepFrames);
  const bool transmitting = audio_.transmitting;
  if (wasTransmitting_ && !transmitting && audio_.receiving) {
    // The stop waits until the queue has played, then 50 ms, then the receive stream starts.
    deaf_ = queued_ + static_cast<std::int64_t>(server_.switchGapMs) * kFramesPerMs;
    deafTotal_ += deaf_;
  }
  wasTransmitting_ = transmitting;
}

}  // namespace dalmire
