// A sound library that records each call, and fails the calls it is told to.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "audio/audio_engine.h"

namespace dalmire {

using Events = std::vector<std::string>;

class RecordingBackend final : public AudioBackend {
 public:
  int Initialize() override { return Call("init", "init"); }
  void Terminate() override { calls.push_back("terminate"); }
  int Open(StreamRole role, int in, int out) override {
    return Call("open",
                "open " + Name(role) + " " + std::to_string(in) + "/" + std::to_string(out));
  }
  int Start(StreamRole role) override {
    const int code = Call("start " + Name(role), "start " + Name(role));
    if (code == 0 && role == StreamRole::kTransmit && client != nullptr) {
      // What a started transmit stream puts on the air first.
      std::vector<float> buffer(2 * 1024);
      client->Transmit(buffer.data(), 1024);
      float peak = 0.0f;
      for (const float s : buffer) peak = std::max(peak, std::abs(s));
      transmitPeaks.push_back(peak);
    }
    return code;
  }
  void Stop(StreamRole role) override { calls.push_back("stop " + Name(role)); }
  void Abort(StreamRole role) override { calls.push_back("abort " + Name(role)); }
  void Close(StreamRole role) override { calls.push_back("close " + Name(role)); }
  bool Active(StreamRole role) override {
    return !(role == StreamRole::kReceive ? rxDied : txDied);
  }
  std::string ErrorText(int code) override { return "text of " + std::to_string(code); }
  void Sleep(int ms) override { calls.push_back("sleep " + std::to_string(ms)); }

  Events calls;
  AudioClient* client = nullptr;     // pulled from at each transmit start, when set
  std::vector<float> transmitPeaks;  // the largest sample of each such pull
  bool rxDied = false;
  bool txDied = false;
  std::map<std::string, int> failures;  // call kind -> code

 private:
  static std::string Name(StreamRole role) { return role == StreamRole::kReceive ? "rx" : "tx"; }
  int Call(const std::string& kind, std::string call) {
    calls.push_back(std::move(call));
    const auto it = failures.find(kind);
    return it == failures.end() ? 0 : it->second;
  }
};

}  // namespace dalmire
