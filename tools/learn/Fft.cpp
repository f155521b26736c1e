#include "Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <utility>

namespace
{
    enum class Kind
    {
        real,
        complex
    };

    template <typename Sample>
    Fft::Array<Sample> allocate (int count)
    {
        // fftwf_malloc aligns every array alike, which the shared plans' vector code relies on.
        auto* memory = fftwf_malloc (sizeof (Sample) * static_cast<size_t> (count));

        if (memory == nullptr)
            throw std::bad_alloc();

        Fft::Array<Sample> array (static_cast<Sample*> (memory));
        std::fill (array.get(), array.get() + count, Sample());
        return array;
    }

    fftwf_complex* asFftw (std::complex<float>* bins) noexcept
    {
        // std::complex<float> is laid out as fftwf_complex: two floats, the real part first.
        return reinterpret_cast<fftwf_complex*> (bins);
    }

    /** Every plan made, by kind and size: kept until the process ends, then destroyed, with what
        FFTW's planner holds. */
    struct Plans
    {
        std::mutex lock;
        std::map<std::pair<Kind, int>, fftwf_plan> made;

        ~Plans()
        {
            for (auto& entry : made)
                fftwf_destroy_plan (entry.second);

            fftwf_cleanup();
        }
    };

    /** The plan of one size and kind, made on first use. */
    fftwf_plan planFor (Kind kind, int size)
    {
        static Plans plans;
        const std::lock_guard<std::mutex> lock (plans.lock);
        auto& plan = plans.made[{ kind, size }];

        if (plan != nullptr)
            return plan;

        // The planner may write into the arrays it is given: scratch arrays of the same alignment.
        if (kind == Kind::real)
        {
            auto in = allocate<float> (size);
            auto out = allocate<std::complex<float>> (size / 2 + 1);
            plan = fftwf_plan_dft_r2c_1d (size, in.get(), asFftw (out.get()),
                                          FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        }
        else
        {
            auto in = allocate<std::complex<float>> (size);
            auto out = allocate<std::complex<float>> (size);
            plan = fftwf_plan_dft_1d (size, asFftw (in.get()), asFftw (out.get()), FFTW_FORWARD,
                                      FFTW_ESTIMATE | FFTW_PRESERVE_INPUT);
        }

        if (plan == nullptr)
        {
            plans.made.erase ({ kind, size });
            throw std::bad_alloc();
        }

        return plan;
    }
} // namespace

namespace Fft
{
    void FreeArray::operator() (void* memory) const noexcept
    {
        fftwf_free (memory);
    }

    Real::Real (int transformSize)
        : size (transformSize)
        , input (allocate<float> (size))
        , bins (allocate<std::complex<float>> (size / 2 + 1))
        , plan (planFor (Kind::real, size))
    {
    }

    void Real::perform() noexcept
    {
        fftwf_execute_dft_r2c (static_cast<fftwf_plan> (plan), input.get(), asFftw (bins.get()));
    }

    Complex::Complex (int transformSize)
        : size (transformSize)
        , input (allocate<std::complex<float>> (size))
        , bins (allocate<std::complex<float>> (size))
        , plan (planFor (Kind::complex, size))
    {
    }

    void Complex::perform() noexcept
    {
        fftwf_execute_dft (static_cast<fftwf_plan> (plan), asFftw (input.get()), asFftw (bins.get()));
    }
} // namespace Fft
