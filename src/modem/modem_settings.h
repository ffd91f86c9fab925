// Settings and flags shared between the GUI thread and the audio callbacks. Each is a
// single word, written by one side and read by the other without locks.
#pragma once

#include <atomic>
#include <cstdint>

namespace dalmire {

inline constexpr int kSampleRate = 12000;
inline constexpr int kFftSize = 4096;
inline constexpr double kBinHz = 12000.0 / 4096.0;  // 2.9296875 Hz

enum class AgcMode : std::uint8_t { Off, Fast, Slow };
enum class Averaging : std::uint8_t { Fast, Slow };

struct SpeedStep {
  float factor;
  const char* label;
};
// In menu order.
inline constexpr SpeedStep kSpeeds[4] = {
    {1.0f, "6 baud"}, {1.5f, "4.5 baud"}, {2.0f, "3 baud"}, {3.0f, "2 baud"}};

inline constexpr float kCentreOffset1500 = 350.0f;  // "1500Hz"
inline constexpr float kCentreOffset1150 = 0.0f;    // "1150Hz"

struct ModemSettings {
  std::atomic<float> speedFactor{1.5f};
  std::atomic<int> toneSpacing{3};
  std::atomic<float> centreOffset{kCentreOffset1500};
  std::atomic<AgcMode> agc{AgcMode::Slow};
  std::atomic<Averaging> averaging{Averaging::Fast};
  std::atomic<int> hitParade{3};
  // Characters from the deep receiver instead of the hit parade; the spectrum, the
  // waterfall and the S/N meter stay the standard receiver's.
  std::atomic<bool> deepReceiver{false};
};

// Switches of the audio paths, set by the station and read (or, for imageOnAir, written)
// by the callbacks.
struct ModemFlags {
  // The level and meter average over about twenty blocks (the station sets it with Active
  // mode); otherwise they follow each block.
  std::atomic<bool> averagedLevel{true};
  std::atomic<bool> imageSending{false};    // an image waits to be sent
  std::atomic<bool> imageReceiving{false};  // feed raw input to the image receiver
  std::atomic<bool> imageOnAir{false};      // set by the image transmitter per sample
};

}  // namespace dalmire
