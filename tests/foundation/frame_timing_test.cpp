/*
 * Checks FrameTiming over FrameRecords that hold presentation times and optional vblank sequence
 * numbers. The static summarize turns a run of records into interval percentiles, a maximum,
 * stutter and missed-vblank counts, a rate and a CPU share. An instance keeps the newest records
 * in a ring of fixed size and numbers every frame it is given. windowRates reports the rate of
 * each whole window of a given length. The helpers give every record 4 ms of CPU time, so the
 * expected CPU share is 0.004 divided by the mean interval.
 */
#include "qel/graphics/frame_timing.h"

#include "qel/exceptions/exception.h"

#include <gtest/gtest.h>

#include <vector>

using namespace QEL;

namespace {

// Records presented at the given times, with vblank sequences where given.
std::vector<FrameRecord> series(const std::vector<double>& times, const std::vector<uint32_t>& sequences = {}) {
    // Sequences may be fewer than times; records past the end of the list keep hasSequence false.
    std::vector<FrameRecord> records(times.size());
    for (size_t i = 0; i < times.size(); i++) {
        records[i].presentedAt = times[i];
        records[i].cpuSeconds = 0.004;
        if (i < sequences.size()) {
            records[i].vblankSequence = sequences[i];
            records[i].hasSequence = true;
        }
    }
    return records;
}

// Each time is start plus i periods rather than a running sum, so rounding does not build up over
// long series.
std::vector<double> steady(unsigned n, double period, double start = 0) {
    std::vector<double> times;
    for (unsigned i = 0; i < n; i++)
        times.push_back(start + i * period);
    return times;
}

} // namespace

TEST(FrameTimingSummary, SeriesGiveTheirIntervalsStuttersAndMissedVblanks) {
    const double p = 1.0 / 60;
    // 101 frames at 60 Hz with one interval of three periods at the end.
    std::vector<double> hitch = steady(100, p);
    // 100 intervals: 99 of one period and a last one of three. The nearest-rank 99th percentile is
    // the 99th smallest, still one period, while the maximum is 3p and the long interval is the
    // one stutter.
    hitch.push_back(hitch.back() + 3 * p);
    // 11 frames: intervals 1..10 ms, so the nearest-rank percentiles are exact.
    std::vector<double> ramp{0};
    // Intervals of 1 to 10 ms: nearest rank gives ceil(0.5 x 10) = 5th, that is 5 ms; ceil(0.9 x
    // 10) = 9th, 9 ms; ceil(0.99 x 10) = 10th, 10 ms.
    for (int i = 1; i <= 10; i++)
        ramp.push_back(ramp.back() + i * 0.001);

    // In "sequence gaps" the steps 2, 1 and 4 miss 1, 0 and 3 vblanks, and each interval of two
    // periods counts as a stutter. In "sequence wraps" the steps from 0xfffffffe to 0xffffffff and
    // then to 1 are 1 and 2 modulo 2^32, so one vblank is missed.
    struct Case {
        const char* name;
        std::vector<FrameRecord> records;
        double refresh;
        double median, p90, p99, max;
        unsigned stutters, missed;
    } cases[] = {
        {"steady 60 Hz", series(steady(61, p)), p, p, p, p, p, 0, 0},
        {"one long interval", series(hitch), p, p, p, p, 3 * p, 1, 0},
        {"ramp, refresh unknown", series(ramp), 0, 0.005, 0.009, 0.010, 0.010, 3, 0},
        {"sequence gaps", series(steady(4, 2 * p), {10, 12, 13, 17}), p, 2 * p, 2 * p, 2 * p, 2 * p, 3, 1 + 0 + 3},
        {"sequence wraps", series(steady(3, p), {0xfffffffeu, 0xffffffffu, 1}), p, p, p, p, p, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameTimingSummary s = FrameTiming::summarize(c.records.data(), unsigned(c.records.size()), c.refresh);
        EXPECT_EQ(s.frames, c.records.size());
        EXPECT_NEAR(s.medianInterval, c.median, 1e-9);
        EXPECT_NEAR(s.p90Interval, c.p90, 1e-9);
        EXPECT_NEAR(s.p99Interval, c.p99, 1e-9);
        EXPECT_NEAR(s.maxInterval, c.max, 1e-9);
        EXPECT_EQ(s.stutters, c.stutters);
        EXPECT_EQ(s.missedVblanks, c.missed);
        double span = c.records.back().presentedAt - c.records.front().presentedAt;
        // The rate is intervals over the time spanned, (n - 1) / span; 61 frames at 60 Hz give 60
        // over one second.
        EXPECT_NEAR(s.rate, (c.records.size() - 1) / span, 1e-6);
        EXPECT_NEAR(s.cpuShare, 0.004 / s.meanInterval, 1e-9);
    }
}

// A single frame has no interval, so the maximum and the rate stay 0; a null array with count 0 is
// accepted.
TEST(FrameTimingSummary, FewerThanTwoFramesHaveNoIntervals) {
    std::vector<FrameRecord> one = series({5.0});
    FrameTimingSummary s = FrameTiming::summarize(one.data(), 1, 0);
    EXPECT_EQ(s.frames, 1u);
    EXPECT_EQ(s.maxInterval, 0);
    EXPECT_EQ(s.rate, 0);
    EXPECT_EQ(FrameTiming::summarize(nullptr, 0, 0).frames, 0u);
}

TEST(FrameTimingRing, KeepsTheNewestRecordsAndNumbersEveryFrame) {
    // Capacity 4 while 10 records arrive: the ring keeps times 6 to 9, and their frame numbers 7
    // to 10 show the numbering starts at 1 and counts dropped records too.
    FrameTiming timing(4);
    for (int i = 0; i < 10; i++) {
        FrameRecord r;
        r.presentedAt = i;
        timing.record(r);
    }
    EXPECT_EQ(timing.getCount(), 4u);
    EXPECT_EQ(timing.getTotal(), 10u);
    for (unsigned i = 0; i < 4; i++) {
        EXPECT_EQ(timing.get(i).presentedAt, 6.0 + i);
        EXPECT_EQ(timing.get(i).frame, 7u + i);
    }
    // Indices run over the held records only, so 4 is past the end and throws.
    EXPECT_THROW(timing.get(4), Exception);
    // Summarizes the first two held records.
    EXPECT_EQ(timing.summarize(0, 2).frames, 2u);
    EXPECT_NEAR(timing.summarize().meanInterval, 1.0, 1e-12);
    timing.clear();
    EXPECT_EQ(timing.getCount(), 0u);
}

TEST(FrameTimingWindows, RatesPerWholeWindowShowThrottling) {
    // 60 Hz for 20 s, then 30 Hz for 15 s: three whole 10-s windows, the
    // last one throttled; the unfinished fourth is not reported.
    std::vector<double> times = steady(1201, 1.0 / 60);
    for (int i = 1; i <= 450; i++)
        times.push_back(20.0 + i / 30.0);
    std::vector<FrameRecord> records = series(times);
    double rates[8];
    unsigned n = FrameTiming::windowRates(records.data(), unsigned(records.size()), 10.0, rates, 8);
    ASSERT_EQ(n, 3u);
    EXPECT_NEAR(rates[0], 60, 0.11);
    EXPECT_NEAR(rates[1], 60, 0.11);
    EXPECT_NEAR(rates[2], 30, 0.11);
    // The output capacity caps the count: room for one rate returns 1.
    EXPECT_EQ(FrameTiming::windowRates(records.data(), unsigned(records.size()), 10.0, rates, 1), 1u);
}
