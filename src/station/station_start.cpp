// The station's start-up and shutdown sequences, and the folder listings they write.
#include "messaging/crc8.h"
#include "messaging/listings.h"
#include "station/station.h"

namespace dalmire {

Station::Station(StationEnvironment env, std::filesystem::path workingFolder)
    : env_(env),
      workingFolder_(std::move(workingFolder)),
      adapter_(panes_.Tx(), panes_.Requests()),
      modulator_(modem_, flags_, adapter_),
      receiver_(std::make_unique<Receiver>(modem_, flags_, &adapter_, nullptr)) {
  panes_.SetHandler(this);
}

Station::~Station() { panes_.SetHandler(nullptr); }

void Station::TransmitCallback(float* out, int frames) { modulator_.Fill(out, frames); }

void Station::ReceiveCallback(const float* in, int frames) { receiver_->Process(in, frames); }

namespace {

bool CallsignWantsListings(const std::string& callsign) {
  return callsign.find("nocall") == std::string::npos;
}

ListingTargets TargetsOf(const StationPaths& paths) {
  return {paths.sharedDir, paths.imagesDir, paths.shortListPath, paths.longListPath,
          paths.imagesListPath};
}

}  // namespace

bool Station::Start() {
  // Working folder and every path; a folder whose paths are too long cannot hold a station.
  const LocalTime now = env_.clock.Now();
  auto paths = BuildStationPaths(workingFolder_, now, &startError_);
  if (!paths) return false;
  paths_ = std::move(*paths);
  CreateSharedFolders(paths_);

  LoadSettings(paths_.setupPath, settings_);

  // Listing names, and the listings themselves once the station has a call sign.
  const bool withCall =
      CallsignWantsListings(settings_.callsign) && ListingNamesFit(paths_, settings_.callsign);
  SetListingNames(paths_, settings_.callsign, withCall);
  if (withCall) WriteListings(TargetsOf(paths_));

  receiver_->Decoder().SetSquelchLevel(kSquelchDefault);
  modem_.hitParade = 3;

  linkState_ = LinkState::kReceiving;
  if (!env_.audio.BringUp()) {
    startError_ = "the sound card could not be started";
    return false;
  }

  Crc8Table();
  propText_ = settings_.locatorPower + Crc8Hex(settings_.locatorPower);
  callsignCrc_ = Crc8(settings_.callsign);

  env_.scheduler.StartTimer(TimerId::kClock, 970);
  env_.scheduler.StartTimer(TimerId::kDisplay, options_.displayPeriodMs);
  env_.scheduler.StartTimer(TimerId::kTelemetry, 5000);

  env_.ui.KeyingDialog();

  UpdateTitle();
  started_ = true;
  return true;
}

void Station::Shutdown(const WindowRect& frame) {
  if (!started_) return;
  started_ = false;
  SaveSettings(paths_.setupPath, settings_, frame);
  env_.scheduler.StopTimer(TimerId::kClock);
  env_.scheduler.StopTimer(TimerId::kTelemetry);
  env_.audio.ShutDown();
  // Never leave the transmitter keyed, whatever state the link was in.
  env_.radio.UnkeyRadio();
  env_.radio.Close();
}

void Station::RebuildListings() {
  if (!ListingNamesFit(paths_, settings_.callsign)) return;
  SetListingNames(paths_, settings_.callsign, true);
  WriteListings(TargetsOf(paths_));
}

void Station::WriteListingsIfCalled() {
  if (CallsignWantsListings(settings_.callsign)) WriteListings(TargetsOf(paths_));
}

}  // namespace dalmire
