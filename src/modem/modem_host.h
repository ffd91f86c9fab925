// What the modem callbacks need from the rest of the station. Every call is made on an
// audio thread and must return without waiting for the GUI thread.
#pragma once

#include <cstdint>

namespace dalmire {

class TransmitHost {
 public:
  virtual ~TransmitHost() = default;
  virtual int TxLength() = 0;  // bytes waiting in the transmit box
  // Removes and returns the first byte in one step; -1 when the box is empty (the
  // operator may clear it between a length read and this call).
  virtual int TakeFirst() = 0;
  // Each character taken, as its first tone starts; whether and how it is shown is the
  // station's business.
  virtual void CharacterSent(std::uint8_t c) = 0;
  virtual void RequestReceive() = 0;  // posted; the box ran empty
};

class ImageSampleSource {
 public:
  virtual ~ImageSampleSource() = default;
  virtual float NextSample() = 0;
};

// What the receive callback hands out, in the order it happens: each block's tone peak,
// then any character that block decoded (never 0) with whether the squelch was open for
// it. Where they go (panes, colours, the directed-messaging layer) is decided above.
class ReceiveOutput {
 public:
  virtual ~ReceiveOutput() = default;
  virtual void TonePeak(int bin) = 0;
  virtual void Decoded(std::uint8_t c, bool squelchOpen) = 0;
  // The signal that gave the last characters has gone (the deep receiver says so; the
  // standard one ends frames on the noise's own characters).
  virtual void EndOfSignal() {}
};

// The directed-messaging layer's entry point: every decoded character, squelch or not.
class CharacterSink {
 public:
  virtual ~CharacterSink() = default;
  virtual void OnCharacter(std::uint8_t c) = 0;
};

class ImageSampleSink {
 public:
  virtual ~ImageSampleSink() = default;
  virtual void PushSample(float sample) = 0;
};

}  // namespace dalmire
