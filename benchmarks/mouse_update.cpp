// Draining queued input events: OLKLinuxMouse::update() with its batched
// reads against the bare cost of one read() per record.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "system/inputdevice_modules/evdev_mouse/olk_linux_mouse.h"

#include <linux/input.h>

namespace {

// fill() sends all of these in one write on the pipe, so staying under the pipe's capacity keeps
// that write from waiting for a reader.
const int kEvents = 1000; // fits a default 64 KiB pipe at 24 bytes each

std::vector<input_event> motion() {
    std::vector<input_event> events(kEvents);
    for (int i = 0; i < kEvents; i++) {
        events[i] = input_event{};
        events[i].type = EV_REL;
        events[i].code = (unsigned short)(i % 2 ? REL_Y : REL_X);
        // i % 3 - 1 cycles -1, 0, 1 (i = 0, 1, 2), while even records move X and odd ones Y.
        events[i].value = i % 3 - 1;
    }
    return events;
}

void fill(int fd, const std::vector<input_event>& events) {
    if (write(fd, events.data(), events.size() * sizeof(input_event)) < 0)
        abort();
}

void BM_MouseUpdate(benchmark::State& state) {
    int ends[2];
    if (pipe(ends) != 0)
        abort();
    // This pipe keeps blocking reads, unlike BM_OneReadPerRecord's; the mouse is handed only the
    // read end.
    QELImpl::OLKLinuxMouse* mouse = new QELImpl::OLKLinuxMouse(ends[0], 800, 600);
    std::vector<input_event> events = motion();
    for (auto _ : state) {
        // Only the draining is timed: refilling the pipe happens with the clock paused.
        state.PauseTiming();
        fill(ends[1], events);
        state.ResumeTiming();
        benchmark::DoNotOptimize(mouse->update());
    }
    // Items are records, so items per second compare directly with BM_OneReadPerRecord.
    state.SetItemsProcessed(state.iterations() * kEvents);
    mouse->release();
    close(ends[1]);
}
BENCHMARK(BM_MouseUpdate);

void BM_OneReadPerRecord(benchmark::State& state) {
    int ends[2];
    // Non-blocking, so the read loop ends with a failed read once the pipe is empty instead of
    // waiting.
    if (pipe2(ends, O_NONBLOCK) != 0)
        abort();
    std::vector<input_event> events = motion();
    for (auto _ : state) {
        state.PauseTiming();
        fill(ends[1], events);
        state.ResumeTiming();
        input_event event;
        long sum = 0;
        // One system call per 24-byte record; the first short or failed read ends the drain.
        while (read(ends[0], &event, sizeof event) == (ssize_t)sizeof event)
            sum += event.value;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEvents);
    close(ends[0]);
    close(ends[1]);
}
BENCHMARK(BM_OneReadPerRecord);

} // namespace

BENCHMARK_MAIN();
