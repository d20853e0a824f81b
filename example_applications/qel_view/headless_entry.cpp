// qel-view-headless: the viewer drawn offscreen, with its frames written as
// PNG files on request.
#include <cstdio>
#include <vector>

#include "args.h"
#include "frame_files.h"
#include "viewer.h"

int main(int argc, char** argv) {
    FrameFiles frames;
    std::vector<char*> viewerArgs;
    if (!frames.takeOptions(argc, argv, viewerArgs)) {
        print_usage((std::string(argv[0]) + " FILE.EKB").c_str());
        fputs(QelView::VIEWER_USAGE, stdout);
        fputs(FrameFiles::USAGE, stdout);
        return 1;
    }
    viewerArgs.push_back(nullptr);
    return QelView::run((int)viewerArgs.size() - 1, viewerArgs.data(), &frames, FrameFiles::USAGE);
}
