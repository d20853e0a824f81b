#ifndef EXAMPLE_COMMON_FRAME_FILES_H
#define EXAMPLE_COMMON_FRAME_FILES_H

#include <string>
#include <vector>

#include "frame_sink.h"

// The frames of a headless example program as PNG files: the options
// --screenshot FILE (the last presented frame, when the run ends) and
// --capture DIR (every presented frame as DIR/frame-NNNNN.png).
class FrameFiles : public FrameSink {
public:
    // Usage lines of the two options, to follow the common usage text.
    static const char* const USAGE;

    // Takes the two options out of argv and appends every other argument to
    // rest (argv[0] first). Paths are made absolute, since the programs may
    // change directory. False when an option lacks its value.
    bool takeOptions(int argc, char** argv, std::vector<char*>& rest);

    // After frame number `frame` (from 1) was presented. Throws
    // QEL::Exception when a file cannot be written.
    void framePresented(QEL::Context* context, int frame) override;
    // Once, when the frame loop has ended normally.
    void runEnded(QEL::Context* context) override;

    std::string screenshot;
    std::string captureDir;
};

// Writes the frame last presented by a context of the headless backend as an
// opaque PNG; throws QEL::Exception naming the path when it cannot.
void writeFramePng(QEL::Context* context, const std::string& path);

#endif
