// The cost of keeping a frame's timing: FrameTiming::record on a full
// ring, as every presented frame pays it (goal: under a microsecond), and
// the same with the two clock reads a record needs.

#include <benchmark/benchmark.h>

#include "qel/graphics/frame_timing.h"

using namespace QEL;

namespace {

void BM_FrameTimingRecord(benchmark::State& state) {
    FrameTiming timing;
    FrameRecord record;
    double t = 0;
    for (auto _ : state) {
        t += 0.016;
        record.presentedAt = t;
        record.cpuSeconds = 0.004;
        timing.record(record);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(timing.getTotal());
}

void BM_FrameTimingRecordWithClocks(benchmark::State& state) {
    FrameTiming timing;
    FrameRecord record;
    double lastCpu = processCpuSeconds();
    for (auto _ : state) {
        record.presentedAt = monotonicSeconds();
        double cpu = processCpuSeconds();
        record.cpuSeconds = cpu - lastCpu;
        lastCpu = cpu;
        timing.record(record);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(timing.getTotal());
}

} // namespace

BENCHMARK(BM_FrameTimingRecord);
BENCHMARK(BM_FrameTimingRecordWithClocks);

BENCHMARK_MAIN();
