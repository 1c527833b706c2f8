#pragma once

#include <vector>

typedef struct fftwf_plan_s* fftwf_plan;

namespace platform::audio {

// Magnitudes of a real FFT of a fixed size with a Hann window, scaled so that a full-scale sine
// reads about 1.0 in its bin. Plans with FFTW, whose planner is not thread-safe: make and use
// spectra on one thread.
class Spectrum {
public:
    explicit Spectrum(int size);
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    int size() const { return size_; }
    // samples: size() values; out: size() / 2 magnitudes (bin k is k * rate / size Hz).
    void magnitudes(const float* samples, float* out);

private:
    int size_;
    std::vector<float> window_;
    float scale_ = 0;
    float* input_ = nullptr;
    void* output_ = nullptr;
    fftwf_plan plan_ = nullptr;
};

}  // namespace platform::audio
