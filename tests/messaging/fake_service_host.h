// A ServiceHost that records every action as a short string, in order, and keeps its
// folders and logs in a fresh temporary folder. Queries (time, delay, paths, options) are
// answered from settable values and not recorded.
#pragma once

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/local_time.h"
#include "common/test_files.h"
#include "messaging/file_service.h"
#include "messaging/service_host.h"

namespace dalmire {

class FakeServiceHost : public ServiceHost {
 public:
  FakeServiceHost() : folder_("dalmire_services"), root_(folder_.path()) {
    namespace fs = std::filesystem;
    sharedDir_ = root_ / "Shared";
    imagesDir_ = root_ / "Images";
    std::error_code ec;
    fs::create_directory(sharedDir_, ec);
    fs::create_directory(imagesDir_, ec);
    heardLog_ = root_ / "heard.log";
    messageLog_ = root_ / "messages.log";
    spotLog_ = root_ / "spots.log";
  }
  FakeServiceHost(const FakeServiceHost&) = delete;
  FakeServiceHost& operator=(const FakeServiceHost&) = delete;

  // The temporary folder; also a place outside Shared and Images.
  const std::filesystem::path& Root() const { return root_; }
  const std::vector<std::string>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }

  void SetNow(const LocalTime& now) { now_ = now; }
  void SetDelay(int delayMs) { delay_ = delayMs; }
  void SetTxLength(std::size_t length) { txLength_ = length; }
  void SetTelemetryTimeStamp(bool on) { telemetryTimeStamp_ = on; }
  void SetWebcamSendAllowed(bool on) { webcamSendAllowed_ = on; }

  // What SendReply records.
  std::vector<std::string> ReplyCalls(std::string_view call, std::string_view text) const {
    return {"StopSendWhenClear", "FocusTx", "InsertTx(" + std::string(call) + ")",
            "InsertTx(" + std::string(text) + ")",
            "ArmSendWhenClear(" + std::to_string(delay_) + ")"};
  }

  std::size_t TxLength() const override { return txLength_; }
  void AppendDirected(std::string_view text) override { Record("AppendDirected", text); }
  void InsertTx(std::string_view text) override { Record("InsertTx", text); }
  void TxCaretToEnd() override { calls_.emplace_back("TxCaretToEnd"); }
  void FocusTx() override { calls_.emplace_back("FocusTx"); }
  void ArmSendWhenClear(int periodMs) override {
    Record("ArmSendWhenClear", std::to_string(periodMs));
  }
  void StopSendWhenClear() override { calls_.emplace_back("StopSendWhenClear"); }
  void SendCommand(int command) override { Record("SendCommand", std::to_string(command)); }
  void MessageWaiting(const std::filesystem::path& file) override {
    Record("MessageWaiting", file.string());
  }
  void OfferHeard(std::string_view call) override { Record("OfferHeard", call); }

  LocalTime Now() const override { return now_; }
  int RandomDelay() override { return delay_; }

  const std::filesystem::path& SharedDir() const override { return sharedDir_; }
  const std::filesystem::path& ImagesDir() const override { return imagesDir_; }
  const std::filesystem::path& HeardLogPath() const override { return heardLog_; }
  const std::filesystem::path& MessageLogPath() const override { return messageLog_; }
  const std::filesystem::path& SpotLogPath() const override { return spotLog_; }
  void WriteListings() override { calls_.emplace_back("WriteListings"); }
  bool KeptByStation(std::string_view name) const override {
    return name == "Data.txt" || name == "Short.Q2BBB" || name == "Long.Q2BBB" ||
           name == "Images.Q2BBB";
  }
  RecordWriter& Records() override { return records_; }
  bool TelemetryTimeStamp() const override { return telemetryTimeStamp_; }

  // Lamps, speed, heard list, tone and alerts: nothing to record; the speed stands at its
  // start-up step and the heard list holds only "allcall".
  void SetActiveLamp(bool) override {}
  void EmergencySaveOff() override {}
  void SwitchSelcalOn() override {}
  void SetSpeedStep(int) override {}
  int SpeedStep() const override { return 1; }
  std::size_t HeardCount() const override { return 1; }
  std::string HeardEntry(std::size_t) const override { return {}; }
  void Tone(int, int) override {}
  void OpenAlert(std::string_view, std::string_view) override {}

  void RequestImageSend(ImageMode mode, std::string_view name) override {
    Record("RequestImageSend", std::string(ModeName(mode)) + "," + std::string(name));
  }
  void AnnouncePicture(ImageMode mode) override { Record("AnnouncePicture", ModeName(mode)); }
  bool WebcamSendAllowed() const override { return webcamSendAllowed_; }
  void RequestWebcam(ImageMode mode) override { Record("RequestWebcam", ModeName(mode)); }

 private:
  // Each record written at once, as the station's writer writes it later; a failure is
  // recorded where the frame's handling asked for the write.
  class ImmediateRecords final : public RecordWriter {
   public:
    explicit ImmediateRecords(FakeServiceHost& host) : host_(host) {}
    void Write(RecordFile file) override {
      if (!WriteRecordFile(file)) host_.AppendDirected("\n" + WriteErrorText(file.name));
    }

   private:
    FakeServiceHost& host_;
  };

  static const char* ModeName(ImageMode mode) {
    static constexpr const char* kModes[] = {"None", "LoRes", "HiRes", "HD", "Fax"};
    return kModes[static_cast<int>(mode)];
  }
  void Record(std::string_view action, std::string_view argument) {
    calls_.push_back(std::string(action) + "(" + std::string(argument) + ")");
  }

  test_files::TempFolder folder_;
  std::filesystem::path root_;
  std::filesystem::path sharedDir_;
  std::filesystem::path imagesDir_;
  std::filesystem::path heardLog_;
  std::filesystem::path messageLog_;
  std::filesystem::path spotLog_;
  std::vector<std::string> calls_;
  LocalTime now_{2021, 3, 7, 9, 5, 3};
  int delay_ = 1500;
  std::size_t txLength_ = 0;
  bool telemetryTimeStamp_ = false;
  bool webcamSendAllowed_ = false;
  ImmediateRecords records_{*this};
};

// A finished frame held in its own buffer: `text` from position 0 (the last header checksum
// digit), then NULs to the end of the buffer.
class TestFrame {
 public:
  TestFrame(std::string_view text, std::string_view senderCall, int snrFigure = 0,
            std::size_t ownCallLength = 0)
      : buffer_(text.size() + 16, '\0'), senderCall_(senderCall) {
    std::memcpy(buffer_.data(), text.data(), text.size());
    view_.buffer = buffer_.data();
    view_.capacity = buffer_.size();
    view_.senderCall = senderCall_;
    view_.snrFigure = snrFigure;
    view_.ownCallLength = ownCallLength;
    view_.addressPos = 1;
  }
  TestFrame(const TestFrame&) = delete;
  TestFrame& operator=(const TestFrame&) = delete;

  const FrameView& View() const { return view_; }

 private:
  std::vector<char> buffer_;
  std::string senderCall_;
  FrameView view_;
};

}  // namespace dalmire
