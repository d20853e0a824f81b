/*
 * Writes presented frames as PNG files for headless runs. takeOptions strips --screenshot and
 * --capture with their values from argv and passes every other argument on in rest; framePresented
 * writes each frame into the capture directory, creating it on frame 1, and runEnded writes the
 * screenshot once. writeFramePng reads the presented frame as RGBA, makes it opaque and throws a
 * QEL::Exception when the file cannot be fully written or closed.
 */
#include "frame_files.h"

#include <png.h>

#include <cstdio>

#include "paths.h"
#include "qel/exceptions/exception.h"
#include "qel/graphics/presented_frame.h"
#include "qel/host/image_encoders.h"

const char* const FrameFiles::USAGE =
    "Headless options:\n"
    "           --screenshot FILE     Write the last presented frame to FILE as a PNG\n"
    "           --capture DIR         Write every presented frame as DIR/frame-NNNNN.png\n"
    "\n";

void writeFramePng(QEL::Context* context, const std::string& path) {
    PngImage picture;
    picture.width = context->getWidth();
    picture.height = context->getHeight();
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    // Capturing every frame must not hold the program up for long.
    picture.compression = 1;
    // One RGBA byte quadruple per pixel: 176 x 224 takes 157,696 bytes.
    picture.rows.resize((size_t)picture.width * picture.height * 4);
    QEL::readPresentedFrame(context, picture.rows.data());
    // The surface's alpha is whatever blending left; a screenshot is opaque.
    for (size_t i = 3; i < picture.rows.size(); i += 4)
        picture.rows[i] = 255;
    std::string bytes = makePng(picture);
    FILE* file = fopen(path.c_str(), "wb");
    bool written = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose can fail while flushing buffered bytes, so a failed close also counts as not written.
    if (file && fclose(file) != 0)
        written = false;
    if (!written)
        throw QEL::Exception(QEL::String("Can not write frame to ") + path.c_str());
}

bool FrameFiles::takeOptions(int argc, char** argv, std::vector<char*>& rest) {
    rest.push_back(argv[0]);
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--screenshot" || arg == "--capture") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return false;
            std::string value = absolutePath(argv[++i]);
            (arg == "--screenshot" ? screenshot : captureDir) = value;
        } else {
            rest.push_back(argv[i]);
        }
    }
    return true;
}

void FrameFiles::framePresented(QEL::Context* context, int frame) {
    if (captureDir.empty())
        return;
    if (frame == 1 && !makeDirectories(captureDir))
        throw QEL::Exception(QEL::String("Can not create capture directory ") + captureDir.c_str());
    char name[32];
    // Frame 7 becomes "/frame-00007.png", and zero padding keeps names in frame order up to 99999.
    snprintf(name, sizeof name, "/frame-%05d.png", frame);
    writeFramePng(context, captureDir + name);
}

void FrameFiles::runEnded(QEL::Context* context) {
    if (!screenshot.empty())
        writeFramePng(context, screenshot);
}
