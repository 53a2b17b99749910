#pragma once
// The spectrum of one captured packet: a 1024-point complex FFT (double, radix 2) and the
// 500 magnitudes the music lighting reduces to levels. Written here because the FFT
// libraries at hand are either large and GPL or float-only; the tables are built once.

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>

namespace quorix {

inline constexpr size_t kFftSize = 1024;
inline constexpr size_t kSpectrumBins = 500;
inline constexpr int32_t kSpectrumMax = 8192;

using FftBuffer = std::array<std::complex<double>, kFftSize>;
using Spectrum = std::array<int32_t, kSpectrumBins>;

class AudioFft {
public:
    // In place, forward (e^-i). The bit-reversal order and twiddle factors come from tables
    // shared by every instance.
    static void Transform(FftBuffer& data);
};

// The spectrum of up to 1024 signed sample values as they lie (channels interleaved; fewer
// values are padded with zeros): bin 0 is 0, bins 1–499 are ⌊√((re² + im²) / 1024)⌋, at most
// 8192. `work` is the caller's scratch area, so nothing is allocated per packet.
void ComputeSpectrum(const int16_t* values, size_t count, FftBuffer& work, Spectrum& out);

}  // namespace quorix
