// The station's keyer: one of the three ways through the serial port, Hamlib, or no
// keying at all (VOX, or a sound-card interface that keys the radio itself). Runs on the
// GUI thread; Hamlib does its own work on a thread of its own.
#pragma once

#include "rig/hamlib_rig.h"
#include "rig/serial_keyer.h"
#include "station/environment.h"

namespace dalmire {

enum class KeyingWay { kSerial, kHamlib, kVox };

class RadioKeying final : public RadioKeyer {
 public:
  void KeyRadio() override {
    if (way == KeyingWay::kSerial) serial.KeyRadio();
    if (way == KeyingWay::kHamlib) hamlib.SetPtt(true);
  }
  // Both ways that can be keyed are unkeyed, whichever is chosen now: a choice changed in
  // the dialog never leaves the other one keyed.
  void UnkeyRadio() override {
    serial.UnkeyRadio();
    hamlib.SetPtt(false);
  }
  void Close() override {
    serial.Close();
    hamlib.ShutDown(1000);
  }

  KeyingWay way = KeyingWay::kSerial;
  SerialKeyer serial;
  HamlibRig hamlib;
};

}  // namespace dalmire
