/*
 * Holds the fast transforms to two standards: bit equality with a plain reference written here,
 * and closeness to a double-precision sum. ReferenceReal builds on ReferenceComplex, which runs
 * ReferenceStage once per power of two, and all three work in place on separate real and imaginary
 * arrays. Seeded noise gives both sides the same input, and known signals then pin down scaling,
 * mirror symmetry and the window.
 */
#include "modem/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace dalmire {
namespace {

// The transform written out literally, loop by loop as the rules state it: twiddle
// recurrence inside the stage loop, twiddle-major butterfly order. Ours must match it
// bit for bit.
void ReferenceStage(int n, int le, float* re, float* im) {
  const int le2 = le / 2;
  const float sr = static_cast<float>(std::cos(kPi / le2));
  const float si = static_cast<float>(-std::sin(kPi / le2));
  float ur = 1, ui = 0;
  for (int j = 1; j <= le2; ++j) {
    // Each pass applies one twiddle to every butterfly that shares it, with partners le2 apart.
    // The product is held in tr and ti because both slots are overwritten.
    for (int i = j - 1; i <= n - 1; i += le) {
      const int ip = i + le2;
      const float tr = re[ip] * ur - im[ip] * ui;
      const float ti = re[ip] * ui + im[ip] * ur;
      re[ip] = re[i] - tr;
      im[ip] = im[i] - ti;
      re[i] = re[i] + tr;
      im[i] = im[i] + ti;
    }
    // The update of ui needs the old ur, hence the copy. Rounding carries from one twiddle to the
    // next, so computing each twiddle afresh could change the last bits.
    const float t = ur;
    ur = t * sr - ui * si;
    ui = t * si + ui * sr;
  }
}

void ReferenceComplex(int n, float* re, float* im) {
  int m = 0;
  for (int c = n; c > 1; c /= 2) ++m;
  int j = n / 2;
  // Bit-reversal reordering, with j as the reversed counterpart of i. For n = 8, j starts at 4, so
  // 1 swaps with 4, 2 stays and 3 swaps with 6. The test i < j keeps a pair from being swapped
  // back, and the two ends map to themselves.
  for (int i = 1; i <= n - 2; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    int k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  for (int l = 1; l <= m; ++l) ReferenceStage(n, 1 << l, re, im);
}

// Packs even samples into re and odd ones into im, so one half-length transform serves both. The
// incoming contents of im are never read. The packing can run in place because it reads at or
// ahead of the slot it writes.
void ReferenceReal(int n, float* re, float* im) {
  const int h = n / 2;
  for (int i = 0; i < h; ++i) {
    re[i] = re[2 * i];
    im[i] = re[2 * i + 1];
  }
  ReferenceComplex(h, re, im);
  for (int i = 1; i <= n / 4 - 1; ++i) {
    const int im_ = h - i, ip2 = i + h, ipm = im_ + h;
    // Conjugate symmetry between bin i and its mirror h - i separates the two spectra: the even
    // samples' stays in the lower half, the odd samples' goes to the upper.
    re[ip2] = (im[i] + im[im_]) * 0.5f;
    re[ipm] = re[ip2];
    im[ip2] = -(re[i] - re[im_]) * 0.5f;
    im[ipm] = -im[ip2];
    re[i] = (re[im_] + re[i]) * 0.5f;
    re[im_] = re[i];
    im[i] = (im[i] - im[im_]) * 0.5f;
    im[im_] = -im[i];
  }
  // Bins 0 and n / 4 are their own mirrors, so the real part belongs to the even samples and the
  // imaginary part to the odd ones. The imaginary parts must be moved before the next line clears
  // them.
  re[3 * n / 4] = im[n / 4];
  re[h] = im[0];
  im[3 * n / 4] = im[h] = im[n / 4] = im[0] = 0;
  ReferenceStage(n, n, re, im);
}

std::vector<float> Noise(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> d(0.0f, 1.0f);
  std::vector<float> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

// Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Fft, RealTransformGivesTheSameBitsAsTheLiteralRules) {
  for (const int n : {8, 64, 1024, 4096, 8192}) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
      auto re = Noise(n, seed), im = std::vector<float>(n, 0.0f);
      auto rre = re, rim = im;
      FftReal(n, re.data(), im.data());
      ReferenceReal(n, rre.data(), rim.data());
      EXPECT_TRUE(SameBits(re, rre)) << "n=" << n;
      EXPECT_TRUE(SameBits(im, rim)) << "n=" << n;
    }
  }
}

TEST(Fft, ComplexTransformGivesTheSameBitsAsTheLiteralRules) {
  for (const int n : {2, 4, 2048, 8192}) {
    auto re = Noise(n, 7), im = Noise(n, 8);
    auto rre = re, rim = im;
    FftComplex(n, re.data(), im.data());
    ReferenceComplex(n, rre.data(), rim.data());
    EXPECT_TRUE(SameBits(re, rre)) << "n=" << n;
    EXPECT_TRUE(SameBits(im, rim)) << "n=" << n;
  }
}

TEST(Fft, RealTransformAgreesWithADoublePrecisionDft) {
  const int n = 4096;
  auto x = Noise(n, 11);
  auto re = x;
  std::vector<float> im(n);
  FftReal(n, re.data(), im.data());
  double worst = 0;
  // The direct sum costs n steps per bin, so only every 37th is checked; the odd stride reaches
  // both even and odd bins.
  for (int k = 0; k < n; k += 37) {
    double sr = 0, si = 0;
    for (int m = 0; m < n; ++m) {
      const double a = -2.0 * M_PI * static_cast<double>(k) * m / n;
      sr += x[m] * std::cos(a);
      si += x[m] * std::sin(a);
    }
    worst = std::max({worst, std::fabs(sr - re[k]), std::fabs(si - im[k])});
  }
  // Unit-variance noise sums to magnitudes near 64; single precision keeps ~1e-3.
  EXPECT_LT(worst, 5e-3);
}

TEST(Fft, ImpulseConstantAndCosine) {
  const int n = 4096;
  {
    std::vector<float> re(n, 0.0f), im(n, 0.0f);
    re[0] = 1.0f;
    FftReal(n, re.data(), im.data());
    for (int k = 0; k < n; ++k) {
      ASSERT_FLOAT_EQ(re[k], 1.0f) << k;
      ASSERT_NEAR(im[k], 0.0f, 1e-6) << k;
    }
  }
  {
    std::vector<float> re(n, 1.0f), im(n, 0.0f);
    FftReal(n, re.data(), im.data());
    EXPECT_FLOAT_EQ(re[0], static_cast<float>(n));  // no scaling
    for (int k = 1; k < n; ++k) ASSERT_NEAR(std::hypot(re[k], im[k]), 0.0, 1e-3) << k;
  }
  for (const int k0 : {1, 512, 1000, 2047}) {
    std::vector<float> re(n), im(n, 0.0f);
    for (int m = 0; m < n; ++m) re[m] = static_cast<float>(std::cos(2.0 * M_PI * k0 * m / n));
    FftReal(n, re.data(), im.data());
    EXPECT_NEAR(re[k0], n / 2.0, 0.05) << k0;
    EXPECT_NEAR(re[n - k0], n / 2.0, 0.05) << k0;
    EXPECT_NEAR(im[k0], -im[n - k0], 0.05) << k0;  // conjugate mirror
    // For k0 = 2047 this is bin 2048, which lies between the tone and its mirror at 2049, so it
    // must still be empty.
    const int next = k0 + 1;
    EXPECT_NEAR(std::hypot(re[next], im[next]), 0.0, 0.05) << k0;
  }
}

TEST(Fft, BlackmanWindowValues) {
  struct Case {
    int l;
    double value;
    double tolerance;
  };
  // The zero tolerance at 1024 demands the exact double, which ties the window to these rounded
  // constants rather than to a more precise pi.
  const Case cases[] = {
      {0, 0.0, 1e-15},
      {2048, 1.0, 1e-4},
      {1024, 0.42 - 0.5 * std::cos(6.2832 / 4) + 0.08 * std::cos(12.5664 / 4), 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(BlackmanWindow(c.l), c.value, c.tolerance) << c.l;
  // The rounded constants and the 4096 divisor make it slightly asymmetric.
  EXPECT_NE(BlackmanWindow(1), BlackmanWindow(4095));
  EXPECT_EQ(BlackmanTable()[777], BlackmanWindow(777));
}

}  // namespace
}  // namespace dalmire
