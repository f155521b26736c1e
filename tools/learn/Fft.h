#pragma once

#include <complex>
#include <memory>

/**
    Forward Fourier transforms of single-precision signals by FFTW, for the meters of the learning
    engine and the render's figures.

    FFTW's planner is not thread-safe while its execution is: a plan is made once per size and
    kind for the whole process, under a lock, on arrays of FFTW's own alignment, and every
    transform of that size then runs it on its own arrays of the same alignment, on any thread
    (the renderer measures several files at once). Plans are made with FFTW_ESTIMATE, which picks
    them from the size and the processor's vector instructions alone, never by timing: the same
    input gives the same figures on every run, and so the same learned settings.
*/
namespace Fft
{
    /** Frees an array that FFTW allocated. */
    struct FreeArray
    {
        void operator() (void* memory) const noexcept;
    };

    template <typename Sample>
    using Array = std::unique_ptr<Sample[], FreeArray>;

    /** A real signal of `size` samples to its bins 0 to size / 2. */
    class Real
    {
    public:
        explicit Real (int size);

        int getSize() const noexcept { return size; }

        /** The `size` samples to transform (zeros at first); the transform leaves them as they are. */
        float* getInput() noexcept { return input.get(); }

        /** Bins 0 to size / 2 of the last transform, unscaled; bin k lies at k × sample rate / size Hz. */
        const std::complex<float>* getBins() const noexcept { return bins.get(); }

        void perform() noexcept;

    private:
        int size;
        Array<float> input;
        Array<std::complex<float>> bins;
        void* plan;
    };

    /** A complex signal of `size` samples to its `size` bins. */
    class Complex
    {
    public:
        explicit Complex (int size);

        int getSize() const noexcept { return size; }

        /** The `size` samples to transform (zeros at first); the transform leaves them as they are. */
        std::complex<float>* getInput() noexcept { return input.get(); }

        /** The `size` bins of the last transform, unscaled. */
        const std::complex<float>* getBins() const noexcept { return bins.get(); }

        void perform() noexcept;

    private:
        int size;
        Array<std::complex<float>> input, bins;
        void* plan;
    };
} // namespace Fft
