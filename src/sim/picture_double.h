// The picture windows of a simulated station: the station's own picture-window logic with
// stand-in windows, pictures read from binary PPM files, no camera. Lets scenarios ask for
// pictures, send them and look at what arrived.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/ether.h"
#include "station/picture_windows.h"

namespace dalmire {

// A 640 by 480 test card: smooth gradients, discs of flat colour and a fine checker, what
// photographs and drawings hold.
LoadedPicture TestCard();
bool WritePpm(const std::filesystem::path& file, const LoadedPicture& picture);
// Binary PPM ("P6", 8 bits), the only format the stand-in reads.
std::optional<LoadedPicture> ReadPpm(const std::filesystem::path& file, std::string& error);

// PSNR in dB of the picture the receiver has stored against `sent` as the transmitter sends
// it in `mode` (canvas column s x, row 1 + s r; fax against its grey), at the best
// alignment of the received samples: the operator's phase correction, and lines lost
// before the receive window opened. Nothing when no line can be compared.
std::optional<double> ReceivedPsnr(const ImageReceiver& receiver, const LoadedPicture& sent,
                                   ImageMode mode);

class PictureDouble final : public PictureWindowFactory {
 public:
  explicit PictureDouble(SimStation& station);
  ~PictureDouble() override;

  PictureWindows& Logic() { return *logic_; }
  int ReceiveWindowsOpened() const { return receiveWindows_; }
  int SendWindowsOpened() const { return sendWindows_; }

  SendWindowView* CreateSendWindow(SendWindowKind kind) override;
  WebcamView* CreateWebcamWindow() override;
  ReceiveWindowView* CreateReceiveWindow() override;
  std::optional<LoadedPicture> LoadPicture(const std::filesystem::path& file,
                                           std::string& error) override;

 private:
  struct SendView final : WebcamView {
    void ShowCanvas(const SendCanvas&, int) override {}
    void ShowStrip(const ProgressStrip&) override {}
    void CheckMode(ImageMode) override {}
    void Raise() override {}
    void Destroy() override {}
    void SetAllowSend(bool) override {}
    bool StartPreview(int) override { return false; }  // no camera on the simulated band
    LoadedPicture Freeze() override { return {}; }
  };
  struct ReceiveView final : ReceiveWindowView {
    void ShowPicture(const std::vector<std::uint32_t>&, int, int) override {}
    void Destroy() override {}
  };

  SimStation& station_;
  SendView send_;
  ReceiveView receive_;
  int sendWindows_ = 0;
  int receiveWindows_ = 0;
  std::unique_ptr<PictureWindows> logic_;
};

}  // namespace dalmire
