// The sound devices the station can use, as one list: the sound server's (PulseAudio, or
// PipeWire through pipewire-pulse), then the audio library's (ALSA hardware, JACK), then the
// practice band. The setup file keeps indices into this list; because it shifts when a USB
// radio comes or goes, the chosen devices are also remembered by name beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dalmire {

enum class DeviceHost { kSoundServer, kPortAudio, kPractice };

struct AudioDevice {
  int index = 0;
  std::string name;  // what the operator reads
  int maxInputChannels = 0;
  int maxOutputChannels = 0;
  DeviceHost host = DeviceHost::kPortAudio;
  // The host's own handle: the server's device name (empty for its default), or the audio
  // library's index.
  std::string hostName;
  int hostIndex = 0;
  // Stays the same while the device exists, whatever its place in the list.
  std::string Key() const;
};

struct PulseDevice;

// Every device the sound-card choice offers. `libraryError` says why the audio library
// listed nothing, `serverError` why the sound server did not answer.
struct StationDeviceList {
  std::vector<AudioDevice> devices;
  int practiceIndex = 0;
  std::string libraryError;
  std::string serverError;
  const AudioDevice* At(int index) const;
  std::optional<int> FindKey(const std::string& key) const;
};

inline constexpr char kServerDefaultName[] = "Default device of the sound server";
inline constexpr char kPracticeBandName[] = "Practice band (simulated)";

// The server's devices (the default pair first, as one entry for both directions), then
// the library's, then the practice band.
StationDeviceList MakeStationDeviceList(const std::vector<PulseDevice>& server,
                                        std::vector<AudioDevice> library);
StationDeviceList ListStationDevices();

// A device named exactly `nameOrIndex`, else `nameOrIndex` read as an index in the list.
std::optional<int> FindAudioDevice(const std::vector<AudioDevice>& devices,
                                   const std::string& nameOrIndex);

// The file beside the setup file that names the chosen input and output.
inline constexpr char kDeviceNamesFile[] = "DALMIREv042_devices.txt";
struct DeviceKeys {
  std::string input;
  std::string output;
};
std::optional<DeviceKeys> ReadDeviceKeys(const std::filesystem::path& file);
bool WriteDeviceKeys(const std::filesystem::path& file, const DeviceKeys& keys);

}  // namespace dalmire
