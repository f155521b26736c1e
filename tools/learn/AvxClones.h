#pragma once

/**
    Marks a function whose loops the compiler vectorises to be built twice, for AVX and for the
    baseline instruction set, the one the processor can run being picked when the program loads:
    twice the lanes for the analysis's transforms' neighbours (windowing, bin powers, sums). Every
    operation is the same IEEE operation in the same order either way (AVX alone brings no fused
    multiply-add, and the compiler reorders no floating-point arithmetic), so both give the same
    results bit for bit. Where the toolchain cannot pick at load time (Windows, Clang), or where the
    choosing itself cannot run (a sanitizer's build: the loader calls the instrumented chooser
    before the sanitizer's runtime is up, and it crashes), there is one build.
*/
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__ELF__)                     \
    && ! defined(__SANITIZE_THREAD__) && ! defined(__SANITIZE_ADDRESS__)
#define VASHORN_AVX_CLONES __attribute__ ((target_clones ("avx", "default")))
#else
#define VASHORN_AVX_CLONES
#endif
