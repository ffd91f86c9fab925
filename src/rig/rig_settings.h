// Settings of the keying beyond the setup file's twenty lines: the Hamlib rig, the keying
// way and the transmit limit, as "key=value" lines in a small file of our own beside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rig/radio_keying.h"

namespace dalmire {

inline constexpr std::string_view kRigFileName = "DALMIREv042_rig.txt";
inline constexpr int kDefaultTxLimitMinutes = 20;
inline constexpr int kLongestTxLimitMinutes = 1440;

struct RigSettings {
  // The serial ways start as PTT at every run, as they always have; Hamlib and VOX are
  // remembered, since an operator who chose them has no serial port to fall back on.
  KeyingWay way = KeyingWay::kSerial;
  int model = 0;
  std::string port;
  int speed = 0;  // 0: the model's own default
  int txLimitMinutes = kDefaultTxLimitMinutes;
};

// A missing file gives the defaults without a word; a line that cannot be used gives the
// default of its value and one line in `notes`.
RigSettings LoadRigSettings(const std::filesystem::path& file, std::vector<std::string>* notes);
RigSettings ParseRigSettings(std::string_view text, std::vector<std::string>* notes);
std::string FormatRigSettings(const RigSettings& settings);
// Written under a temporary name and renamed; false when it could not be written.
bool SaveRigSettings(const std::filesystem::path& file, const RigSettings& settings);

}  // namespace dalmire
