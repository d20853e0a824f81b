// sparkwell-headless: the demo drawn offscreen, with its frames written as
// PNG files on request. Takes the demo's options and two of its own.
#include <cstdio>
#include <vector>

#include "args.h"
#include "frame_files.h"
#include "sparkwell.h"

int main(int argc, char** argv) {
    FrameFiles frames;
    std::vector<char*> demoArgs;
    if (!frames.takeOptions(argc, argv, demoArgs)) {
        print_usage(argv[0]);
        fputs(FrameFiles::USAGE, stdout);
        return 1;
    }
    demoArgs.push_back(nullptr);
    return Sparkwell::run((int)demoArgs.size() - 1, demoArgs.data(), &frames, FrameFiles::USAGE);
}
