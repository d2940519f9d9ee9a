#pragma once

namespace zavrin
{

// Whether the processor (and the system, which must save the wider registers) runs AVX, and AVX2,
// instructions. Asked once when the library loads; afterwards a read of a constant, so the audio
// thread may call it. Hot loops built a second time for AVX (with ZAVRIN_AVX_BUILD, which brings no
// fused multiply-add, so their arithmetic stays the plain build's bit for bit) pick their build
// with it.
bool processorHasAvx() noexcept;
bool processorHasAvx2() noexcept;

} // namespace zavrin

// Marks the AVX build of a hot loop: compiled for AVX with everything it calls inlined into it. On
// other processors the same code is compiled plainly; processorHasAvx() is false there, so it is
// never chosen.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define ZAVRIN_AVX_BUILD [[gnu::target("avx"), gnu::flatten]]
#else
#define ZAVRIN_AVX_BUILD
#endif
