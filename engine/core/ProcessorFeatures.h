#pragma once

namespace zavrin
{

// Whether the processor (and the system, which must save the wider registers) runs AVX
// instructions. Asked once when the library loads; afterwards a read of a constant, so the audio
// thread may call it. Hot loops built a second time for AVX (with `[[gnu::target("avx")]]`, which
// brings no fused multiply-add, so their arithmetic stays the plain build's bit for bit) pick
// their build with it.
bool processorHasAvx() noexcept;

} // namespace zavrin
