// The picture windows' behaviour without a window system: "Image Send", "Remote Image
// Send", the webcam window and "Image Receive". The front ends (the Qt windows, the
// simulation's stand-ins) draw and decode; everything they decide lives here, on the GUI
// thread, with the station's scheduler for the polls and delays.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/image_modes.h"
#include "image/image_receiver.h"
#include "station/environment.h"

namespace dalmire {

class Station;

inline constexpr int kIdPasteClipboard = 3216;
inline constexpr int kIdAllowSend = 3203;
inline constexpr int kIdWebcamControls = 3001;
inline constexpr int kIdCameraList = 3002;
inline constexpr int kIdConfirmCamera = 1;
inline constexpr int kIdSendPictureArea = 3212;
inline constexpr int kIdReceivePictureArea = 3213;
inline constexpr int kIdSavePic = 3208;

inline constexpr int kRemoteSendDelayMs = 1000;
inline constexpr int kRemoteWebcamDelayMs = 2000;
inline constexpr int kSendPollMs = 100;
inline constexpr int kReceiveRefreshMs = 100;
inline constexpr int kRemoteRetryMs = 1000;
inline constexpr int kWebcamWaitTickMs = 100;

// The receive window's Start/Stop buttons and the mode each starts; "CAL CHECK" keeps the
// mode. Their captions and places are the window's (app/picture_buttons.h).
struct ReceiveModeButton {
  int id;
  ImageMode mode;
  bool calibration;
};

inline constexpr std::array<ReceiveModeButton, 5> kReceiveModeButtons = {{
    {3217, ImageMode::kLoRes, false},
    {320, ImageMode::kHiRes, false},
    {3215, ImageMode::kHD, false},
    {3218, ImageMode::kFax, false},
    {3219, ImageMode::kNone, true},
}};

// The receive window's phase and slant corrections, left to right, phase row first.
struct CorrectionButton {
  int id;
  bool slant;  // else phase
  int amount;
};

inline constexpr std::array<CorrectionButton, 12> kCorrectionButtons = {{
    {5002, false, 100},
    {5001, false, 10},
    {5000, false, 1},
    {5003, false, -1},
    {5004, false, -10},
    {5005, false, -100},
    {5008, true, 100},
    {5007, true, 10},
    {5006, true, 1},
    {5009, true, -1},
    {5010, true, -10},
    {5011, true, -100},
}};

// " S", " L", " V" or " F"; empty for no mode.
std::string ModeTag(ImageMode mode);

// 10 by 480, black with green marks, shown over columns 630-639 of the picture area.
class ProgressStrip {
 public:
  static constexpr int kWidth = 10;
  static constexpr int kHeight = 480;
  void Blank() { marks_.fill(false); }
  void Mark(int row) {
    if (row >= 0 && row < kHeight) marks_[static_cast<std::size_t>(row)] = true;
  }
  bool Marked(int row) const {
    return row >= 0 && row < kHeight && marks_[static_cast<std::size_t>(row)];
  }

 private:
  std::array<bool, kHeight> marks_{};
};

// A decoded picture at its own size, 0x00RRGGBB row after row.
struct LoadedPicture {
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
};

enum class SendWindowKind { kFile, kRemote, kWebcam };

// What a send window shows. The logic calls Destroy once it is done with the window; a
// window the operator closes tells the logic through PictureWindows::CloseSend instead.
class SendWindowView {
 public:
  virtual ~SendWindowView() = default;
  // The picture area: the first `columns` columns of canvas rows 0-479.
  virtual void ShowCanvas(const SendCanvas& canvas, int columns) = 0;
  virtual void ShowStrip(const ProgressStrip& strip) = 0;
  virtual void CheckMode(ImageMode mode) = 0;  // only that radio button checked
  virtual void Raise() = 0;
  virtual void Destroy() = 0;
};

class WebcamView : public SendWindowView {
 public:
  virtual void SetAllowSend(bool on) = 0;
  // Lists the cameras with `position` selected and previews the camera there; false when
  // there is no camera at that position. A camera that cannot be opened still returns
  // true: the window stays without a preview.
  virtual bool StartPreview(int position) = 0;
  // Stops the preview on its last frame and returns the picture area as shown.
  virtual LoadedPicture Freeze() = 0;
};

class ReceiveWindowView {
 public:
  virtual ~ReceiveWindowView() = default;
  // The received picture, stretched onto the 640 by 480 picture area.
  virtual void ShowPicture(const std::vector<std::uint32_t>& pixels, int width, int height) = 0;
  virtual void Destroy() = 0;
};

// Makes the windows and decodes picture files; owned by the front end.
class PictureWindowFactory {
 public:
  virtual ~PictureWindowFactory() = default;
  virtual SendWindowView* CreateSendWindow(SendWindowKind kind) = 0;  // kFile or kRemote
  virtual WebcamView* CreateWebcamWindow() = 0;
  virtual ReceiveWindowView* CreateReceiveWindow() = 0;
  // The picture at its own size, or nothing with the reason in `error`.
  virtual std::optional<LoadedPicture> LoadPicture(const std::filesystem::path& file,
                                                   std::string& error) = 0;
};

// The picture `name` in `imagesDir` when it is a plain file lying directly in that folder
// once links are followed; names from the air never reach anywhere else.
std::optional<std::filesystem::path> PictureInFolder(const std::filesystem::path& imagesDir,
                                                     const std::string& name);

class PictureWindows : private TimerTarget {
 public:
  PictureWindows(Station& station, PictureWindowFactory& factory);
  ~PictureWindows() override;
  PictureWindows(const PictureWindows&) = delete;
  PictureWindows& operator=(const PictureWindows&) = delete;

  // Commands 310, 311, 3200 and 3214.
  void Open(int command);

  // The open send window.
  bool SendWindowOpen() const { return send_ != nullptr; }
  std::optional<SendWindowKind> SendKind() const;
  bool PictureLoaded() const { return loaded_; }
  // A picture from a file, the clipboard or the camera, stretched onto a new canvas.
  void PutPicture(const LoadedPicture& picture);
  // Loads a file chosen by the operator; false with `error` set when it cannot be read
  // (nothing changes then).
  bool LoadFile(const std::filesystem::path& file, std::string& error);
  void SelectMode(ImageMode mode);
  void SendPic();
  void CloseSend();  // the operator closed the send window
  const SendCanvas* Canvas() const { return canvas_.get(); }
  const ProgressStrip& Strip() const { return strip_; }
  std::size_t RetiredCanvases() const { return retired_.size(); }

  // The webcam window.
  void SetAllowSend(bool on);
  void ConfirmCamera(int position);  // a negative position: none chosen
  int CameraPosition() const { return cameraPosition_; }

  // The receive window.
  bool ReceiveWindowOpen() const { return receive_ != nullptr; }
  void ReceiveButton(int id);     // Start/Stop and CAL CHECK
  void CorrectionButton(int id);  // phase and slant
  void RefreshReceive();
  void CloseReceive();  // the operator closed the receive window
  // The picture as received (its own size), for saving.
  PictureSize PictureToSave(std::vector<std::uint32_t>& out) const;
  // The file a chosen name is saved under: ".jpg" is always added.
  static std::filesystem::path SavePath(const std::filesystem::path& chosen);

 private:
  // The ticks of the picture timers, which only these windows start.
  void OnTimer(TimerId id) override;
  bool RefuseSecondSendWindow();
  void OpenSend(SendWindowKind kind);
  void OpenWebcam();
  void OpenReceive();
  void RemoteDelayDone();
  void StartSending(bool tag);
  void Poll();
  void EndOfPicture();
  void ReleaseCanvas();
  void Publish(std::unique_ptr<SendCanvas> canvas);
  void FreeRetired();
  void ForgetSend();

  Station& station_;
  PictureWindowFactory& factory_;
  Scheduler& scheduler_;

  SendWindowView* send_ = nullptr;
  WebcamView* webcam_ = nullptr;  // send_ too while the webcam window is open
  SendWindowKind kind_ = SendWindowKind::kFile;
  bool loaded_ = false;
  bool sending_ = false;
  std::unique_ptr<SendCanvas> canvas_;
  // Canvases the transmitter may still be reading; freed once it cannot.
  std::vector<std::unique_ptr<SendCanvas>> retired_;
  ProgressStrip strip_;
  int lastProgress_ = -1;
  int cameraPosition_ = 0;
  int webcamWaitMs_ = 0;

  ReceiveWindowView* receive_ = nullptr;
  std::vector<std::uint32_t> shown_;
};

}  // namespace dalmire
