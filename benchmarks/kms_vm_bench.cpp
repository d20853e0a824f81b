// kms_vm_bench [FRAMES [DEMO_FRAMES]]: the board backend's KMS present loop
// against Debian's kmscube, and the demo on the fbdev-copy path against
// the KMS path, in one boot of the test VM (QEMU's bochs display at
// 640x480, Mesa's kms_swrast through GBM, emulated CPU). Builds its own
// initramfs (tests/vm/make_initramfs.sh) beside this program, runs
// guest/kms_bench.sh there and prints what it measured:
//
// - kmscube -c FRAMES, single-sampled and with 4x multisampling (-s 4), and
//   kms_present_loop FRAMES (one quad per frame, the engine's 4x
//   multisampled configuration), each timed by tests/vm/guest/kms_shim.so
//   from the first frame on the screen to the last, with the ratio of the
//   engine's rate to kmscube's;
// - sparkwell at 640x480 over DEMO_FRAMES frames after the first, as the
//   demo reports it with --fps, on each path.
//
// FRAMES is 300 and DEMO_FRAMES 6 by default (about four minutes).
// kmscube puts the first draw's shader compilation after its first frame on
// the screen, the engine before it: more frames weigh it less. Exits 1 when a run is
// missing or failed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kms_shim_report.h"
#include "qemu_machine.h"

namespace {

// What one run printed.
struct Run {
    bool ended = false;
    int status = -1;
    bool hasShim = false;
    KmsShimReport shim;
    double demoFps = 0; // the demo's last "N fps" line
    // The program's own timing: kmscube's last "Rendered" line,
    // kms_present_loop's "Presented" line.
    int ownFrames = 0;
    double ownSeconds = 0;
    std::vector<std::string> lines;
};

std::string shellQuote(const std::string& text) { return "'" + text + "'"; }

} // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 300;
    int demoFrames = argc > 2 ? atoi(argv[2]) : 6;
    if (argc > 3 || frames < 2 || demoFrames < 2) {
        fprintf(stderr, "usage: %s [FRAMES [DEMO_FRAMES]]   (at least 2 each)\n", argv[0]);
        return 1;
    }
    std::string imageDir = QEL_KMS_BENCH_DIR;
    std::string make = shellQuote(QEL_MAKE_INITRAMFS) + " " + shellQuote(imageDir) + " " +
                       shellQuote(QEL_SPARKWELL) + " " + shellQuote(QEL_PRESENT_LOOP) + " " +
                       shellQuote(QEL_KMS_SHIM) + " " + shellQuote(QEL_KMS_BENCH_SCRIPT);
    if (system(make.c_str()) != 0) {
        fprintf(stderr, "kms_vm_bench: the VM image could not be built\n");
        return 1;
    }

    std::map<std::string, Run> runs;
    double bootSeconds = 0, endSeconds = 0;
    try {
        MachineOptions options;
        options.qemu = QEL_QEMU;
        options.kernel = imageDir + "/vmlinux";
        options.initrd = imageDir + "/initramfs.img";
        options.workDir = imageDir + "/work";
        // The preferred mode is 640x480, for kmscube, the loop and fbdev.
        options.display = "bochs-display,xres=640,yres=480,xmax=1024,ymax=768";
        options.append = "console=ttyS0 quiet panic=-1 mitigations=off vt.global_cursor_default=0 "
                         "qel.modules=evdev,psmouse,bochs qel.run=kms_bench.sh qel.args=" +
                         std::to_string(frames) + "," + std::to_string(demoFrames);
        QemuMachine machine(options);
        std::string line;
        if (!machine.waitForLine("QEL-VM: start ", line, 180))
            throw std::runtime_error("the guest did not start the benchmark");
        bootSeconds = machine.seconds();
        Run* current = nullptr;
        while (machine.nextLine(line, 600)) {
            char name[64];
            int status = 0;
            if (sscanf(line.c_str(), "QEL-BENCH: begin %63s", name) == 1) {
                current = &runs[name];
                printf("kms_vm_bench: %s at %.1f s\n", name, machine.seconds());
                fflush(stdout);
                continue;
            }
            if (line.compare(0, 8, "QEL-VM: ") == 0 && line.find(" exit ") != std::string::npos)
                break;
            if (!current)
                continue;
            if (sscanf(line.c_str(), "QEL-BENCH: end %63s %d", name, &status) == 2) {
                current->ended = true;
                current->status = status;
                current = nullptr;
                continue;
            }
            current->lines.push_back(line);
            current->hasShim = current->hasShim || parseKmsShimReport(line, current->shim);
            double value = 0;
            int presented = 0;
            if (sscanf(line.c_str(), "%lf fps", &value) == 1 && line.find(" fps") != std::string::npos)
                current->demoFps = value;
            if (sscanf(line.c_str(), "Presented %d frames in %lf s", &presented, &value) == 2 ||
                sscanf(line.c_str(), "Rendered %d frames in %lf sec", &presented, &value) == 2) {
                current->ownFrames = presented;
                current->ownSeconds = value;
            }
        }
        endSeconds = machine.seconds();
        machine.tell("off");
        machine.waitForExit(60);
    } catch (const std::exception& e) {
        fprintf(stderr, "kms_vm_bench: %s\n", e.what());
        return 1;
    }

    bool complete = true;
    for (const char* name : {"kmscube", "kmscube-msaa", "engine", "demo-fbdev", "demo-kms"}) {
        Run& run = runs[name];
        bool needsShim = std::string(name) != "demo-fbdev";
        bool ok = run.ended && run.status == 0 && (!needsShim || run.hasShim) &&
                  (std::string(name).compare(0, 5, "demo-") != 0 || run.demoFps > 0);
        if (!ok) {
            complete = false;
            fprintf(stderr, "kms_vm_bench: the run %s is missing or failed (status %d); its lines:\n", name,
                    run.status);
            for (const std::string& printed : run.lines)
                fprintf(stderr, "  %s\n", printed.c_str());
        }
    }
    if (!complete)
        return 1;

    auto describe = [](const char* label, const Run& run) {
        const KmsShimReport& s = run.shim;
        printf("%-28s %4u frames at %ux%u in %7.3f s: %6.2f fps  (%u flips, %u events, %u refused, %u "
               "framebuffers)\n",
               label, s.frames, s.width, s.height, s.seconds, s.fps(), s.flips, s.events, s.refused,
               s.framebuffers);
        if (run.ownFrames > 0)
            printf("%-28s %4d frames by its own clock in %7.3f s\n", "", run.ownFrames, run.ownSeconds);
    };
    printf("\nPresent loop, first to last frame on the screen (booted in %.1f s, all runs done at %.1f s):\n",
           bootSeconds, endSeconds);
    describe("kmscube", runs["kmscube"]);
    describe("kmscube -s 4", runs["kmscube-msaa"]);
    describe("kms_present_loop (engine)", runs["engine"]);
    double engine = runs["engine"].shim.fps();
    printf("engine / kmscube:      %.2f\n", engine / runs["kmscube"].shim.fps());
    printf("engine / kmscube -s 4: %.2f\n", engine / runs["kmscube-msaa"].shim.fps());
    printf("\nsparkwell 640x480, %d frames after the first:\n", demoFrames);
    printf("%-28s %6.3f fps\n", "fbdev-copy", runs["demo-fbdev"].demoFps);
    printf("%-28s %6.3f fps\n", "KMS", runs["demo-kms"].demoFps);
    describe("  its frames on the screen", runs["demo-kms"]);
    return 0;
}
