// sparkwell-headless: the demo drawn offscreen, with its frames written as
// PNG files on request. Takes the demo's options and two of its own.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "args.h"
#include "last_frame.h"
#include "image_encoders.h"
#include "qel/exceptions/exception.h"
#include "sparkwell.h"

static const char* headlessUsage =
    "Headless options:\n"
    "           --screenshot FILE     Write the last presented frame to FILE as a PNG\n"
    "           --capture DIR         Write every presented frame as DIR/frame-NNNNN.png\n"
    "\n";

// The demo changes into its executable's directory, so paths given
// relative to where the user started it are made absolute first.
static std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    return std::string(cwd.data()) + "/" + path;
}

// Creates the directory and any missing parents.
static bool makeDirectories(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (mkdir(path.substr(0, at).c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

class PngFrames : public Sparkwell::FrameSink {
public:
    std::string screenshot;
    std::string captureDir;

    void framePresented(QEL::Context* context, int frame) override {
        if (captureDir.empty())
            return;
        if (frame == 1 && !makeDirectories(captureDir))
            throw QEL::Exception(QEL::String("Can not create capture directory ") + captureDir.c_str());
        char name[32];
        snprintf(name, sizeof name, "/frame-%05d.png", frame);
        write(context, captureDir + name);
    }

    void runEnded(QEL::Context* context) override {
        if (!screenshot.empty())
            write(context, screenshot);
    }

private:
    static void write(QEL::Context* context, const std::string& path) {
        PngImage picture;
        picture.width = context->getWidth();
        picture.height = context->getHeight();
        picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        // Capturing every frame must not hold the demo up for long.
        picture.compression = 1;
        picture.rows.resize((size_t)picture.width * picture.height * 4);
        QELImpl::readLastFrame(context, picture.rows.data());
        // The surface's alpha is whatever blending left; a screenshot is opaque.
        for (size_t i = 3; i < picture.rows.size(); i += 4)
            picture.rows[i] = 255;
        std::string bytes = makePng(picture);
        FILE* file = fopen(path.c_str(), "wb");
        bool written = file && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        if (file && fclose(file) != 0)
            written = false;
        if (!written)
            throw QEL::Exception(QEL::String("Can not write frame to ") + path.c_str());
    }
};

static int usage(const char* program) {
    print_usage(program);
    fputs(headlessUsage, stdout);
    return 1;
}

int main(int argc, char** argv) {
    PngFrames frames;
    std::vector<char*> demoArgs;
    demoArgs.push_back(argv[0]);
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--screenshot" || arg == "--capture") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0')
                return usage(argv[0]);
            std::string value = absolutePath(argv[++i]);
            (arg == "--screenshot" ? frames.screenshot : frames.captureDir) = value;
        } else {
            demoArgs.push_back(argv[i]);
        }
    }
    demoArgs.push_back(nullptr);
    return Sparkwell::run((int)demoArgs.size() - 1, demoArgs.data(), &frames, headlessUsage);
}
