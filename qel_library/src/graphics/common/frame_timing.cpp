/*
 * Keeps a fixed-size ring of per-frame timing records and turns a series of them into summary
 * statistics. record stamps each record with a running frame number and, once the ring is full,
 * overwrites the oldest. get indexes from oldest to newest, and the member summarize copies the
 * newest records out in that order before handing them to the static summarize, which works on any
 * contiguous array. windowRates cuts such an array into fixed-length windows, and the two clock
 * helpers read seconds from the monotonic and process CPU clocks.
 */
#include "qel/graphics/frame_timing.h"

#include "qel/exceptions/exception.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

namespace QEL {

const char* presentClockName(PresentClock clock) {
    switch (clock) {
    case PresentClock::FLIP_EVENT:
        return "flip event";
    case PresentClock::COPY_END:
        return "copy end";
    case PresentClock::SWAP_RETURN:
        return "swap return";
    }
    return "unknown";
}

// A capacity of 0 is raised to 1, so the modulo arithmetic below never divides by zero.
FrameTiming::FrameTiming(unsigned capacity) : ring(new FrameRecord[capacity ? capacity : 1]), capacity(capacity ? capacity : 1) {}

FrameTiming::~FrameTiming() { delete[] ring; }

void FrameTiming::record(FrameRecord record) {
    record.frame = ++total;
    // While the ring fills, records go after the newest one. Once it is full, the oldest slot at
    // first is overwritten and first moves on: with capacity 3, the fourth record replaces the
    // first, and get(0) then returns the second.
    if (count < capacity) {
        ring[(first + count) % capacity] = record;
        count++;
    } else {
        ring[first] = record;
        first = (first + 1) % capacity;
    }
}

void FrameTiming::clear() {
    count = 0;
    first = 0;
    total = 0;
}

const FrameRecord& FrameTiming::get(unsigned i) const {
    if (i >= count)
        throw Exception("FrameTiming::get: index out of range");
    return ring[(first + i) % capacity];
}

FrameTimingSummary FrameTiming::summarize(double refreshPeriod, unsigned last) const {
    // A last of 0, or one above the number held, means every held record; otherwise the newest
    // last records are taken, oldest first.
    unsigned n = last == 0 || last > count ? count : last;
    std::vector<FrameRecord> series(n);
    for (unsigned i = 0; i < n; i++)
        series[i] = get(count - n + i);
    return summarize(series.data(), n, refreshPeriod);
}

namespace {

// Nearest rank: the smallest interval that at least `fraction` of them do
// not exceed.
double percentile(const std::vector<double>& sorted, double fraction) {
    // Example: with four sorted intervals, fraction 0.5 gives rank 2 and so sorted[1], while
    // fraction 0.99 gives rank 4, the largest.
    size_t rank = static_cast<size_t>(std::ceil(fraction * sorted.size()));
    return sorted[rank == 0 ? 0 : rank - 1];
}

} // namespace

FrameTimingSummary FrameTiming::summarize(const FrameRecord* records, unsigned n, double refreshPeriod) {
    FrameTimingSummary summary;
    summary.frames = n;
    if (n == 0)
        return summary;
    double cpu = 0;
    // With two or more records, the first record's CPU time is left out, so the mean covers the
    // n-1 frames that also have an interval: CPU times 0.004, 0.006 and 0.008 give 0.014 / 2 =
    // 0.007.
    for (unsigned i = 0; i < n; i++) {
        if (i > 0 || n == 1)
            cpu += records[i].cpuSeconds;
        summary.rendered += records[i].rendered;
    }
    summary.meanCpuSeconds = cpu / (n > 1 ? n - 1 : 1);
    if (n < 2)
        return summary;

    std::vector<double> intervals(n - 1);
    for (unsigned i = 1; i < n; i++) {
        intervals[i - 1] = records[i].presentedAt - records[i - 1].presentedAt;
        if (records[i].hasSequence && records[i - 1].hasSequence) {
            // Unsigned difference: the kernel's 32-bit sequence wraps.
            uint32_t gap = records[i].vblankSequence - records[i - 1].vblankSequence;
            if (gap > 1)
                summary.missedVblanks += gap - 1;
        }
    }
    double span = records[n - 1].presentedAt - records[0].presentedAt;
    // Mean interval and rate come from the first and last timestamps only: 61 records spanning 1.0
    // s give 60 frames per second.
    summary.meanInterval = span / (n - 1);
    summary.rate = span > 0 ? (n - 1) / span : 0;

    std::vector<double> sorted(intervals);
    std::sort(sorted.begin(), sorted.end());
    summary.medianInterval = percentile(sorted, 0.5);
    summary.p90Interval = percentile(sorted, 0.9);
    summary.p99Interval = percentile(sorted, 0.99);
    summary.maxInterval = sorted.back();

    // A stutter is an interval longer than 1.5 refresh periods, or 1.5 medians when no period is
    // given: a period of 0.016 s flags intervals over 0.024 s.
    double limit = 1.5 * (refreshPeriod > 0 ? refreshPeriod : summary.medianInterval);
    for (double interval : intervals)
        if (interval > limit)
            summary.stutters++;
    if (summary.meanInterval > 0)
        summary.cpuShare = summary.meanCpuSeconds / summary.meanInterval;
    return summary;
}

unsigned FrameTiming::windowRates(const FrameRecord* records, unsigned n, double window, double* rates,
                                  unsigned maxWindows) {
    if (n == 0 || window <= 0)
        return 0;
    double start = records[0].presentedAt;
    unsigned windows = 0;
    unsigned i = 1;
    // A window counts only once the last record reaches its end, so a partial last window is
    // dropped. i carries over between windows, so each record after the first lands in one window,
    // and a record exactly at a window's end counts in the next. Example: times 0, 0.4, 0.8, 1.2
    // and 2.1 with a window of 1 give rates 2 and 1, and the call returns 2.
    while (windows < maxWindows) {
        double end = start + window * (windows + 1);
        if (records[n - 1].presentedAt < end)
            break;
        unsigned frames = 0;
        for (; i < n && records[i].presentedAt < end; i++)
            frames++;
        rates[windows++] = frames / window;
    }
    return windows;
}

double monotonicSeconds() {
    timespec now;
    // CLOCK_MONOTONIC does not jump when the wall clock is set, so differences of these values are
    // true intervals.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

double processCpuSeconds() {
    timespec now;
    // CPU time used by all threads of the process, not wall time.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

} // namespace QEL
