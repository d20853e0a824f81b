#ifndef QEL_VIEW_VIEWER_H
#define QEL_VIEW_VIEWER_H

// qel-view FILE.EKB [OPTION]...: views any EKB scene. The entry and its
// frame loop live in viewer.cpp, the drawing in viewer_scene.cpp; the
// programs that link a backend (board_entry.cpp, headless_entry.cpp) only
// choose what happens to a presented frame.

#include "frame_sink.h"

namespace QelView {

// Sees every frame the loop presents (example_applications/common).
typedef ::FrameSink FrameSink;

// The viewer's usage lines after the common ones.
extern const char* const VIEWER_USAGE;

// The viewer's entry. Options: the examples' common ones (size, -f, -fr,
// --fps, ...) and --orbit (start with the orbiting camera), --unlit
// (colours and maps without light), --up x|y|z (the scene's up axis: the
// file's own, else y), --hud (the rate, a frame-interval graph and the
// scene's node, batch and triangle counts in the top-left corner), --still
// (the orbit turns only by hand), --time SECONDS (the animation starts that
// far in). The standard
// shaders are found in data/ beside the executable, the scene's files beside the scene. On the board the console
// keyboard and the evdev mouse steer it where they exist: space pauses,
// the left and right arrows switch cameras, escape quits; dragging with the
// left button turns the orbit, with the right or middle one zooms.
// Returns 0 after a normal end, 1 after printing the usage text (followed
// by extraUsage) or a failure's message.
int run(int argc, char** argv, FrameSink* sink = nullptr, const char* extraUsage = nullptr);

} // namespace QelView

#endif
