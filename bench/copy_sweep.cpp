// dalmire-copy: how much text gets through white noise at each speed. For every speed it
// sends the same mixed text at S/N values (in 2500 Hz) from high to low and reports the
// character error rate, and the lowest S/N that still copies at least 99 % of characters.
//   dalmire-copy [--from DB] [--to DB] [--step DB] [--trials N] [--receiver standard|deep]
//                [--speed 6|4.5|3|2] [--carrier HZ [--carrier-db DB] [--carrier-wpm N]]
//                [--clicks PER_SECOND] [--second HZ [--second-db DB]]
// A carrier's level is over the signal (a steady one starts 20 s before it); clicks are 2 ms at ten times the noise's deviation;
// a second station sends other text at the same speed, HZ above (or below) the signal,
// its level over the signal's.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "modem/channel.h"
#include "modem/offline.h"

using namespace dalmire;

namespace {

const std::string kText =
    "cq cq de vk2xyz vk2xyz pse k. Signal report 579, QTH Sydney; rig 100W, ant dipole.\n"
    "the quick brown fox jumps over the lazy dog 0123456789 THE END ";

const std::string kOtherText =
    "QRZ? de dl2xyz dl2xyz k. Weather here cold and wet, 2 degrees; antenna a long wire.\n"
    "PSE QSL via bureau 73 and good DX es cuagn sn ";

bool gDeep = false;
double gCarrierHz = 0, gCarrierDb = 10, gCarrierWpm = 0, gClicks = 0, gSecondHz = 0, gSecondDb = 0;

double Copy(float factor, double snr, int trials) {
  ModemSettings settings;
  settings.deepReceiver = gDeep;
  settings.speedFactor = factor;
  const std::string framed = " \n" + kText + "\n ";
  const std::string expected = " \n" + kText + "\n";
  auto clean = ModulateText(settings, framed);
  if (gSecondHz != 0) {
    // Starts 3 s later and runs past the end: every character of the signal is beside it.
    auto other = FrequencyShifted(ModulateText(settings, " \n" + kOtherText + kOtherText), gSecondHz);
    const float gain = static_cast<float>(std::pow(10.0, gSecondDb / 20));
    const std::size_t delay = 3 * 12000;
    for (std::size_t i = delay; i < clean.size() && i - delay < other.size(); ++i) clean[i] += gain * other[i - delay];
  }
  // A steady carrier has been on the band for a while before the signal starts.
  if (gCarrierHz > 0 && gCarrierWpm == 0) clean.insert(clean.begin(), 20 * 12000, 0.0f);
  double total = 0;
  for (int t = 0; t < trials; ++t) {
    auto noisy = clean;
    if (gCarrierHz > 0) AddCarrier(noisy, gCarrierHz, gCarrierDb, 1.0, gCarrierWpm);
    AddWhiteNoise(noisy, snr, 1000 + t);
    if (gClicks > 0) AddClicks(noisy, gClicks, 2.0, 10 * std::sqrt(NoiseVarianceFor(snr)), 77 + t);
    total += CharacterErrorRate(expected, DemodulateSamples(settings, noisy).characters);
  }
  return total / trials;
}

}  // namespace

int main(int argc, char** argv) {
  double from = 0, to = -20, step = 1;
  int trials = 3;
  std::string only;
  bool usage = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--from")) from = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--to")) to = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--step")) step = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--trials")) trials = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--speed")) only = argv[i + 1];
    else if (!std::strcmp(argv[i], "--carrier")) gCarrierHz = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--carrier-db")) gCarrierDb = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--carrier-wpm")) gCarrierWpm = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--clicks")) gClicks = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--second")) gSecondHz = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--second-db")) gSecondDb = std::atof(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--receiver")) {
      gDeep = !std::strcmp(argv[i + 1], "deep");
      usage |= !gDeep && std::strcmp(argv[i + 1], "standard") != 0;
    } else {
      usage = true;
    }
  }
  if (step <= 0 || trials <= 0 || usage) {
    std::fprintf(stderr,
                 "usage: dalmire-copy [--from DB] [--to DB] [--step DB] [--trials N]\n"
                 "                    [--receiver standard|deep] [--speed 6|4.5|3|2]\n"
                 "                    [--carrier HZ [--carrier-db DB] [--carrier-wpm N]]\n"
                 "                    [--clicks PER_SECOND] [--second HZ [--second-db DB]]\n");
    return 2;
  }
  std::printf("character error rate, %d trials of %zu characters, S/N in 2500 Hz\n", trials,
              kText.size() + 3);
  std::printf("%s receiver\n", gDeep ? "deep" : "standard");
  for (const auto& speed : kSpeeds) {
    if (!only.empty() && only + " baud" != speed.label) continue;
    double threshold = 1e9;
    std::printf("%-9s", speed.label);
    for (double snr = from; snr >= to - 1e-9; snr -= step) {
      const double cer = Copy(speed.factor, snr, trials);
      std::printf(" %+.1f:%.3f", snr, cer);
      std::fflush(stdout);
      if (cer <= 0.01) {
        threshold = snr;
      } else if (cer > 0.5) {
        break;
      }
    }
    if (threshold < 1e9) {
      std::printf("\n  -> copies 99%% down to %+.1f dB\n", threshold);
    } else {
      std::printf("\n  -> never copies 99%% in this range\n");
    }
  }
  return 0;
}
