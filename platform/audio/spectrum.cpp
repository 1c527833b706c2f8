/*
 * Builds a Hann window and an FFTW real-to-complex plan once per size; each magnitudes call copies
 * windowed samples into the plan's input, runs the plan and scales the bin magnitudes.
 */
#include "platform/audio/spectrum.h"

#include <cmath>
#include <fftw3.h>
#include <numbers>

namespace platform::audio {

Spectrum::Spectrum(int size) : size_(size), window_(size) {
    float sum = 0;
    for (int i = 0; i < size; ++i) {
        window_[i] = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * i / size);
        sum += window_[i];
    }
    // The window sums to about size / 2, and a sine of amplitude A yields about A * sum / 2 in its
    // bin, so scaling by 2 / sum gives A.
    scale_ = 2 / sum;
    input_ = fftwf_alloc_real(size);
    auto* output = fftwf_alloc_complex(size / 2 + 1);
    output_ = output;
    // FFTW_ESTIMATE plans without trial runs, so planning leaves the buffers untouched.
    plan_ = fftwf_plan_dft_r2c_1d(size, input_, output, FFTW_ESTIMATE);
}

Spectrum::~Spectrum() {
    fftwf_destroy_plan(plan_);
    fftwf_free(static_cast<fftwf_complex*>(output_));
    fftwf_free(input_);
}

void Spectrum::magnitudes(const float* samples, float* out) {
    for (int i = 0; i < size_; ++i) input_[i] = samples[i] * window_[i];
    fftwf_execute(plan_);
    const auto* bins = static_cast<const fftwf_complex*>(output_);
    // The Nyquist bin, size / 2, is left out.
    for (int k = 0; k < size_ / 2; ++k) out[k] = std::hypot(bins[k][0], bins[k][1]) * scale_;
}

}  // namespace platform::audio
