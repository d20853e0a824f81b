/*
 * Drives the examples' frame loops: beginFrame prints each frame's line or rate and ends the loop
 * once the -f window is complete, end prints the window's rate, and presentFrame presents a frame
 * and passes it to an optional sink.
 */
#include "frame_window.h"

#include <cstdio>

bool FrameWindow::beginFrame(int frame, float now) {
    if (args.print_fps && args.start_frame == 0)
        currentTime = now;
    if (args.print_fps && args.start_frame != 0 && args.start_frame == frame)
        startTime = now;
    if (firstTime) {
        firstTime = false;
        startTime = currentTime;
    }
    if (args.start_frame != 0 && frame >= args.start_frame + args.number_of_frames)
        return false;
    if (args.print_fps && args.start_frame == 0) {
        printf("Frame %d: ", frame);
        printf("%.3f fps\n", 1.0f / (currentTime - startTime));
        startTime = currentTime;
    } else if (everyFrame) {
        printf("Frame %d\n", frame);
    }
    // A run piped into a log is often ended by a signal.
    fflush(stdout);
    return true;
}

void FrameWindow::end(int frameCount, float now) {
    if (args.print_fps && args.start_frame != 0)
        printf("%.3f fps\n", (float)(frameCount - args.start_frame - 1) / (now - startTime));
}

bool presentFrame(QEL::Context* context, FrameSink* sink, int frame) {
    bool more = context->update();
    if (sink)
        sink->framePresented(context, frame);
    return more;
}
