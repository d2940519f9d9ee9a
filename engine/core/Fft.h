#pragma once

namespace zavrin
{

// In-place radix-2 complex FFT over separate real and imaginary arrays of length n, a power of two.
// The forward transform is unscaled; the inverse scales by 1/n, so it undoes the forward one.
// Lengths below 2, and lengths that are no power of two, leave the data unchanged. Allocates
// nothing and keeps no twiddle table (a stage works its factors out on the stack).
void fftForward(float* real, float* imag, int n) noexcept;
void fftInverse(float* real, float* imag, int n) noexcept;

} // namespace zavrin
