// Forward FFTs in single precision with twiddles by recurrence and no scaling. Their
// exact rounding fixes the magnitudes that the receiver compares against constants.
#pragma once

#include <array>

namespace dalmire {

inline constexpr double kPi = 3.1415926535897936;

// In place, n a power of two. re[k] + i im[k] = sum x[m] e^(-2 pi i k m / n).
void FftComplex(int n, float* re, float* im);

// n real samples in re[0..n-1]; returns the full n-point spectrum in re and im.
void FftReal(int n, float* re, float* im);

// Blackman window over 4096 points with the rounded constants 6.2832 and 12.5664 and the
// divisor 4096, in double precision.
double BlackmanWindow(int l);

// BlackmanWindow(0..4095), computed once.
const std::array<double, 4096>& BlackmanTable();

}  // namespace dalmire
