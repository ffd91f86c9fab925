/*
 * Puts the operator's station and a robot station on one simulated band, which a thread steps in
 * real time. BringUp prepares the robot's folder, starts the robot, joins both stations to the
 * ether and starts the thread last. On that thread Run steps the band, tends the robot and sounds
 * when RobotMaySound agrees. The audio calls only set two atomic flags, through which the
 * operator's node tells whether it sends or listens.
 */
#include "sim/practice_band.h"

#include <chrono>

#include "station/settings_file.h"
#include "station/station.h"

namespace dalmire {

// robotFolder_ is declared before options_, so the call is read before options is moved from.
// Reordering the members would break that.
PracticeBand::PracticeBand(std::filesystem::path workingFolder, PracticeBandOptions options)
    : robotFolder_(workingFolder / "Practice" / options.robotCall), options_(std::move(options)) {}

PracticeBand::~PracticeBand() { ShutDown(); }

void PracticeBand::OperatorNode::Transmit(float* interleavedStereo, int frames) {
  station->TransmitCallback(interleavedStereo, frames);
}

void PracticeBand::OperatorNode::Receive(const float* interleavedStereo, int frames) {
  station->ReceiveCallback(interleavedStereo, frames);
}

namespace {

// Seconds to band frames, with the fraction of a frame dropped.
std::int64_t Seconds(double seconds) { return static_cast<std::int64_t>(seconds * kSimRate); }

// The test card, and the same mirrored with its colours turned round, each written once:
// the robot's operator may have put other pictures there since.
void WritePictures(const std::filesystem::path& images) {
  std::error_code ec;
  std::filesystem::create_directories(images, ec);
  const LoadedPicture card = TestCard();
  LoadedPicture turned = card;
  for (int y = 0; y < card.height; ++y) {
    for (int x = 0; x < card.width; ++x) {
      // At a width of 640, x = 0 reads column 639. A pixel 0x00112233 is stored as 0x00223311: the
      // low two bytes move up and the top colour byte drops to the bottom.
      const std::uint32_t p =
          card.pixels[static_cast<std::size_t>(y * card.width + (card.width - 1 - x))];
      // 0x00RRGGBB to 0x00GGBBRR
      turned.pixels[static_cast<std::size_t>(y * card.width + x)] =
          ((p & 0xFFFFu) << 8) | ((p >> 16) & 0xFFu);
    }
  }
  const std::pair<const char*, const LoadedPicture*> pictures[] = {{"testcard.ppm", &card},
                                                                   {"turned.ppm", &turned}};
  for (const auto& [name, picture] : pictures) {
    if (!std::filesystem::exists(images / name, ec)) WritePpm(images / name, *picture);
  }
}

}  // namespace

bool PracticeBand::BringUp() {
  if (operator_.station == nullptr) {
    error_ = "the practice band has no station attached";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(robotFolder_, ec);
  StationSettings robotSettings;
  const auto setup = robotFolder_ / std::string(kSetupFileName);
  // Written only when absent, so settings kept from an earlier run survive.
  if (!std::filesystem::exists(setup, ec)) {
    robotSettings.callsign = options_.robotCall;
    robotSettings.qthText = "the practice band";
    robotSettings.qtcMessage = "Welcome to the practice band, de " + options_.robotCall;
    robotSettings.soundingMessage = "practice band robot";
    if (!SaveSettings(setup, robotSettings, {0, 0, 943, 575})) {
      error_ = "cannot write the practice robot's folder " + robotFolder_.string();
      return false;
    }
  }
  const auto now = std::chrono::system_clock::now();
  const std::int64_t seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
  robot_ = std::make_unique<SimStation>(robotFolder_, seconds);
  robotPictures_ = std::make_unique<PictureDouble>(*robot_);
  if (!robot_->Start()) {
    error_ = "the practice robot could not start: " + robot_->StartError();
    // The picture windows hold a reference to the robot, so they go first.
    robotPictures_.reset();
    robot_.reset();
    return false;
  }
  // Pictures of its own to send when asked ("Q0BOT+[%Ltestcard.ppm]").
  WritePictures(robotFolder_ / "Shared" / "Images");

  ChannelSettings channel;
  channel.snrDb = options_.snrDb;
  channel.seed = options_.seed;
  channel.fading = options_.fading;
  ether_ = std::make_unique<Ether>(channel);
  ether_->Add(operator_);
  ether_->Add(*robot_);
  operator_.receiving = true;
  // ShutDown leaves this set; a thread started without clearing it would end at once.
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PracticeBand::Run() {
  using Clock = std::chrono::steady_clock;
  // Multiplied before dividing, so the integer division loses less than a microsecond.
  const auto step = std::chrono::microseconds(Ether::kStepFrames * 1000000 / kSimRate);
  auto next = Clock::now();
  // Minus one means the operator has not transmitted yet, so no quiet time applies.
  operatorLastHeard_ = -1;
  nextSounding_ = Seconds(options_.firstSoundingSeconds);
  while (!stop_.load()) {
    ether_->Step();
    TendRobot();
    if (operator_.transmitting.load()) operatorLastHeard_ = ether_->Now();
    if (ether_->Now() >= nextSounding_ && RobotMaySound()) {
      Sound();
      // Counted from the sounding itself, not from when it was due. With the defaults, one due at
      // 180 s but held back until 200 s puts the next at 800 s.
      nextSounding_ = ether_->Now() + Seconds(options_.soundingIntervalSeconds);
    }
    // Deadlines follow from the previous deadline, so the time a step takes does not add up as
    // drift. After a lag of up to a second, sleep_until returns at once until the band has caught
    // up.
    next += step;
    const auto now = Clock::now();
    if (now - next > std::chrono::seconds(1)) next = now;  // fell behind: do not race to catch up
    std::this_thread::sleep_until(next);
  }
}

bool PracticeBand::RobotMaySound() const {
  if (operator_.transmitting.load()) return false;
  // With the default of 90 s, an operator last heard at 200 s keeps the robot quiet until 290 s.
  if (operatorLastHeard_ >= 0 &&
      ether_->Now() - operatorLastHeard_ < Seconds(options_.quietAfterOperatorSeconds)) {
    return false;
  }
  Station& robot = robot_->Get();
  const auto& decoder = robot.Rx().Decoder();
  return robot.State() == LinkState::kReceiving && robot.Panes().Tx().Length() == 0 &&
         decoder.SignalLevel() > decoder.SquelchLevel();
}

void PracticeBand::Sound() {
  Station& robot = robot_->Get();
  robot_->Type(" " + robot.PropText());
  // A transmission refused after all must not stay behind and hold up the answers.
  if (robot.State() != LinkState::kTransmitting) robot.Panes().SetTxText("");
}

void PracticeBand::TendRobot() {
  // The robot listens and answers at the operator's speed, whatever the operator picks.
  const float speed = operator_.station->Modem().speedFactor.load();
  // Stored only on a change, though this runs after every band step.
  if (robot_->Get().Modem().speedFactor.load() != speed) robot_->Get().Modem().speedFactor = speed;
  // The robot's operator reads each alert for a few seconds, then closes it.
  if (robot_->Get().OpenAlerts() == 0) {
    alertSeenAt_ = -1;
    return;
  }
  // The wait runs from the first step that finds an alert open; a further alert does not restart
  // it. With the default of 4 s, one seen at 10 s is closed at the first step from 14 s on.
  if (alertSeenAt_ < 0) alertSeenAt_ = ether_->Now();
  if (ether_->Now() - alertSeenAt_ >=
      static_cast<std::int64_t>(options_.alertAckSeconds * kSimRate)) {
    robot_->CloseAlerts();
    alertSeenAt_ = -1;
  }
}

void PracticeBand::AudioToTransmit() {
  // Receiving() is false as soon as this flag is set, so the operator never hears and sends at
  // once.
  operator_.transmitting = true;
  operator_.receiving = false;
}

void PracticeBand::AudioToReceive() {
  operator_.transmitting = false;
  // For these 50 ms the operator neither sends nor listens, and the caller is blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  operator_.receiving = true;
}

void PracticeBand::AudioStopAll() {
  // Only the operator leaves the band; the thread and the robot go on until ShutDown.
  operator_.receiving = false;
  operator_.transmitting = false;
}

// The thread is joined first because it uses everything released below. The ether goes before the
// robot that was added to it. The guards let this run again, as the destructor does after an
// explicit call, or before any BringUp.
void PracticeBand::ShutDown() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  operator_.receiving = false;
  operator_.transmitting = false;
  if (robot_) robot_->Shutdown();
  ether_.reset();
  robotPictures_.reset();
  robot_.reset();
}

}  // namespace dalmire
