#ifndef QEL_GRAPHICS_FRAME_TIMING_H
#define QEL_GRAPHICS_FRAME_TIMING_H

#include <cstdint>

namespace QEL {

// How a frame's presentation time was taken: the display path tells as
// exactly as it can when a frame reached the screen.
enum class PresentClock {
    // The page-flip event's timestamp (DRM/KMS), with its vblank sequence.
    FLIP_EVENT,
    // When the frame's copy into the framebuffer ended (fbdev copy).
    COPY_END,
    // When the buffer swap returned (a vendor fbdev window, offscreen).
    SWAP_RETURN,
};

const char* presentClockName(PresentClock clock);

// One presented frame.
struct FrameRecord {
    // Presented frames counted from 1.
    uint64_t frame = 0;
    // When the frame reached the screen, in seconds of CLOCK_MONOTONIC.
    double presentedAt = 0;
    // CPU time the process spent since the previous frame was presented.
    double cpuSeconds = 0;
    // Frames rendered for this one: itself and those dropped before it (where
    // frames are rendered without waiting and only the newest is shown).
    uint32_t rendered = 1;
    // The vblank sequence of the flip that showed it, where hasSequence.
    uint32_t vblankSequence = 0;
    bool hasSequence = false;
    PresentClock clock = PresentClock::SWAP_RETURN;
};

// What a series of frames shows. Intervals are between consecutive
// presentation times, in seconds; all zero for fewer than two frames.
struct FrameTimingSummary {
    unsigned frames = 0;
    unsigned long long rendered = 0;
    double meanInterval = 0;
    double medianInterval = 0;
    double p90Interval = 0;
    double p99Interval = 0;
    double maxInterval = 0;
    // Intervals longer than 1.5 refresh periods (1.5 median intervals
    // where the refresh period is not known).
    unsigned stutters = 0;
    // Vblanks between flips that showed no new frame, from gaps in the
    // sequence (0 where the path reports no sequence).
    unsigned missedVblanks = 0;
    // Presented frames per second over the series.
    double rate = 0;
    // Per interval: the first record's CPU time, spent before the series,
    // counts only in a series of one.
    double meanCpuSeconds = 0;
    // The CPU time per frame against the mean interval: near 1 means the
    // program, not the display or the GPU, sets the pace.
    double cpuShare = 0;
};

// The last records of presented frames, kept in a ring allocated once:
// recording a frame allocates nothing. Owned by the display context that
// presents the frames (Context::getFrameTiming), or by a program that keeps
// its own series.
class FrameTiming {
public:
    explicit FrameTiming(unsigned capacity = 1024);
    ~FrameTiming();
    FrameTiming(const FrameTiming&) = delete;
    FrameTiming& operator=(const FrameTiming&) = delete;

    // Adds a record, dropping the oldest when the ring is full. Its frame
    // number is set here, counting every record since construction.
    void record(FrameRecord record);
    void clear();

    unsigned getCapacity() const { return capacity; }
    // Records kept, at most the capacity.
    unsigned getCount() const { return count; }
    // Every record since construction or clear().
    uint64_t getTotal() const { return total; }
    // The i-th of the kept records, 0 the oldest; throws Exception outside.
    const FrameRecord& get(unsigned i) const;

    // Summarises the last `last` records kept (all where 0 or more).
    // `refreshPeriod` in seconds, 0 where unknown.
    FrameTimingSummary summarize(double refreshPeriod = 0, unsigned last = 0) const;

    // Summarises a series given as arrays (timestamps ascending).
    static FrameTimingSummary summarize(const FrameRecord* records, unsigned n, double refreshPeriod);
    // Presented frames per window of `window` seconds from the first
    // record's time, written to `rates` (at most `maxWindows`); returns the
    // number of whole windows.
    static unsigned windowRates(const FrameRecord* records, unsigned n, double window, double* rates,
                                unsigned maxWindows);

private:
    FrameRecord* ring;
    unsigned capacity;
    unsigned count = 0;
    unsigned first = 0;
    uint64_t total = 0;
};

// Seconds of CLOCK_MONOTONIC and of the process's CPU time, the clocks
// the records use.
double monotonicSeconds();
double processCpuSeconds();

} // namespace QEL

#endif
