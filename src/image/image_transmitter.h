// The picture transmitter: the send canvas as a tone whose frequency follows brightness,
// one sample per output frame, line after line with no synchronisation.
#pragma once

#include <atomic>
#include <cstdint>

#include "image/image_modes.h"
#include "modem/modem_host.h"
#include "modem/modem_settings.h"

namespace dalmire {

// What the transmitter needs from the station. Called on the audio output thread: the
// notifications are posted to the GUI thread and never waited for.
class ImageTransmitHost {
 public:
  virtual ~ImageTransmitHost() = default;
  // True while the station is in its receive state (read on every sample).
  virtual bool StationReceiving() = 0;
  // A line is complete: `progressRow` (480 - n) for the progress strip, `lastLines` when
  // the line was one of the last two (n < s + 2).
  virtual void LineSent(int progressRow, bool lastLines) = 0;
  // The line counter fell below the step: blank the strip and switch the station to
  // receive as the RX control does.
  virtual void PictureDone() = 0;
};

class ImageTransmitter : public ImageSampleSource {
 public:
  static constexpr int kFirstLineCounter = 480;

  ImageTransmitter(const ModemSettings& settings, ModemFlags& flags,
                   const std::atomic<ImageMode>& mode, ImageTransmitHost& host)
      : settings_(settings), flags_(flags), mode_(mode), host_(host) {}

  // GUI thread. The canvas is read by the audio thread until another one is set; a new
  // picture goes into a different canvas, completed before it is set, and no canvas is
  // freed while it may still be read. Without a canvas the picture is black.
  void SetCanvas(const SendCanvas* canvas) { canvas_.store(canvas, std::memory_order_release); }

  // GUI thread, "SEND PIC": n = 480 (the position within the line is kept) and
  // ImageSending set. The station then switches to transmit.
  void StartPicture();

  // Audio output thread: the next sample, -1 to +1.
  float NextSample() override;

  // Read by the send windows to see the end of a picture (n < s + 1).
  int LineCounter() const { return n_.load(std::memory_order_relaxed); }
  int Step() const { return step_.load(std::memory_order_relaxed); }
  // Audio thread state, for tests.
  int Position() const { return p_; }
  float Phase() const { return phase_; }

  // Brightness of canvas pixel `pixel` in fax: grey with exactly these weights, so that equal
  // red, green and blue give that level.
  static int FaxGrey(std::uint32_t pixel);
  // The tone of brightness v (0 black to 255 white), rounded to float.
  static float ToneOf(int v, float centreOffset);

 private:
  const ModemSettings& settings_;
  ModemFlags& flags_;
  const std::atomic<ImageMode>& mode_;
  ImageTransmitHost& host_;
  std::atomic<const SendCanvas*> canvas_{nullptr};

  // All start at zero and carry over between pictures.
  int p_ = 0;              // position within the line
  std::atomic<int> n_{0};  // counts down from 480; the row read is 481 - n
  // Set with n by StartPicture and applied again by the next sample, so that a start
  // racing a sample in progress is not lost.
  std::atomic<bool> startPending_{false};
  std::atomic<int> step_{0};
  float phase_ = 0.0f;
  float increment_ = 0.0f;
};

}  // namespace dalmire
