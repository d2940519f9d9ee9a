#pragma once

namespace zavrin
{

// In-place radix-2 complex FFT over separate real and imaginary arrays of length n, a power of two.
// The forward transform is unscaled; the inverse scales by 1/n, so it undoes the forward one.
// Lengths below 2, and lengths that are no power of two, leave the data unchanged. Allocates
// nothing: the stages' factors up to 2048 points come from a table filled before main, longer
// stages work theirs out on the stack.
void fftForward(float* real, float* imag, int n) noexcept;
void fftInverse(float* real, float* imag, int n) noexcept;

// fftForward of `real` with an imaginary part of +0s, bit for bit, without reading `imag` (it is
// only written): the first stages skip the work on the zeros. A length it cannot transform leaves
// `real` unchanged and sets the first n values of `imag` to +0.
void fftForwardReal(float* real, float* imag, int n) noexcept;

} // namespace zavrin
