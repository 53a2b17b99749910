#include "editors/audio/AudioFft.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorix {

namespace {

constexpr unsigned kLog2Size = 10;
static_assert(size_t(1) << kLog2Size == kFftSize);

struct FftTables {
    std::array<uint16_t, kFftSize> reversed{};
    // e^(-2πik/N) for k < N/2; stage s uses every (N / 2^s)-th entry.
    std::array<std::complex<double>, kFftSize / 2> twiddle{};

    FftTables() {
        for (unsigned i = 0; i < kFftSize; ++i) {
            unsigned r = 0;
            for (unsigned b = 0; b < kLog2Size; ++b) r |= ((i >> b) & 1u) << (kLog2Size - 1 - b);
            reversed[i] = uint16_t(r);
        }
        for (size_t k = 0; k < kFftSize / 2; ++k) {
            const double angle = -2.0 * std::numbers::pi * double(k) / double(kFftSize);
            twiddle[k] = {std::cos(angle), std::sin(angle)};
        }
    }
};

const FftTables& Tables() {
    static const FftTables tables;  // built once, read-only afterwards
    return tables;
}

}  // namespace

void AudioFft::Transform(FftBuffer& data) {
    const FftTables& t = Tables();
    for (size_t i = 0; i < kFftSize; ++i) {
        const size_t j = t.reversed[i];
        if (i < j) std::swap(data[i], data[j]);
    }
    // std::complex<double> is laid out as two doubles; plain arithmetic lets the compiler
    // keep the butterflies in registers (its operators check for infinities).
    double* d = reinterpret_cast<double*>(data.data());
    const double* tw = reinterpret_cast<const double*>(t.twiddle.data());
    for (size_t half = 1, stride = kFftSize / 2; half < kFftSize; half *= 2, stride /= 2) {
        for (size_t start = 0; start < kFftSize; start += 2 * half) {
            double* a = d + 2 * start;
            double* b = a + 2 * half;
            for (size_t k = 0; k < half; ++k) {
                const double wr = tw[2 * k * stride], wi = tw[2 * k * stride + 1];
                const double br = b[2 * k], bi = b[2 * k + 1];
                const double re = wr * br - wi * bi;
                const double im = wr * bi + wi * br;
                b[2 * k] = a[2 * k] - re;
                b[2 * k + 1] = a[2 * k + 1] - im;
                a[2 * k] += re;
                a[2 * k + 1] += im;
            }
        }
    }
}

void ComputeSpectrum(const int16_t* values, size_t count, FftBuffer& work, Spectrum& out) {
    count = values ? std::min(count, kFftSize) : 0;
    // Signed values as they are: an offset would add a full-scale step at every sign change.
    for (size_t i = 0; i < count; ++i) work[i] = {double(values[i]), 0.0};
    for (size_t i = count; i < kFftSize; ++i) work[i] = {0.0, 0.0};
    AudioFft::Transform(work);
    out[0] = 0;
    for (size_t k = 1; k < kSpectrumBins; ++k) {
        const double re = work[k].real(), im = work[k].imag();
        const double magnitude = std::floor(std::sqrt((re * re + im * im) / double(kFftSize)));
        out[k] = magnitude >= double(kSpectrumMax) ? kSpectrumMax : int32_t(magnitude);
    }
}

}  // namespace quorix
