#ifndef EXAMPLE_COMMON_FRAME_WINDOW_H
#define EXAMPLE_COMMON_FRAME_WINDOW_H

#include "args.h"
#include "frame_sink.h"

// What the examples' frame loops do with the common options -f and --fps:
// the measured window of frames, one line per frame and the rates.
// Without --fps a line "Frame N" is printed per frame when everyFrame is
// set; with --fps and no window, "Frame N: " and the rate since the last
// frame; with a window, its rate once it is complete.
class FrameWindow {
public:
    FrameWindow(const t_args& args, bool everyFrame) : args(args), everyFrame(everyFrame) {}

    // Before frame `frame` (from 1) is drawn, with the measurement clock's
    // time in seconds: false when the window is complete and the loop ends.
    bool beginFrame(int frame, float now);
    // After the loop, with the frame count it reached and the clock's time.
    void end(int frameCount, float now);

private:
    t_args args;
    bool everyFrame;
    bool firstTime = true;
    float currentTime = 0, startTime = 0;
};

// Presents frame number `frame` through context->update() and hands it to
// the sink (when there is one); false when the context ends the loop.
bool presentFrame(QEL::Context* context, FrameSink* sink, int frame);

#endif
