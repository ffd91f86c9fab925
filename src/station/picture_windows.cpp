/*
 * Runs the windows that send a picture file, a requested picture or a webcam shot, and the one
 * that shows a received picture. There is at most one send window, webcam included, and one
 * receive window. To send, PutPicture draws a canvas, Publish hands it to the transmitter,
 * StartSending gives the transmit command, and Poll follows progress until it closes the window.
 * For remote requests a delay timer takes the operator's place. A replaced canvas waits in
 * retired_ until the station is not transmitting, since the audio side may still be reading it.
 */
#include "station/picture_windows.h"

#include <algorithm>
#include <system_error>

#include "station/station.h"

namespace dalmire {

namespace fs = std::filesystem;

std::string ModeTag(ImageMode mode) {
  const ImageModeInfo* info = FindImageMode(mode);
  if (info == nullptr) return {};
  return std::string(" ") + info->letter;
}

std::optional<fs::path> PictureInFolder(const fs::path& imagesDir, const std::string& name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const bool bad = std::any_of(name.begin(), name.end(), [](char c) {
    // Without the cast, bytes above 127 would be negative where char is signed and would be
    // refused as control characters.
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32;
  });
  if (bad) return std::nullopt;
  std::error_code ec;
  // Both paths are resolved so that they compare alike. Links are followed too, so a name in the
  // folder that links to a file elsewhere gets a different parent and is refused.
  const fs::path folder = fs::weakly_canonical(imagesDir, ec);
  if (ec) return std::nullopt;
  const fs::path target = fs::weakly_canonical(folder / fs::path(name), ec);
  if (ec || target.parent_path() != folder) return std::nullopt;
  // Only a plain file: a pipe left at the name would hold the GUI thread.
  if (!fs::is_regular_file(target, ec)) return std::nullopt;
  return target;
}

PictureWindows::PictureWindows(Station& station, PictureWindowFactory& factory)
    : station_(station), factory_(factory), scheduler_(station.Env().scheduler) {}

PictureWindows::~PictureWindows() {
  // Windows still open must not call back into logic that is gone.
  if (SendWindowView* view = send_) {
    // send_ is cleared before Destroy, so a CloseSend made while the window goes down returns at
    // once. The other places that destroy a window keep the same order.
    ForgetSend();
    view->Destroy();
  }
  if (ReceiveWindowView* view = receive_) {
    receive_ = nullptr;
    view->Destroy();
  }
  station_.PictureTransmitter().SetCanvas(nullptr);
  // No tick may reach these windows once they are gone.
  for (TimerId id : {TimerId::kPicturePoll, TimerId::kPictureDelay, TimerId::kPictureRefresh}) {
    scheduler_.StopTimer(id);
  }
}

void PictureWindows::Open(int command) {
  switch (command) {
    case kCmdSendFilePic:
      OpenSend(SendWindowKind::kFile);
      return;
    case kCmdRemoteImageSend:
      OpenSend(SendWindowKind::kRemote);
      return;
    case kCmdSendWebcamPic:
      OpenWebcam();
      return;
    case kCmdReceivePic:
      OpenReceive();
      return;
    default:
      return;
  }
}

void PictureWindows::OnTimer(TimerId id) {
  switch (id) {
    case TimerId::kPicturePoll:
      Poll();
      return;
    case TimerId::kPictureDelay:
      RemoteDelayDone();
      return;
    case TimerId::kPictureRefresh:
      if (receive_ == nullptr) {
        // A tick with no receive window turns its own timer off.
        scheduler_.StopTimer(id);
      } else {
        RefreshReceive();
      }
      return;
    default:
      return;
  }
}

std::optional<SendWindowKind> PictureWindows::SendKind() const {
  if (send_ == nullptr) return std::nullopt;
  // kind_ keeps its old value after a window closes, so it means something only while send_ is
  // set.
  return kind_;
}

bool PictureWindows::RefuseSecondSendWindow() {
  if (send_ == nullptr) return false;
  station_.Env().ui.ShowMessage("Window already open", "Warning!", MessageKind::kWarning);
  return true;
}

void PictureWindows::OpenSend(SendWindowKind kind) {
  if (RefuseSecondSendWindow()) return;
  station_.Flags().imageSending = false;
  ReleaseCanvas();
  strip_.Blank();
  loaded_ = false;
  sending_ = false;
  kind_ = kind;
  send_ = factory_.CreateSendWindow(kind);
  if (kind == SendWindowKind::kFile) {
    // A file window starts in kHiRes, while a remote one keeps the mode already in Images() and
    // sends when the delay ends.
    station_.Images().mode = ImageMode::kHiRes;
    send_->CheckMode(ImageMode::kHiRes);
  } else {
    scheduler_.StartTimer(TimerId::kPictureDelay, kRemoteSendDelayMs, *this);
  }
}

void PictureWindows::OpenWebcam() {
  ImageRequests& images = station_.Images();
  if (send_ != nullptr) {
    // A request refused here must not make the operator's next webcam window send by
    // itself; a webcam window already open keeps its own request.
    if (kind_ != SendWindowKind::kWebcam) images.remoteWebcamRequest = false;
    RefuseSecondSendWindow();
    return;
  }
  const bool remote = images.remoteWebcamRequest.load();
  kind_ = SendWindowKind::kWebcam;
  loaded_ = false;
  sending_ = false;
  ReleaseCanvas();
  strip_.Blank();
  // webcam_ and send_ point to the same window; webcam_ gives access to the camera calls, and
  // ForgetSend clears both.
  webcam_ = factory_.CreateWebcamWindow();
  send_ = webcam_;
  webcam_->SetAllowSend(images.webcamSendAllowed.load());
  // A remote request keeps the mode already set; the operator's own window starts in kHiRes.
  if (!remote) images.mode = ImageMode::kHiRes;
  webcam_->CheckMode(images.mode.load());
  if (!webcam_->StartPreview(cameraPosition_)) {
    // No camera: the window goes away without a word.
    station_.Flags().imageSending = false;
    images.remoteWebcamRequest = false;
    SendWindowView* view = send_;
    ForgetSend();
    view->Destroy();
    return;
  }
  if (remote) {
    webcamWaitMs_ = 0;
    scheduler_.StartTimer(TimerId::kPictureDelay, kWebcamWaitTickMs, *this);
  }
}

void PictureWindows::RemoteDelayDone() {
  // Stopped first so that it acts once; the webcam wait below starts it again for each further
  // tick.
  scheduler_.StopTimer(TimerId::kPictureDelay);
  if (send_ == nullptr) return;
  if (kind_ == SendWindowKind::kWebcam) {
    // The requester's call and "%", queued after this window opened, wait in the transmit
    // box for the mode tag: the reply goes out with the picture, never before it.
    scheduler_.StopTimer(TimerId::kSendWhenClear);
    webcamWaitMs_ += kWebcamWaitTickMs;
    if (webcamWaitMs_ < kRemoteWebcamDelayMs) {
      scheduler_.StartTimer(TimerId::kPictureDelay, kWebcamWaitTickMs, *this);
      return;
    }
    SendPic();
    return;
  }
  if (kind_ != SendWindowKind::kRemote) return;
  // A refused name leaves file empty and a failed load leaves picture empty; both lead to the
  // black picture below.
  const auto file = PictureInFolder(station_.Paths().imagesDir, station_.Images().RemoteName());
  std::string error;
  std::optional<LoadedPicture> picture;
  if (file) picture = factory_.LoadPicture(*file, error);
  if (picture) {
    PutPicture(*picture);
  } else {
    // The requester's receiver opens on the reply already written: it gets what the
    // window shows, a black picture.
    Publish(NewSendCanvas());
    loaded_ = true;
    send_->ShowCanvas(*canvas_, kCanvasWidth);
  }
  // No mode tag is added here, because the reply is already written.
  StartSending(false);
  send_->Raise();
  // A busy channel refuses the transmit control: retry as replies are retried.
  station_.ArmSendWhenClear(kRemoteRetryMs);
}

void PictureWindows::PutPicture(const LoadedPicture& picture) {
  if (send_ == nullptr) return;
  auto canvas = NewSendCanvas();
  // A picture with no area, or with fewer pixels than its size calls for, is not drawn, but the
  // untouched canvas still counts as loaded. A 320 by 240 picture needs 76800 pixels. Widening
  // before the multiplication keeps large sizes from overflowing int.
  if (picture.width > 0 && picture.height > 0 &&
      picture.pixels.size() >=
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    StretchOntoCanvas(picture.pixels.data(), picture.width, picture.height,
                      static_cast<std::size_t>(picture.width), *canvas);
  }
  loaded_ = true;
  strip_.Blank();
  Publish(std::move(canvas));
  // The local canvas was moved away by Publish, so the window is shown the member.
  send_->ShowCanvas(*canvas_, kCanvasWidth);
}

bool PictureWindows::LoadFile(const fs::path& file, std::string& error) {
  if (send_ == nullptr) return false;
  std::optional<LoadedPicture> picture = factory_.LoadPicture(file, error);
  // A failed load leaves the earlier canvas in place, still ready to send.
  if (!picture) return false;
  PutPicture(*picture);
  return true;
}

void PictureWindows::SelectMode(ImageMode mode) {
  if (send_ == nullptr) return;
  station_.Images().mode = mode;
  send_->CheckMode(mode);
}

void PictureWindows::SendPic() {
  if (send_ == nullptr) return;
  if (kind_ == SendWindowKind::kWebcam) {
    // A send by hand during the remote wait must cancel it, or the delay would send a second time.
    scheduler_.StopTimer(TimerId::kPictureDelay);
    if (!station_.Images().webcamSendAllowed.load()) return;
    ReleaseCanvas();
    PutPicture(webcam_->Freeze());
    StartSending(true);
    // Only a remote request is retried on a busy channel; for the operator's own shot no retry is
    // armed here.
    if (station_.Images().remoteWebcamRequest.load()) station_.ArmSendWhenClear(kRemoteRetryMs);
    send_->Raise();
    return;
  }
  if (!loaded_) {
    station_.Flags().imageSending = false;
    send_->Raise();
    return;
  }
  StartSending(kind_ == SendWindowKind::kFile);
  send_->Raise();
}

void PictureWindows::StartSending(bool tag) {
  const ImageMode mode = station_.Images().mode.load();
  // Checked before anything starts, so an unknown mode leaves no timer running and nothing in the
  // transmit box.
  if (FindImageMode(mode) == nullptr) {
    station_.Flags().imageSending = false;
    return;
  }
  scheduler_.StartTimer(TimerId::kPicturePoll, kSendPollMs, *this);
  lastProgress_ = station_.PictureProgress();
  sending_ = true;
  StationPanes& panes = station_.Panes();
  station_.PictureTransmitter().StartPicture();
  if (tag) {
    // The tag must follow the text already waiting; at the old caret it could land in the middle
    // or replace a selection. It goes in before the transmit command.
    panes.CaretToEnd(PaneId::kTxBox);
    panes.InsertAtCaret(PaneId::kTxBox, ModeTag(mode));
  }
  station_.Command(kIdTx);
  strip_.Blank();
  send_->ShowStrip(strip_);
}

void PictureWindows::Poll() {
  if (send_ == nullptr || !sending_) {
    scheduler_.StopTimer(TimerId::kPicturePoll);
    FreeRetired();
    return;
  }
  const ImageTransmitter& tx = station_.PictureTransmitter();
  const int n = tx.LineCounter();
  const int s = tx.Step();
  const int progress = station_.PictureProgress();
  if (progress != lastProgress_) {
    lastProgress_ = progress;
    if (progress < 0) {
      strip_.Blank();  // the picture is done
    } else {
      strip_.Mark(progress);
      // The strip goes blank one count before the end. With s at 2, a progress change at n = 3
      // blanks it, and the check at the bottom closes the window once n is 2 or less.
      if (n < s + 2) strip_.Blank();
    }
    send_->ShowStrip(strip_);
  }
  if (kind_ == SendWindowKind::kWebcam && canvas_) {
    // The webcam canvas is redrawn on each poll, short of the right edge by the width of the
    // strip.
    send_->ShowCanvas(*canvas_, kCanvasWidth - ProgressStrip::kWidth);
  }
  FreeRetired();
  // Kept last because it clears send_, which the lines above use. It is tested on each sending
  // tick, whether or not progress has changed.
  if (n < s + 1) EndOfPicture();
}

void PictureWindows::EndOfPicture() {
  station_.Flags().imageSending = false;
  if (kind_ == SendWindowKind::kWebcam) station_.Images().remoteWebcamRequest = false;
  ReleaseCanvas();
  strip_.Blank();
  SendWindowView* view = send_;
  ForgetSend();
  view->Destroy();
}

// For a window that is already closing: the same clean-up as EndOfPicture, but without calling
// Destroy.
void PictureWindows::CloseSend() {
  if (send_ == nullptr) return;
  station_.Flags().imageSending = false;
  if (kind_ == SendWindowKind::kWebcam) station_.Images().remoteWebcamRequest = false;
  ReleaseCanvas();
  strip_.Blank();
  ForgetSend();
}

// Leaves the canvas alone, so a caller that may still have one published must release or detach it
// as well.
void PictureWindows::ForgetSend() {
  send_ = nullptr;
  webcam_ = nullptr;
  loaded_ = false;
  sending_ = false;
  scheduler_.StopTimer(TimerId::kPicturePoll);
  scheduler_.StopTimer(TimerId::kPictureDelay);
}

void PictureWindows::ReleaseCanvas() {
  if (!canvas_) return;
  // Detached first so that no new read starts on it, then retired rather than freed, as a read may
  // be under way. The move leaves canvas_ null, so a second call does nothing.
  station_.PictureTransmitter().SetCanvas(nullptr);
  retired_.push_back(std::move(canvas_));
  FreeRetired();
}

void PictureWindows::Publish(std::unique_ptr<SendCanvas> canvas) {
  // The canvas is complete before the transmitter sees it; the old one may still be in
  // the middle of a sample.
  station_.PictureTransmitter().SetCanvas(canvas.get());
  if (canvas_) retired_.push_back(std::move(canvas_));
  // Moving the pointer does not move the canvas, so the address given to the transmitter stays
  // valid.
  canvas_ = std::move(canvas);
  FreeRetired();
}

void PictureWindows::FreeRetired() {
  // The transmitter reads the canvas only from the transmit stream's callback, and that
  // stream is stopped (on this thread) whenever the station is not transmitting.
  if (station_.State() != LinkState::kTransmitting) retired_.clear();
}

void PictureWindows::SetAllowSend(bool on) { station_.Images().webcamSendAllowed = on; }

void PictureWindows::ConfirmCamera(int position) {
  if (webcam_ == nullptr || position < 0) return;
  // Remembered even if the preview then fails; the next webcam window starts with this camera.
  cameraPosition_ = position;
  webcam_->StartPreview(position);
}

void PictureWindows::OpenReceive() {
  if (receive_ != nullptr) {
    ReceiveWindowView* old = receive_;
    // Cleared before Destroy, so a CloseReceive made by the old window does nothing.
    receive_ = nullptr;
    old->Destroy();
  }
  ImageReceiver& rx = station_.PictureReceiver();
  rx.ClearPicture();
  station_.Flags().imageReceiving = true;
  rx.RestartLines();
  // When the mode has no layout, the receiver keeps the one it had.
  if (const auto layout = LayoutFor(station_.Images().mode.load(), false)) rx.SetLayout(*layout);
  // Corrections made for an earlier picture must not carry over to the new one.
  rx.SetPhaseOffset(0);
  rx.SetSlantOffset(0);
  receive_ = factory_.CreateReceiveWindow();
  scheduler_.StartTimer(TimerId::kPictureRefresh, kReceiveRefreshMs, *this);
  RefreshReceive();
}

void PictureWindows::ReceiveButton(int id) {
  if (receive_ == nullptr) return;
  const auto button = std::find_if(kReceiveModeButtons.begin(), kReceiveModeButtons.end(),
                                   [id](const ReceiveModeButton& b) { return b.id == id; });
  if (button == kReceiveModeButtons.end()) return;
  ImageRequests& images = station_.Images();
  // A calibration button changes the layout only; the chosen picture mode stays.
  if (!button->calibration) images.mode = button->mode;
  ImageReceiver& rx = station_.PictureReceiver();
  if (const auto layout = LayoutFor(images.mode.load(), button->calibration)) rx.SetLayout(*layout);
  ModemFlags& flags = station_.Flags();
  // Each press toggles reception, whichever button it is. Opening the window turns it on, so the
  // first press turns it off and the second turns it on again with the layout picked last.
  flags.imageReceiving = !flags.imageReceiving.load();
  rx.RestartLines();
  RefreshReceive();
}

void PictureWindows::CorrectionButton(int id) {
  if (receive_ == nullptr) return;
  // The namespace is spelled out because inside this class the plain name finds the method.
  const auto button = std::find_if(kCorrectionButtons.begin(), kCorrectionButtons.end(),
                                   [id](const dalmire::CorrectionButton& b) { return b.id == id; });
  if (button == kCorrectionButtons.end()) return;
  ImageReceiver& rx = station_.PictureReceiver();
  if (button->slant) {
    // Amounts add up: two presses of a button with amount -5 move the offset by -10.
    rx.SetSlantOffset(rx.SlantOffset() + button->amount);
  } else {
    rx.SetPhaseOffset(rx.PhaseOffset() + button->amount);
  }
  // Must come before the refresh, which only copies what the receiver has rendered.
  rx.Rerender();
  RefreshReceive();
}

void PictureWindows::RefreshReceive() {
  if (receive_ == nullptr) return;
  const PictureSize size = station_.PictureReceiver().CopyPicture(shown_);
  receive_->ShowPicture(shown_, size.width, size.height);
}

void PictureWindows::CloseReceive() {
  if (receive_ == nullptr) return;
  receive_ = nullptr;
  scheduler_.StopTimer(TimerId::kPictureRefresh);
  station_.PictureReceiver().ClearPicture();
}

PictureSize PictureWindows::PictureToSave(std::vector<std::uint32_t>& out) const {
  // Copied afresh from the receiver rather than from shown_, which is only as recent as the last
  // refresh.
  return station_.PictureReceiver().CopyPicture(out);
}

fs::path PictureWindows::SavePath(const fs::path& chosen) {
  // The ending is added whatever the name holds: "cat" becomes "cat.jpg" and "cat.png" becomes
  // "cat.png.jpg".
  return fs::path(chosen.string() + ".jpg");
}

}  // namespace dalmire
