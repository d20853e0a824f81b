// sparkwell_soak [FRAMES [SAMPLE_EVERY]]: runs the demo's own entry, as
// sparkwell-headless would at 176 x 224 with a fixed rate, for FRAMES
// frames (20,000 by default), samples the resident memory every
// SAMPLE_EVERY frames (1,000) and after teardown, and checks that no
// engine object is left alive. Prints one "frame resident-KiB" line per
// sample and the growth from the first sample to the last frame; exits 1
// when the growth reaches 1 MiB or an object is left alive.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qel/system/object_monitor.h"
#include "sparkwell.h"

namespace {

long residentKiB() {
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "VmRSS: %ld kB", &kib) == 1)
            break;
    fclose(status);
    return kib;
}

class Sampler : public Sparkwell::FrameSink {
public:
    explicit Sampler(int every) : every(every) {}
    void framePresented(QEL::Context*, int frame) override {
        if (frame % every == 0) {
            samples.push_back({frame, residentKiB()});
            struct mallinfo2 heap = mallinfo2();
            heapKiB.push_back((long)((heap.uordblks + heap.hblkhd) / 1024));
        }
    }
    void runEnded(QEL::Context*) override {}

    int every;
    std::vector<std::pair<int, long>> samples;
    // What the program holds from malloc, to tell its own growth from the
    // allocator's and the driver's mappings.
    std::vector<long> heapKiB;
};

} // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 20000;
    int every = argc > 2 ? atoi(argv[2]) : 1000;
    if (frames < 1 || every < 1 || frames < every) {
        fprintf(stderr, "usage: %s [FRAMES [SAMPLE_EVERY]]\n", argv[0]);
        return 2;
    }
    std::string window = std::to_string(frames);
    const char* demoArgs[] = {argv[0], "-tiny", "-f", "1", window.c_str(), "-fr", "25", nullptr};
    Sampler sampler(every);
    // The demo's frame lines go to /dev/null; the samples to standard error.
    if (!freopen("/dev/null", "w", stdout))
        return 1;
    int status = Sparkwell::run(7, const_cast<char**>(demoArgs), &sampler);
    long afterTeardown = residentKiB();

    fprintf(stderr, "frame resident-KiB malloc-in-use-KiB\n");
    for (size_t i = 0; i < sampler.samples.size(); i++)
        fprintf(stderr, "%d %ld %ld\n", sampler.samples[i].first, sampler.samples[i].second, sampler.heapKiB[i]);
    fprintf(stderr, "after teardown %ld\n", afterTeardown);
    if (status != 0 || sampler.samples.empty()) {
        fprintf(stderr, "the demo failed (status %d)\n", status);
        return 1;
    }
    long growth = sampler.samples.back().second - sampler.samples.front().second;
    fprintf(stderr, "growth from frame %d to frame %d: %ld KiB\n", sampler.samples.front().first,
            sampler.samples.back().first, growth);
    bool alive = QEL::ObjectMonitor::anyAlive();
    fprintf(stderr, "objects alive after teardown: %s\n", alive ? "yes" : "none");
    if (alive)
        fprintf(stderr, "%s\n", QEL::ObjectMonitor::getStatusLog().getCharString());
    return growth >= 1024 || alive ? 1 : 0;
}
