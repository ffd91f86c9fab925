#include "modem/fft.h"

#include <cmath>
#include <cstring>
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
  // Swap pairs of the bit-reversal sort, per log2(n), and the order they produce.
  std::vector<std::pair<int, int>> swaps[13];
  std::vector<int> order[13];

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
      order[m].resize(n);
      for (int i = 0; i < n; ++i) order[m][i] = i;
      for (const auto& [a, b] : swaps[m]) std::swap(order[m][a], order[m][b]);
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

// The vector helpers below are always inlined; no vector ever crosses a call boundary,
// so the ABI note about passing them without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

// Plain vectors of floats: each lane does exactly the single-precision operations of
// the scalar loop (nothing is fused), so the results are the same bits, only sooner.
typedef float V8 __attribute__((vector_size(32)));
typedef float V4 __attribute__((vector_size(16)));

// On x86 the lane loops are compiled twice, with and without AVX2, and the loader picks
// one for the processor. Elsewhere (arm64: NEON), and under clang (the fuzzing build), which
// refuses the 8-lane helpers in a clone built without AVX, the same vector code is compiled
// once for the target's own lanes; the lanes do the same operations either way, so the
// bits agree.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
#define DALMIRE_LANE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define DALMIRE_LANE_CLONES
#endif

template <class V>
[[gnu::always_inline]] inline V Load(const float* p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
[[gnu::always_inline]] inline void Store(float* p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// One butterfly on lanes: (a, b) with twiddle (wr, wi) becomes (a + t, a - t).
template <class V>
[[gnu::always_inline]] inline void Butterfly(V& ar, V& ai, V& br, V& bi, V wr, V wi) {
  const V tr = br * wr - bi * wi;
  const V ti = br * wi + bi * wr;
  br = ar - tr;
  bi = ai - ti;
  ar = ar + tr;
  ai = ai + ti;
}

// One decimation-in-time stage of half-span le2 over n points. The butterflies of a
// stage are independent, so visiting them group by group gives the same bits as
// visiting them twiddle by twiddle.
template <class V>
[[gnu::always_inline]] inline void StageLanes(int n, int le2, float* re, float* im, const float* ur,
                                              const float* ui) {
  constexpr int w = sizeof(V) / sizeof(float);
  for (int base = 0; base < n; base += 2 * le2) {
    float* r0 = re + base;
    float* i0 = im + base;
    float* r1 = r0 + le2;
    float* i1 = i0 + le2;
    for (int j = 0; j < le2; j += w) {
      V ar = Load<V>(r0 + j), ai = Load<V>(i0 + j), br = Load<V>(r1 + j), bi = Load<V>(i1 + j);
      Butterfly(ar, ai, br, bi, Load<V>(ur + j), Load<V>(ui + j));
      Store(r0 + j, ar);
      Store(i0 + j, ai);
      Store(r1 + j, br);
      Store(i1 + j, bi);
    }
  }
}

DALMIRE_LANE_CLONES void Stage(int n, int le2, float* re, float* im, const float* ur,
                               const float* ui) {
  if (le2 % 8 == 0) {
    StageLanes<V8>(n, le2, re, im, ur, ui);
    return;
  }
  for (int base = 0; base < n; base += 2 * le2) {
    for (int j = 0; j < le2; ++j) {
      float ar = re[base + j], ai = im[base + j];
      float br = re[base + j + le2], bi = im[base + j + le2];
      Butterfly(ar, ai, br, bi, ur[j], ui[j]);
      re[base + j] = ar;
      im[base + j] = ai;
      re[base + j + le2] = br;
      im[base + j + le2] = bi;
    }
  }
}

// Two consecutive stages, half-spans h and 2h, fused over groups of 4h points: every
// point meets exactly the operations of the two separate stages, in the same order, with
// half the passes over memory.
template <class V>
[[gnu::always_inline]] inline void StagePairLanes(int n, int h, float* re, float* im,
                                                  const float* ar, const float* ai, const float* br,
                                                  const float* bi) {
  constexpr int w = sizeof(V) / sizeof(float);
  for (int base = 0; base < n; base += 4 * h) {
    float* r0 = re + base;
    float* i0 = im + base;
    for (int j = 0; j < h; j += w) {
      V x0r = Load<V>(r0 + j), x0i = Load<V>(i0 + j);
      V x1r = Load<V>(r0 + h + j), x1i = Load<V>(i0 + h + j);
      V x2r = Load<V>(r0 + 2 * h + j), x2i = Load<V>(i0 + 2 * h + j);
      V x3r = Load<V>(r0 + 3 * h + j), x3i = Load<V>(i0 + 3 * h + j);
      const V awr = Load<V>(ar + j), awi = Load<V>(ai + j);
      Butterfly(x0r, x0i, x1r, x1i, awr, awi);
      Butterfly(x2r, x2i, x3r, x3i, awr, awi);
      Butterfly(x0r, x0i, x2r, x2i, Load<V>(br + j), Load<V>(bi + j));
      Butterfly(x1r, x1i, x3r, x3i, Load<V>(br + h + j), Load<V>(bi + h + j));
      Store(r0 + j, x0r);
      Store(i0 + j, x0i);
      Store(r0 + h + j, x1r);
      Store(i0 + h + j, x1i);
      Store(r0 + 2 * h + j, x2r);
      Store(i0 + 2 * h + j, x2i);
      Store(r0 + 3 * h + j, x3r);
      Store(i0 + 3 * h + j, x3i);
    }
  }
}

DALMIRE_LANE_CLONES void StagePair(int n, int h, float* re, float* im, const float* ar,
                                   const float* ai, const float* br, const float* bi) {
  if (h % 8 == 0) {
    StagePairLanes<V8>(n, h, re, im, ar, ai, br, bi);
  } else {
    StagePairLanes<V4>(n, h, re, im, ar, ai, br, bi);
  }
}

// The first two stages (half-spans 1 and 2) fused over groups of four points.
void FirstTwoStages(int n, float* re, float* im, const float* tw1r, const float* tw1i,
                    const float* tw2r, const float* tw2i) {
  const float a = tw1r[0], b = tw1i[0];
  const float c0 = tw2r[0], d0 = tw2i[0], c1 = tw2r[1], d1 = tw2i[1];
  for (int g = 0; g < n; g += 4) {
    float r0 = re[g], i0 = im[g], r1 = re[g + 1], i1 = im[g + 1];
    float r2 = re[g + 2], i2 = im[g + 2], r3 = re[g + 3], i3 = im[g + 3];
    Butterfly(r0, i0, r1, i1, a, b);
    Butterfly(r2, i2, r3, i3, a, b);
    Butterfly(r0, i0, r2, i2, c0, d0);
    Butterfly(r1, i1, r3, i3, c1, d1);
    re[g] = r0;
    im[g] = i0;
    re[g + 1] = r1;
    im[g + 1] = i1;
    re[g + 2] = r2;
    im[g + 2] = i2;
    re[g + 3] = r3;
    im[g + 3] = i3;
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

[[gnu::always_inline]] inline V8 Reverse(V8 v) {
#if defined(__clang__)
  return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
#else
  typedef int I8 __attribute__((vector_size(32)));
  return __builtin_shuffle(v, I8{7, 6, 5, 4, 3, 2, 1, 0});
#endif
}

// Even/odd frequency decomposition. Each step reads values that no earlier step of the
// same index changed, so reading all four first gives the same results; indices i and
// h - i never meet, so eight steps at a time (the upper ones reversed) do too.
DALMIRE_LANE_CLONES void SplitSpectrum(int n, float* re, float* im) {
  const int h = n / 2;
  const int last = n / 4 - 1;
  int i = 1;
  for (; i + 7 <= last; i += 8) {
    const int m = h - i - 7;  // lanes of the mirrored side, ascending
    const V8 ri = Load<V8>(re + i), ii = Load<V8>(im + i);
    const V8 rm = Reverse(Load<V8>(re + m)), imm = Reverse(Load<V8>(im + m));
    const V8 half = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const V8 upperRe = (ii + imm) * half;
    const V8 upperIm = -(ri - rm) * half;
    const V8 lowerRe = (rm + ri) * half;
    const V8 lowerIm = (ii - imm) * half;
    Store(re + i + h, upperRe);
    Store(re + m + h, Reverse(upperRe));
    Store(im + i + h, upperIm);
    Store(im + m + h, Reverse(-upperIm));
    Store(re + i, lowerRe);
    Store(re + m, Reverse(lowerRe));
    Store(im + i, lowerIm);
    Store(im + m, Reverse(-lowerIm));
  }
  for (; i <= last; ++i) {
    const int imx = h - i;
    const float ri = re[i], rm = re[imx], ii = im[i], imm = im[imx];
    const float upperRe = (ii + imm) * 0.5f;
    const float upperIm = -(ri - rm) * 0.5f;
    const float lowerRe = (rm + ri) * 0.5f;
    const float lowerIm = (ii - imm) * 0.5f;
    re[i + h] = upperRe;
    re[imx + h] = upperRe;
    im[i + h] = upperIm;
    im[imx + h] = -upperIm;
    re[i] = lowerRe;
    re[imx] = lowerRe;
    im[i] = lowerIm;
    im[imx] = -lowerIm;
  }
}

// The even/odd split, the bit-reversal sort and the first two stages in one pass: the
// points of each group of four are gathered straight from where the sort would have put
// them. `x` is a copy of the real input.
void SplitSortFirstStages(int h, const float* x, float* re, float* im, const int* order,
                          const Tables& t) {
  const float a = t.ur[0], b = t.ui[0];
  const float c0 = t.ur[1], d0 = t.ui[1], c1 = t.ur[2], d1 = t.ui[2];
  for (int g = 0; g < h; g += 4) {
    const int s0 = 2 * order[g], s1 = 2 * order[g + 1], s2 = 2 * order[g + 2],
              s3 = 2 * order[g + 3];
    float r0 = x[s0], i0 = x[s0 + 1], r1 = x[s1], i1 = x[s1 + 1];
    float r2 = x[s2], i2 = x[s2 + 1], r3 = x[s3], i3 = x[s3 + 1];
    Butterfly(r0, i0, r1, i1, a, b);
    Butterfly(r2, i2, r3, i3, a, b);
    Butterfly(r0, i0, r2, i2, c0, d0);
    Butterfly(r1, i1, r3, i3, c1, d1);
    re[g] = r0;
    im[g] = i0;
    re[g + 1] = r1;
    im[g + 1] = i1;
    re[g + 2] = r2;
    im[g + 2] = i2;
    re[g + 3] = r3;
    im[g + 3] = i3;
  }
}

// Stages from half-span le2 up to n/2 over the sorted data.
void LaterStages(int n, int le2, float* re, float* im, const Tables& t) {
  for (; 4 * le2 <= n && 2 * le2 <= kMaxCachedHalf && le2 >= 4; le2 *= 4) {
    StagePair(n, le2, re, im, &t.ur[le2 - 1], &t.ui[le2 - 1], &t.ur[2 * le2 - 1],
              &t.ui[2 * le2 - 1]);
  }
  for (; le2 < n; le2 *= 2) RunStage(n, le2, re, im);
}

}  // namespace

void FftComplex(int n, float* re, float* im) {
  if (n < 2) return;
  BitReverse(n, re, im);
  const Tables& t = GetTables();
  int le2 = 1;
  if (n >= 4) {
    FirstTwoStages(n, re, im, &t.ur[0], &t.ui[0], &t.ur[1], &t.ui[1]);
    le2 = 4;
  }
  LaterStages(n, le2, re, im, t);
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
  if (n >= 8 && n <= 4096) {
    float x[4096];
    std::memcpy(x, re, sizeof(float) * n);
    const Tables& t = GetTables();
    int m = 0;
    for (int c = h; c > 1; c /= 2) ++m;
    SplitSortFirstStages(h, x, re, im, t.order[m].data(), t);
    LaterStages(h, 4, re, im, t);
  } else {
    for (int i = 0; i < h; ++i) {
      re[i] = re[2 * i];
      im[i] = re[2 * i + 1];
    }
    FftComplex(h, re, im);
  }

  SplitSpectrum(n, re, im);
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
