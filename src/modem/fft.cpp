#include "modem/fft.h"

#include <cmath>
#include <utility>
#include <vector>

namespace dalmire {
namespace {

// Largest half-span with a cached twiddle row; covers every transform up to 4096 points.
constexpr int kMaxCachedHalf = 2048;

// Twiddles of one stage, produced exactly as the recurrence produces them.
void StageTwiddles(int le2, float* ur, float* ui) {
  const float sr = static_cast<float>(std::cos(kPi / le2));
  const float si = static_cast<float>(-std::sin(kPi / le2));
  float u = 1.0f;
  float v = 0.0f;
  for (int j = 0; j < le2; ++j) {
    ur[j] = u;
    ui[j] = v;
    const float t = u;
    u = t * sr - v * si;
    v = t * si + v * sr;
  }
}

struct Tables {
  // Row for half-span h starts at h - 1.
  std::vector<float> ur, ui;
  // Swap pairs of the bit-reversal sort, per log2(n).
  std::vector<std::pair<int, int>> swaps[13];

  Tables() : ur(2 * kMaxCachedHalf - 1), ui(2 * kMaxCachedHalf - 1) {
    for (int h = 1; h <= kMaxCachedHalf; h *= 2) StageTwiddles(h, &ur[h - 1], &ui[h - 1]);
    for (int m = 1; m <= 12; ++m) {
      const int n = 1 << m;
      int j = n / 2;
      for (int i = 1; i <= n - 2; ++i) {
        if (i < j) swaps[m].emplace_back(i, j);
        int k = n / 2;
        while (k <= j) {
          j -= k;
          k /= 2;
        }
        j += k;
      }
    }
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

void BitReverse(int n, float* re, float* im) {
  int m = 0;
  for (int c = n; c > 1; c /= 2) ++m;
  if (m <= 12) {
    for (const auto& [i, j] : GetTables().swaps[m]) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    return;
  }
  int j = n / 2;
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
}

// One decimation-in-time stage of half-span le2 over n points. The butterflies of a
// stage are independent, so visiting them group by group (which vectorises) gives the
// same bits as visiting them twiddle by twiddle.
void Stage(int n, int le2, float* __restrict re, float* __restrict im,
           const float* __restrict ur, const float* __restrict ui) {
  const int le = 2 * le2;
  for (int base = 0; base < n; base += le) {
    float* __restrict r0 = re + base;
    float* __restrict i0 = im + base;
    float* __restrict r1 = re + base + le2;
    float* __restrict i1 = im + base + le2;
    for (int j = 0; j < le2; ++j) {
      const float tr = r1[j] * ur[j] - i1[j] * ui[j];
      const float ti = r1[j] * ui[j] + i1[j] * ur[j];
      r1[j] = r0[j] - tr;
      i1[j] = i0[j] - ti;
      r0[j] = r0[j] + tr;
      i0[j] = i0[j] + ti;
    }
  }
}

void RunStage(int n, int le2, float* re, float* im) {
  if (le2 <= kMaxCachedHalf) {
    const Tables& t = GetTables();
    Stage(n, le2, re, im, &t.ur[le2 - 1], &t.ui[le2 - 1]);
    return;
  }
  std::vector<float> ur(le2), ui(le2);
  StageTwiddles(le2, ur.data(), ui.data());
  Stage(n, le2, re, im, ur.data(), ui.data());
}

}  // namespace

void FftComplex(int n, float* re, float* im) {
  if (n < 2) return;
  BitReverse(n, re, im);
  for (int le2 = 1; le2 < n; le2 *= 2) RunStage(n, le2, re, im);
}

void FftReal(int n, float* re, float* im) {
  if (n < 4) {
    // Too small for the even/odd split; a direct transform of n = 1 or 2.
    if (n == 2) {
      const float a = re[0], b = re[1];
      re[0] = a + b;
      re[1] = a - b;
      im[0] = im[1] = 0.0f;
    } else if (n == 1) {
      im[0] = 0.0f;
    }
    return;
  }
  const int h = n / 2;
  for (int i = 0; i < h; ++i) {
    re[i] = re[2 * i];
    im[i] = re[2 * i + 1];
  }
  FftComplex(h, re, im);

  for (int i = 1; i <= n / 4 - 1; ++i) {
    const int imx = h - i;
    const int ip2 = i + h;
    const int ipm = imx + h;
    re[ip2] = (im[i] + im[imx]) * 0.5f;
    re[ipm] = re[ip2];
    im[ip2] = -(re[i] - re[imx]) * 0.5f;
    im[ipm] = -im[ip2];
    re[i] = (re[imx] + re[i]) * 0.5f;
    re[imx] = re[i];
    im[i] = (im[i] - im[imx]) * 0.5f;
    im[imx] = -im[i];
  }
  re[3 * n / 4] = im[n / 4];
  re[h] = im[0];
  im[3 * n / 4] = 0.0f;
  im[h] = 0.0f;
  im[n / 4] = 0.0f;
  im[0] = 0.0f;

  RunStage(n, h, re, im);
}

double BlackmanWindow(int l) {
  return 0.42 - 0.5 * std::cos(6.2832 * l / 4096) + 0.08 * std::cos(12.5664 * l / 4096);
}

const std::array<double, 4096>& BlackmanTable() {
  static const std::array<double, 4096> table = [] {
    std::array<double, 4096> t{};
    for (int l = 0; l < 4096; ++l) t[l] = BlackmanWindow(l);
    return t;
  }();
  return table;
}

}  // namespace dalmire
