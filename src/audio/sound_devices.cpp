/*
 * Builds the single device list the station chooses from and turns saved names back into places in
 * it. The server's and the library's listings are merged, with the practice band appended, and
 * each entry's index is its position. Because positions shift between listings, Key gives a device
 * a lasting text form, which FindKey looks up and the two file functions store and load.
 */
#include "audio/sound_devices.h"

#include <fcntl.h>

#include <sstream>
#include <utility>

#include "audio/portaudio_backend.h"
#include "audio/pulse_backend.h"
#include "base/file_io.h"
#include "base/parse_number.h"

namespace dalmire {

// Built from the host's own name, not from an index. The server's default has an empty hostName,
// so its key is just "server:", whichever device it currently leads to.
std::string AudioDevice::Key() const {
  switch (host) {
    case DeviceHost::kSoundServer:
      return "server:" + hostName;
    case DeviceHost::kPortAudio:
      return "library:" + name;
    case DeviceHost::kPractice:
      break;
  }
  return "practice";
}

const AudioDevice* StationDeviceList::At(int index) const {
  if (index < 0 || index >= static_cast<int>(devices.size())) return nullptr;
  return &devices[static_cast<std::size_t>(index)];
}

std::optional<int> StationDeviceList::FindKey(const std::string& key) const {
  for (const AudioDevice& d : devices) {
    // The first match wins when two entries share a key.
    if (d.Key() == key) return d.index;
  }
  return std::nullopt;
}

namespace {

AudioDevice Device(std::string name, int in, int out, DeviceHost host, std::string hostName) {
  AudioDevice d;
  d.name = std::move(name);
  d.maxInputChannels = in;
  d.maxOutputChannels = out;
  d.host = host;
  d.hostName = std::move(hostName);
  return d;
}

}  // namespace

StationDeviceList MakeStationDeviceList(const std::vector<PulseDevice>& server,
                                        std::vector<AudioDevice> library) {
  StationDeviceList list;
  auto add = [&list](AudioDevice d) {
    d.index = static_cast<int>(list.devices.size());
    list.devices.push_back(std::move(d));
  };
  if (!server.empty()) {
    // Follows the server's default, as every other program of the desktop does.
    add(Device(kServerDefaultName, 2, 2, DeviceHost::kSoundServer, ""));
    for (bool input : {true, false}) {
      for (const PulseDevice& p : server) {
        if (p.input != input) continue;
        std::string name = p.description.empty() ? p.name : p.description;
        if (p.isDefault) name += " (default)";
        // A channel count of zero or less is taken as stereo.
        const int channels = p.channels > 0 ? p.channels : 2;
        // The operator reads the description, while p.name goes into hostName and so into the key;
        // a changed description or default mark leaves the key alone.
        add(Device(name, input ? channels : 0, input ? 0 : channels, DeviceHost::kSoundServer,
                   p.name));
      }
    }
  }
  for (AudioDevice& d : library) {
    // ALSA's plugin devices that lead to the same server through a second, weaker path
    // (their streams stalled and dropped characters at a server's own rate).
    if (!server.empty() && (d.name == "pulse" || d.name == "default" || d.name == "pipewire")) {
      continue;
    }
    d.host = DeviceHost::kPortAudio;
    // Saved before add() overwrites index with the place in the joined list: library device 3 may
    // become entry 7 and still be known to its host as 3.
    d.hostIndex = d.index;
    add(std::move(d));
  }
  // Taken before the band is added, so it is the band's own index; 0 means no other device was
  // listed.
  list.practiceIndex = static_cast<int>(list.devices.size());
  add(Device(kPracticeBandName, 2, 2, DeviceHost::kPractice, ""));
  return list;
}

StationDeviceList ListStationDevices() {
  std::string serverError;
  const auto server = ListPulseDevices(&serverError);
  std::string libraryError;
  auto library = ListAudioDevices(&libraryError);
  StationDeviceList list =
      MakeStationDeviceList(server ? *server : std::vector<PulseDevice>{},
                            library ? std::move(*library) : std::vector<AudioDevice>{});
  // A source that failed counts as an empty one, so the list still holds the other's devices and
  // the practice band.
  if (!server) list.serverError = serverError;
  if (!library) list.libraryError = libraryError;
  return list;
}

std::optional<int> FindAudioDevice(const std::vector<AudioDevice>& devices,
                                   const std::string& nameOrIndex) {
  for (const auto& d : devices) {
    if (d.name == nameOrIndex) return d.index;
  }
  // Reached only when no name matches, so a device named "3" wins over index 3. The number is not
  // checked against the list here.
  return ParseWhole<int>(nameOrIndex);
}

std::optional<DeviceKeys> ReadDeviceKeys(const std::filesystem::path& file) {
  const std::optional<std::string> text = ReadRegularFile(file.c_str(), 64 * 1024);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  DeviceKeys keys;
  // Both lines must be there; a file with only the input's key counts as nothing remembered.
  if (!std::getline(in, keys.input) || !std::getline(in, keys.output)) return std::nullopt;
  return keys;
}

bool WriteDeviceKeys(const std::filesystem::path& file, const DeviceKeys& keys) {
  // Input first, then output, one per line, the order ReadDeviceKeys expects. O_TRUNC keeps the
  // tail of a longer old file from surviving.
  return WriteFileAt(AT_FDCWD, file.c_str(), keys.input + '\n' + keys.output + '\n', O_TRUNC);
}

}  // namespace dalmire
