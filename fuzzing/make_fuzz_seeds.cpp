// make_fuzz_seeds DIR: writes the seed corpus of every harness into
// DIR/<harness>/, one file per seed.

#include <cstdio>
#include <string>
#include <sys/stat.h>

#include "seed_content.h"

using namespace QELFuzz;

// Makes dir, then writes each named file into it as raw bytes. It stops at the first file that
// cannot be opened or fully written, leaves the files written before it in place, and returns
// false.
static bool writeAll(const std::string& dir, const NamedFiles& files) {
    // The result is not checked, so an existing directory is simply reused. One that cannot be
    // made shows up as the next fopen failing.
    mkdir(dir.c_str(), 0755);
    for (const auto& f : files) {
        std::string path = dir + "/" + f.first;
        FILE* out = std::fopen(path.c_str(), "wb");
        if (!out || std::fwrite(f.second.data(), 1, f.second.size(), out) != f.second.size()) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write %s\n", path.c_str());
            if (out)
                std::fclose(out);
            return false;
        }
        std::fclose(out);
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    mkdir(root.c_str(), 0755);
    NamedFiles allImages;
    // Each decoder's images go to its own harness and are also gathered for the texture harness,
    // whose loader takes any decoder.
    for (const char* format : {"png", "jpeg", "pkm"}) {
        NamedFiles images = sampleImages(format);
        allImages.insert(allImages.end(), images.begin(), images.end());
        if (!writeAll(root + "/bitmap_" + format + "_fuzzer", images))
            return 1;
    }
    // The && chain stops at the first harness that fails, so later directories are left unwritten.
    bool ok = writeAll(root + "/texture2d_fuzzer", allImages) && writeAll(root + "/ekb_scene_fuzzer", sampleScenes()) &&
              writeAll(root + "/descriptor_fuzzer", sampleDescriptorInputs()) &&
              writeAll(root + "/font_fuzzer", sampleFonts());
    return ok ? 0 : 1;
}
