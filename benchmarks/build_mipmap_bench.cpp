// build_mipmap on a 2048x2048 RGBA level, one level and the whole chain
// down to 1x1 (as buildMipmaps makes it, without the uploads), next to a
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/common/build_mipmaps.h"

namespace {

const unsigned SIZE = 2048;

// Each byte is bits 24 to 31 of its index times a fixed constant, so every run builds the same 16
// MiB image (2048 * 2048 * 4 bytes).
std::vector<uint8_t> image() {
    std::vector<uint8_t> pixels((size_t)SIZE * SIZE * 4);
    for (size_t i = 0; i < pixels.size(); i++)
        pixels[i] = (uint8_t)(i * 2654435761u >> 24);
    return pixels;
}

void BM_BuildMipmap2048RGBA(benchmark::State& state) {
    std::vector<uint8_t> pixels = image();
    for (auto _ : state) {
        unsigned w = SIZE, h = SIZE;
        void* data = pixels.data();
        // build_mipmap overwrites w, h and data with the next level: the halved size and a new
        // array the caller must delete[], while pixels keeps the source.
        QELImpl::build_mipmap(w, h, GL_RGBA, data);
        benchmark::DoNotOptimize(data);
        delete[] (uint8_t*)data;
    }
    // Only the source level's bytes are counted, so all three benchmarks report rates against the
    // same 16 MiB.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)pixels.size());
}
BENCHMARK(BM_BuildMipmap2048RGBA)->Unit(benchmark::kMillisecond);

void BM_BuildMipmapChain2048RGBA(benchmark::State& state) {
    std::vector<uint8_t> pixels = image();
    for (auto _ : state) {
        unsigned w = SIZE, h = SIZE;
        void* data = pixels.data();
        // From 2048 x 2048, the loop makes eleven calls to reach 1 x 1.
        while (w != 1 || h != 1) {
            void* previous = data;
            QELImpl::build_mipmap(w, h, GL_RGBA, data);
            // The first source is the vector's own storage, so only arrays that build_mipmap
            // allocated are deleted.
            if (previous != pixels.data())
                delete[] (uint8_t*)previous;
        }
        benchmark::DoNotOptimize(data);
        // The 1 x 1 level is the last array left.
        delete[] (uint8_t*)data;
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)pixels.size());
}
BENCHMARK(BM_BuildMipmapChain2048RGBA)->Unit(benchmark::kMillisecond);

void BM_Memcpy2048RGBA(benchmark::State& state) {
    std::vector<uint8_t> pixels = image();
    for (auto _ : state) {
        uint8_t* copy = new uint8_t[pixels.size()];
        std::memcpy(copy, pixels.data(), pixels.size());
        benchmark::DoNotOptimize(copy);
        // Marks the copied bytes as observed so that the memcpy cannot be dropped.
        benchmark::ClobberMemory();
        delete[] copy;
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)pixels.size());
}
BENCHMARK(BM_Memcpy2048RGBA)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
