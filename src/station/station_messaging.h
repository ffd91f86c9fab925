// The station seen from the directed-messaging layer: every operation it asks for is
// queued to the GUI thread, in order, without waiting for it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "messaging/service_host.h"

namespace dalmire {

class Station;

// Keeps no state beyond the reference, so whatever protection a call needs between threads must
// come from the station member it reaches.
class StationMessaging : public ServiceHost {
 public:
  // Only binds the reference, so it can be built while the station's own constructor is still
  // running.
  explicit StationMessaging(Station& station) : station_(station) {}

  std::size_t TxLength() const override;
  void AppendDirected(std::string_view text) override;
  void InsertTx(std::string_view text) override;
  void TxCaretToEnd() override;
  void FocusTx() override;
  void ArmSendWhenClear(int periodMs) override;
  void StopSendWhenClear() override;
  void SendCommand(int command) override;
  void MessageWaiting(const std::filesystem::path& file) override;
  void OfferHeard(std::string_view call) override;
  // senderCall must hold no line feed, since that is what parts it from the text in the queue.
  void FrameEnded(std::string_view senderCall, int snrFigure, std::string_view text) override;
  LocalTime Now() const override;
  int RandomDelay() override;
  // These five return references into the station's own paths. SetListingNames rewrites only the
  // three listing paths, so a change of call sign leaves these untouched.
  const std::filesystem::path& SharedDir() const override;
  const std::filesystem::path& ImagesDir() const override;
  const std::filesystem::path& HeardLogPath() const override;
  const std::filesystem::path& MessageLogPath() const override;
  const std::filesystem::path& SpotLogPath() const override;
  void WriteListings() override;
  bool KeptByStation(std::string_view name) const override;
  bool TelemetryTimeStamp() const override;
  void RequestImageSend(ImageMode mode, std::string_view name) override;
  RecordWriter& Records() override;

  void SetActiveLamp(bool incoming) override;
  void SwitchSelcalOn() override;
  void EmergencySaveOff() override;
  // Takes an index into the speed table, not a factor; SpeedStep gives the index back.
  void SetSpeedStep(int index) override;
  int SpeedStep() const override;
  std::size_t HeardCount() const override;
  std::string HeardEntry(std::size_t index) const override;
  void AnnouncePicture(ImageMode mode) override;
  bool WebcamSendAllowed() const override;
  void RequestWebcam(ImageMode mode) override;
  void Tone(int hz, int ms) override;
  void OpenAlert(std::string_view call, std::string_view windowText) override;

 private:
  // Not owned; the station has to outlive this object and anything that calls through it.
  Station& station_;
};

}  // namespace dalmire
