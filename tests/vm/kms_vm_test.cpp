// The board backend's DRM/KMS path on a real kernel: QEMU's bochs display
// gives the guest a DRM card, Mesa renders through GBM with its kms_swrast
// driver. The programs run under guest/kms_run.sh, which puts the text
// console on the screen and writes a second line on it once the program
// has ended (the console shows it only if it was given back). The demo
// runs with guest/kms_shim.so preloaded, which counts the frames that reach
// the screen and the page-flip events, and holds the last frame on the
// screen for a screendump.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kms_shim_report.h"
#include "qemu_machine.h"
#include "vm_fixture.h"
#include "screen_image.h"

namespace {

// The console keeps the mode the kernel's fbdev emulation chose; a program
// that asks for 640x480 gets the mode of that size.
const char* const kDisplay = "bochs-display,xres=1024,yres=768,xmax=1024,ymax=768";
const unsigned kConsoleWidth = 1024, kConsoleHeight = 768;
const unsigned kWidth = 640, kHeight = 480;
const int kDemoFrames = 5;
// Seconds the shim keeps the last frame on the screen; the host takes its
// screendump as soon as it reads the shim's line.
const int kHoldSeconds = 3;

class KmsVm : public VmFixture {
protected:
    // Boots with the kernel command line's environment words (which the
    // kernel hands to init, and init to the program) and runs
    // kms_run.sh RUNNER_ARGS (commas for spaces).
    void boot(const std::string& scenario, const std::string& environment, const std::string& runnerArgs,
              const std::string& display = kDisplay, const std::string& modules = "bochs") {
        name = "kms " + scenario;
        MachineOptions options;
        options.kernel = std::string(QEL_VM_IMAGE_DIR) + "/vmlinux";
        options.initrd = std::string(QEL_VM_IMAGE_DIR) + "/initramfs.img";
        options.display = display;
        options.devices = devices;
        options.append = "console=ttyS0 quiet panic=-1 mitigations=off vt.global_cursor_default=0 "
                         "qel.modules=evdev,psmouse," + modules + " qel.run=kms_run.sh qel.args=" +
                         runnerArgs + " " + environment;
        startMachine("kms-" + scenario, options);
        std::string line;
        ASSERT_TRUE(machine->waitForLine("QEL-VM: start ", line, kBootSeconds)) << "the scenario did not start";
        startSeconds = machine->seconds();
    }

    // The screen once the console shows both of kms_run.sh's lines in the
    // console's own mode; fails after kStepSeconds.
    void expectConsoleBack() {
        std::string line;
        ASSERT_TRUE(machine->waitForLine("QEL-KMS: exit ", line, kStepSeconds, &lines)) << "the program did not end";
        exitLine = line;
        // fbcon's grey on black, 8x16 glyphs.
        const uint8_t grey[3] = {0xAA, 0xAA, 0xAA};
        PixelBox text;
        RgbImage screen = screenOnceItShows([&](const RgbImage& dump) {
            text = findColour(dump, grey, 16);
            return dump.width == kConsoleWidth && text.found && text.bottom >= 16;
        });
        EXPECT_EQ(screen.width, kConsoleWidth) << "the console's mode is not back";
        EXPECT_EQ(screen.height, kConsoleHeight) << "the console's mode is not back";
        EXPECT_TRUE(text.found && text.top < 16 && text.bottom >= 16 && text.bottom < 32 && text.right < 200)
            << "the console does not show its two lines: grey text from " << text.left << "," << text.top << " to "
            << text.right << "," << text.bottom;
        if (HasFailure())
            writePng(workDir + "/console.png", screen);
        consoleSeconds = machine->seconds();
    }

    // Screendumps until shows(screen) holds or kStepSeconds have passed;
    // the last one.
    template <class Shows> RgbImage screenOnceItShows(Shows shows) {
        double deadline = machine->seconds() + kStepSeconds;
        RgbImage screen;
        do
            screen = machine->screendump(workDir + "/screen.ppm");
        while (!shows(screen) && machine->seconds() < deadline);
        return screen;
    }

    KmsShimReport demoOnScreen(const std::string& scenario, const std::string& environment,
                               const std::string& display = kDisplay, const std::string& modules = "bochs",
                               unsigned redBits = 8, unsigned greenBits = 8, unsigned blueBits = 8);

    std::vector<std::string> devices; // more devices for the next boot
    RgbImage screen; // demoOnScreen's screendump of the last frame
    std::vector<std::string> lines; // the program's lines read so far
    std::string exitLine;
    double consoleSeconds = 0;
};

// The demo's frames on the KMS path against the host's headless frame (at
// the screen's depth: redBits, greenBits, blueBits); one framebuffer per
// buffer object and one flip event per frame after the first; the console
// back after a normal end. environment adds variables; the shim's report.
KmsShimReport KmsVm::demoOnScreen(const std::string& scenario, const std::string& environment,
                                  const std::string& display, const std::string& modules, unsigned redBits,
                                  unsigned greenBits, unsigned blueBits) {
    KmsShimReport shim;
    std::string options = format("-f 1 %d -fr 25 -w %u -h %u", kDemoFrames, kWidth, kHeight);
    RgbImage reference;
    EXPECT_TRUE(renderHeadless(options, "kms-" + scenario, reference));
    if (HasFailure())
        return shim;
    reference = reduceToDepth(reference, redBits, greenBits, blueBits);

    std::string args = guestArgs(options + " --fps");
    boot(scenario,
         format("QEL_DISPLAY=kms LD_PRELOAD=/qel/lib/kms_shim.so KMS_SHIM_HOLD=%d:%d ", kDemoFrames, kHoldSeconds) +
             environment,
         "sparkwell," + args, display, modules);
    if (HasFatalFailure())
        return shim;
    std::string line;
    if (!machine->waitForLine(format("kms-shim: holding frame %d", kDemoFrames), line, kBootSeconds, &lines)) {
        ADD_FAILURE() << "the last frame did not reach the screen";
        return shim;
    }
    screen = machine->screendump(workDir + "/screen.ppm");
    double frameSeconds = machine->seconds();
    // The mode of the requested size, the frame filling it. Silhouettes
    // differ by a pixel: the KMS frame is multisampled, while Mesa's
    // pbuffers (the headless frame) render single-sampled whatever their
    // configuration says, so one tile along an edge may hold a few more
    // such pixels than two renders of one kind.
    DifferenceLimits limits;
    limits.maxTilePixelsOver = 16;
    ImageDifference difference = expectScreen(screen, reference, limits, kWidth * kHeight);

    if (!machine->waitForLine("kms-shim: frames ", line, kStepSeconds, &lines)) {
        ADD_FAILURE() << "no report of the shim";
        return shim;
    }
    EXPECT_TRUE(parseKmsShimReport(line, shim)) << line;
    expectConsoleBack();
    EXPECT_EQ(exitLine, "QEL-KMS: exit 0");

    expectFramesPrinted(lines, kDemoFrames);
    float fps = 0;
    for (const std::string& printed : lines)
        sscanf(printed.c_str(), "%f fps", &fps);
    EXPECT_GT(fps, 0.0f) << "no rate reported";
    // Every frame reached the screen: the first by setting the mode, each
    // later one by a flip whose event arrived.
    EXPECT_EQ(shim.frames, (unsigned)kDemoFrames) << line;
    EXPECT_EQ(shim.width, kWidth) << line;
    EXPECT_EQ(shim.height, kHeight) << line;
    EXPECT_EQ(shim.setCrtcs, 1u) << line;
    EXPECT_EQ(shim.flips, (unsigned)kDemoFrames - 1) << line;
    EXPECT_EQ(shim.events, shim.flips) << line;
    EXPECT_EQ(shim.refused, 0u) << line;
    // One framebuffer per buffer object of the surface, gone with it.
    EXPECT_GE(shim.framebuffers, 2u) << line;
    EXPECT_LE(shim.framebuffers, 4u) << line;
    EXPECT_EQ(shim.removed, shim.framebuffers) << line;
    powerOff();
    report(format("kms demo %s: started %.1f s, last frame on the screen %.1f s, console back %.1f s; %.3f fps; "
                  "%u frames, %u flip events, %u framebuffers, %u atomic commits; %s",
                  scenario.c_str(), startSeconds, frameSeconds, consoleSeconds, fps, shim.frames, shim.events,
                  shim.framebuffers, shim.atomic, difference.describe().c_str()));
    return shim;
}

// The bochs driver offers atomic commits: the mode, connector and plane
// are set in one commit, tested first, and every flip is an atomic commit.
TEST_F(KmsVm, DemoFramesMatchTheHeadlessRenderAndTheConsoleComesBack) {
    KmsShimReport shim = demoOnScreen("demo", "");
    EXPECT_EQ(shim.tests, 1u);
    EXPECT_EQ(shim.atomic, shim.setCrtcs + shim.flips);
}

// Legacy mode setting and page flips by request, on the same card; the
// asynchronous flips asked for too, which bochs does not take (no
// DRM_CAP_ASYNC_PAGE_FLIP): one notice, and frames flipped on vblank.
TEST_F(KmsVm, LegacyModeSettingByRequestShowsTheSameFrames) {
    KmsShimReport shim = demoOnScreen("legacy", "QEL_DRM_ATOMIC=0 QEL_DRM_SWAP=async");
    EXPECT_EQ(shim.tests, 0u);
    EXPECT_EQ(shim.atomic, 0u);
    int notices = 0;
    for (const std::string& printed : lines)
        notices += printed == "QEL_DRM_SWAP=async: /dev/dri/card0 takes no asynchronous page flips; frames are "
                              "flipped on vblank";
    EXPECT_EQ(notices, 1);
}

// RGB565 scanout on the Cirrus card, whose driver lists RGB565, RGB888 and
// XRGB8888 (bochs and virtio list only 32-bit formats); the screen is
// compared at 5, 6 and 5 bits.
TEST_F(KmsVm, Rgb565ScanoutOnACardThatListsIt) {
    KmsShimReport shim =
        demoOnScreen("rgb565", "QEL_DRM_FORMAT=RGB565", "cirrus-vga", "cirrus", 5, 6, 5);
    EXPECT_EQ(shim.atomic, shim.setCrtcs + shim.flips);
    // At most the levels that 5, 6 and 5 bits hold: the screen is 16-bit,
    // not a 32-bit one near the reduced reference.
    std::set<uint8_t> levels[3];
    for (size_t i = 0; i < screen.rgb.size(); i++)
        levels[i % 3].insert(screen.rgb[i]);
    EXPECT_LE(levels[0].size(), 32u);
    EXPECT_LE(levels[1].size(), 64u);
    EXPECT_LE(levels[2].size(), 32u);
}

// A soak of the KMS path itself: 10,000 cleared frames at 640x480 on the
// atomic path (the demo's scene would take half an hour in this VM) hold
// their buffer objects, DRM framebuffers and resident memory: the buffers
// stay those of the first frames, and the resident memory grows by less
// than 1 MiB from the sample after the first 1,000 frames to the last.
// Frames read back before it.
const int kSoakFrames = 10000;
const int kSoakEvery = 1000;
const long kSoakGrowthKiB = 1024;

TEST_F(KmsVm, TenThousandFramesHoldTheirBuffersFramebuffersAndMemory) {
    boot("soak",
         format("QEL_DISPLAY=kms QEL_SAMPLES=0 LD_PRELOAD=/qel/lib/kms_shim.so KMS_SHIM_RESIDENT=%d", kSoakEvery),
         format("frame_readback,%d", kSoakFrames));
    if (HasFatalFailure())
        return;
    std::string line;
    ASSERT_TRUE(machine->waitForLine("kms-shim: frames ", line, 20 * kStepSeconds, &lines)) << "the soak did not end";
    KmsShimReport shim;
    ASSERT_TRUE(parseKmsShimReport(line, shim)) << line;
    ASSERT_TRUE(machine->waitForLine("QEL-KMS: exit ", line, kStepSeconds, &lines));
    EXPECT_EQ(line, "QEL-KMS: exit 0");
    EXPECT_NE(std::find(lines.begin(), lines.end(), format("QEL-READBACK: ok %ux%u", kWidth, kHeight)), lines.end());
    // The read-back's and the soak's.
    EXPECT_EQ(shim.frames, (unsigned)kSoakFrames + 3);
    EXPECT_EQ(shim.refused, 0u);
    EXPECT_LE(shim.framebuffers, 4u);
    EXPECT_EQ(shim.removed, shim.framebuffers);
    std::vector<long> resident;
    unsigned buffers = 0, firstBuffers = 0;
    for (const std::string& printed : lines) {
        unsigned frame = 0, count = 0;
        long kib = 0;
        if (sscanf(printed.c_str(), "kms-shim: frame %u resident %ld kB buffers %u", &frame, &kib, &count) == 3) {
            resident.push_back(kib);
            buffers = count;
            firstBuffers = firstBuffers ? firstBuffers : count;
        }
    }
    ASSERT_GE(resident.size(), (size_t)(kSoakFrames / kSoakEvery));
    EXPECT_EQ(buffers, firstBuffers) << "new buffer objects after the first 1,000 frames";
    EXPECT_LE(buffers, 4u);
    long growth = resident.back() - resident.front();
    std::string samples;
    for (long kib : resident)
        samples += " " + std::to_string(kib);
    EXPECT_LT(growth, kSoakGrowthKiB) << "resident kB every 1,000 frames:" << samples;
    powerOff();
    report(format("kms soak: %u frames in %.1f s (%.1f fps), %u buffer objects, %u framebuffers, resident %ld kB "
                  "after 1,000 frames, %+ld kB after %d",
                  shim.frames, shim.seconds, shim.fps(), buffers, shim.framebuffers, resident.front(), growth,
                  kSoakFrames));
}

// Frames timed by their flips: each record's time is its page-flip event's,
// later than the one before. The bochs driver has no vblank interrupt: it
// completes a flip at once and stamps the event with that moment, with
// sequence 0, so intervals are the rendering's, not whole refresh periods.
// Every frame rendered in the default mode is shown.
const int kBenchFrames = 4;

class KmsBench : public KmsVm {
protected:
    nlohmann::json run(const std::string& swap) {
        boot("bench-" + swap, "QEL_DISPLAY=kms QEL_DRM_SWAP=" + swap,
             format("qel-bench,--scenes,sparkwell,--scenes,fill,--frames,%d,-w,%u,-h,%u,--json,-", kBenchFrames, kWidth,
                    kHeight));
        if (HasFatalFailure())
            return nullptr;
        std::string line;
        if (!machine->waitForLine("QEL-KMS: exit ", line, kBootSeconds, &lines)) {
            ADD_FAILURE() << "qel-bench did not end";
            return nullptr;
        }
        EXPECT_EQ(line, "QEL-KMS: exit 0");
        for (const std::string& printed : lines)
            if (!printed.empty() && printed[0] == '{')
                return nlohmann::json::parse(printed, nullptr, false);
        ADD_FAILURE() << "no results printed";
        return nullptr;
    }

    void expectTimedByFlips(const nlohmann::json& results, const std::string& swap) {
        ASSERT_TRUE(results.is_object());
        const nlohmann::json& display = results["display"];
        EXPECT_EQ(display["path"], "kms");
        EXPECT_EQ(display["connector"], "Virtual-1");
        EXPECT_EQ(display["modeWidth"], kWidth);
        EXPECT_EQ(display["modeHeight"], kHeight);
        EXPECT_EQ(display["swapMode"], swap);
        EXPECT_EQ(display["modeSetting"], "atomic");
        EXPECT_EQ(display["presentClock"], "flip event");
        ASSERT_EQ(results["scenes"].size(), 2u);
        for (const nlohmann::json& scene : results["scenes"]) {
            SCOPED_TRACE(scene["name"].get<std::string>());
            EXPECT_EQ(scene["status"], "ran");
            const nlohmann::json& summary = scene["summary"];
            // The first frame is shown by the mode set and starts the series;
            // the last one's flip may still be on its way when the scene ends.
            EXPECT_GE(summary["frames"].get<int>(), kBenchFrames - 2);
            if (swap == "vblank")
                EXPECT_EQ(summary["rendered"], summary["frames"]);
            else
                EXPECT_GE(summary["rendered"].get<int>(), summary["frames"].get<int>());
            for (double interval : scene["intervalsMs"].get<std::vector<double>>())
                EXPECT_GT(interval, 0) << "flip times do not increase";
            EXPECT_EQ(summary["missedVblanks"], 0);
            report(format("qel-bench %s, %s: %d frames shown, %d rendered, %.1f fps, median %.1f ms at a refresh "
                          "of %.1f Hz",
                          swap.c_str(), scene["name"].get<std::string>().c_str(), summary["frames"].get<int>(),
                          summary["rendered"].get<int>(), summary["rate"].get<double>(),
                          summary["medianMs"].get<double>(), display["refreshHz"].get<double>()));
        }
    }
};

TEST_F(KmsBench, FramesAreTimedByTheirFlips) {
    nlohmann::json results = run("vblank");
    expectTimedByFlips(results, "vblank");
    powerOff();
}

// Rendering without waiting for the flip: frames rendered are counted apart
// from frames shown.
TEST_F(KmsBench, MailboxCountsRenderedFramesApart) {
    nlohmann::json results = run("mailbox");
    expectTimedByFlips(results, "mailbox");
    powerOff();
}

// Presented frames read back from the buffer object on the screen, their
// rows and sides the right way round.
TEST_F(KmsVm, PresentedFramesReadBack) {
    boot("readback", "QEL_DISPLAY=kms", "frame_readback");
    if (HasFatalFailure())
        return;
    std::string line;
    ASSERT_TRUE(machine->waitForLine("QEL-READBACK: ", line, kStepSeconds, &lines)) << "no report";
    EXPECT_EQ(line, format("QEL-READBACK: ok %ux%u", kWidth, kHeight));
    expectConsoleBack();
    EXPECT_EQ(exitLine, "QEL-KMS: exit 0");
    powerOff();
}

// The evdev mouse on the KMS path, and the console back after the program
// dies of a fatal signal: SIGHUP, which pointer does not handle, so no
// destructor runs and only the fatal-signal restore gives the display and
// the console back. (SIGINT and SIGQUIT would not do: programs that init
// starts in the background ignore them.)
TEST_F(KmsVm, PointerSeesTheMouseAndAFatalSignalGivesTheConsoleBack) {
    boot("pointer", "QEL_DISPLAY=kms", format("-HUP,pointer,-w,%u,-h,%u", kWidth, kHeight));
    if (HasFatalFailure())
        return;
    std::string line;
    ASSERT_TRUE(machine->waitForLine("Ready ", line, kBootSeconds, &lines)) << "pointer did not open the mouse";
    EXPECT_EQ(line, format("Ready %ux%u", kWidth, kHeight));
    const int x = 100, y = 60;
    machine->moveBy(x, y);
    // PS/2 splits the move into reports, each one an event.
    do {
        ASSERT_TRUE(machine->waitForLine("Event ", line, kStepSeconds, &lines)) << "no event";
    } while (line != format("Event DRAG mask 0 position %d %d", x, y));
    // pointer's marker (yellow) at the pointer on its background (blue).
    const uint8_t marker[3] = {255, 224, 0};
    PixelBox box;
    RgbImage screen = screenOnceItShows([&](const RgbImage& dump) {
        box = findColour(dump, marker, 8);
        return box.found && box.left == x - 5 && box.top == y - 5;
    });
    EXPECT_EQ(screen.width, kWidth);
    EXPECT_EQ(screen.height, kHeight);
    EXPECT_TRUE(box.found && box.left == x - 5 && box.top == y - 5 && box.right == x + 5 && box.bottom == y + 5)
        << "marker from " << box.left << "," << box.top << " to " << box.right << "," << box.bottom;
    if (screen.width == kWidth && screen.height == kHeight) {
        const uint8_t* background = screen.at(x + 40, y + 40);
        EXPECT_TRUE(background[0] == 0 && background[1] == 64 && background[2] == 128)
            << (int)background[0] << "," << (int)background[1] << "," << (int)background[2];
    }
    if (HasFailure())
        writePng(workDir + "/screen.png", screen);

    machine->tell("stop");
    expectConsoleBack();
    EXPECT_EQ(exitLine, "QEL-KMS: exit 129") << "pointer did not die of SIGHUP";
    for (const std::string& printed : lines)
        EXPECT_NE(printed, "Stopped");
    powerOff();
    report(format("kms pointer: started %.1f s, console back %.1f s", startSeconds, consoleSeconds));
}

// A virtio GPU with two outputs, its QOM id "gpu".
const char* const kTwoOutputs = "virtio-gpu-pci,id=gpu,max_outputs=2";

// qel-probe lists both outputs of the virtio GPU with their modes, its
// CRTCs and planes, and EGL and GL on its GBM device.
TEST_F(KmsVm, ProbeListsBothVirtioOutputsModesAndPlanes) {
    boot("probe", "", "qel-probe,--json", kTwoOutputs, "virtio_pci,virtio_gpu");
    if (HasFatalFailure())
        return;
    std::string line;
    ASSERT_TRUE(machine->waitForLine("QEL-KMS: exit ", line, kStepSeconds, &lines)) << "qel-probe did not end";
    EXPECT_EQ(line, "QEL-KMS: exit 0");
    nlohmann::json board;
    for (const std::string& printed : lines)
        if (!printed.empty() && printed[0] == '{')
            board = nlohmann::json::parse(printed, nullptr, false);
    ASSERT_TRUE(board.is_object()) << "no JSON printed";
    ASSERT_EQ(board["cards"].size(), 1u) << board["cards"].dump();
    const nlohmann::json& card = board["cards"][0];
    EXPECT_EQ(card["driver"], "virtio_gpu");
    EXPECT_TRUE(card["atomic"].get<bool>());
    ASSERT_EQ(card["connectors"].size(), 2u);
    std::string seen;
    for (const nlohmann::json& connector : card["connectors"]) {
        seen += connector["name"].get<std::string>() + " " + connector["state"].get<std::string>() + " " +
                std::to_string(connector["modes"].size()) + " modes; ";
    }
    EXPECT_EQ(card["connectors"][0]["name"], "Virtual-1");
    EXPECT_EQ(card["connectors"][1]["name"], "Virtual-2");
    EXPECT_FALSE(card["connectors"][0]["modes"].empty());
    // Without a display window this QEMU shows the second output
    // disconnected; it is listed all the same.
    EXPECT_EQ(card["connectors"][1]["state"], "disconnected");
    EXPECT_EQ(card["crtcs"].size(), 2u);
    std::string formats;
    bool primary = false;
    for (const nlohmann::json& plane : card["planes"])
        if (plane["type"] == "Primary") {
            primary = true;
            formats = plane["formats"].dump();
        }
    EXPECT_TRUE(primary) << card["planes"].dump();
    EXPECT_EQ(board["egl"]["platform"], "gbm") << board["egl"].dump();
    EXPECT_FALSE(board["gles"].contains("error")) << board["gles"].dump();
    powerOff();
    report("qel-probe: " + seen + "primary plane formats " + formats + "; " +
           board["gles"].value("renderer", std::string("?")));
}

// QEL_DRM_CONNECTOR on the virtio GPU. Without a display window this QEMU
// reports its second output disconnected, so naming Virtual-2 is refused
// with the connected ones listed. A second output to show on comes from a
// second card instead: the bochs card (card0) beside the virtio GPU
// (card1). The kernel numbers connectors of a type across all cards, so
// bochs has Virtual-1 and the virtio GPU Virtual-2 and Virtual-3: naming
// Virtual-2 alone finds the second card, and its screen shows the frame.
TEST_F(KmsVm, TheConnectorAskedForShowsTheFrameAndAnUnconnectedOneIsRefused) {
    boot("connector-refused", "QEL_DRM_CONNECTOR=Virtual-2", "sparkwell,-f,1,1", kTwoOutputs, "virtio_pci,virtio_gpu");
    if (HasFatalFailure())
        return;
    std::string line;
    ASSERT_TRUE(machine->waitForLine("QEL-KMS: exit ", line, kStepSeconds, &lines)) << "the demo did not end";
    EXPECT_EQ(line, "QEL-KMS: exit 1");
    bool refused = false;
    for (const std::string& printed : lines)
        refused = refused || printed.find("QEL_DRM_CONNECTOR is \"Virtual-2\": that connector has no display "
                                          "connected; the connected ones: Virtual-1 (id ") != std::string::npos;
    EXPECT_TRUE(refused) << "no refusal that lists the connected connector";
    powerOff();
    machine.reset();
    lines.clear();

    std::string options = format("-f 1 %d -fr 25 -w %u -h %u", kDemoFrames, kWidth, kHeight);
    RgbImage reference;
    ASSERT_TRUE(renderHeadless(options, "kms-connector", reference));
    devices = {kDisplay};
    boot("connector",
         format("QEL_DRM_CONNECTOR=Virtual-2 LD_PRELOAD=/qel/lib/kms_shim.so KMS_SHIM_HOLD=%d:%d",
                kDemoFrames, kHoldSeconds),
         "sparkwell," + guestArgs(options), kTwoOutputs, "bochs,virtio_pci,virtio_gpu");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(machine->waitForLine(format("kms-shim: holding frame %d", kDemoFrames), line, kBootSeconds, &lines))
        << "the last frame did not reach the screen";
    RgbImage virtio = machine->screendump(workDir + "/virtio.ppm", "gpu", 0);
    DifferenceLimits limits;
    limits.maxTilePixelsOver = 16;
    ImageDifference difference = expectScreen(virtio, reference, limits, kWidth * kHeight);
    ASSERT_TRUE(machine->waitForLine("QEL-KMS: exit ", line, kStepSeconds, &lines)) << "the demo did not end";
    EXPECT_EQ(line, "QEL-KMS: exit 0");
    powerOff();
    report("kms connector Virtual-2 of the virtio GPU beside the bochs card: " + difference.describe());
}

// ---------------------------------------------------------------------------
// QEL_DISPLAY_ROTATION: on the KMS path the context turns each frame

// In one boot the demo runs once per turn (guest/rotations_run.sh): a
// portrait picture at a quarter turn either way, whose turned request is
// the connector's 640x480 mode, and the landscape one upside down. Each
// run's second frame is held on the screen and compared with the host's
// headless frame of the picture's size, turned.
TEST_F(KmsVm, TurnedDemoFramesMatchTheHeadlessRenderTurned) {
    const int frames = 2;
    struct Run {
        int rotation;
        unsigned width, height; // the picture's
    } runs[] = {{90, kHeight, kWidth}, {180, kWidth, kHeight}, {270, kHeight, kWidth}};
    RgbImage portrait, landscape;
    ASSERT_TRUE(renderHeadless(format("-f 1 %d -fr 25 -w %u -h %u", frames, kHeight, kWidth), "kms-portrait", portrait));
    ASSERT_TRUE(
        renderHeadless(format("-f 1 %d -fr 25 -w %u -h %u", frames, kWidth, kHeight), "kms-landscape", landscape));
    std::string args = "rotations_run.sh";
    for (const Run& run : runs)
        args += format("%s,%d,sparkwell,-f,1,%d,-fr,25,-w,%u,-h,%u", run.rotation == runs[0].rotation ? "" : ",+",
                       run.rotation, frames, run.width, run.height);
    boot("turned", format("QEL_DISPLAY=kms LD_PRELOAD=/qel/lib/kms_shim.so KMS_SHIM_HOLD=%d:%d", frames, kHoldSeconds),
         args);
    if (HasFatalFailure())
        return;
    std::string line, summary;
    for (const Run& run : runs) {
        SCOPED_TRACE(testing::Message() << run.rotation << " degrees");
        ASSERT_TRUE(machine->waitForLine(format("QEL-ROTATION: %d", run.rotation), line, kBootSeconds, &lines))
            << "the run did not start";
        ASSERT_TRUE(machine->waitForLine(format("kms-shim: holding frame %d", frames), line, kStepSeconds, &lines))
            << "the last frame did not reach the screen";
        RgbImage screen = machine->screendump(workDir + format("/screen-%d.ppm", run.rotation));
        RgbImage expected = turnImage(run.width == kWidth ? landscape : portrait, run.rotation);
        ImageDifference difference = expectScreen(screen, expected, DifferenceLimits(), kWidth * kHeight);
        ASSERT_TRUE(machine->waitForLine("kms-shim: frames ", line, kStepSeconds, &lines)) << "no report of the shim";
        KmsShimReport shim;
        ASSERT_TRUE(parseKmsShimReport(line, shim)) << line;
        EXPECT_EQ(shim.frames, (unsigned)frames) << line;
        EXPECT_EQ(shim.width, kWidth) << "the request was not turned before the mode was chosen: " << line;
        EXPECT_EQ(shim.height, kHeight) << line;
        ASSERT_TRUE(machine->waitForLine("QEL-ROTATION: exit ", line, kStepSeconds, &lines));
        EXPECT_EQ(line, "QEL-ROTATION: exit 0");
        summary += format("%s%d: %s", summary.empty() ? "" : "; ", run.rotation, difference.describe().c_str());
    }
    ASSERT_TRUE(machine->waitForLine("QEL-KMS: exit ", line, kStepSeconds, &lines));
    EXPECT_EQ(line, "QEL-KMS: exit 0");
    powerOff();
    report(format("kms turned demo: started %.1f s, powered off %.1f s; ", startSeconds, offSeconds) + summary);
}

// pointer's picture on a screen turned a quarter clockwise: a move on the
// screen runs along the picture's axes (left is down in the picture, down
// is right), the marker shows where the picture puts it, and the pointer
// clamps at the picture's height, which is past the screen's.
TEST_F(KmsVm, PointerFollowsTheMouseOnATurnedScreen) {
    boot("pointer-turned", "QEL_DISPLAY=kms QEL_DISPLAY_ROTATION=90", format("pointer,-w,%u,-h,%u", kHeight, kWidth));
    if (HasFatalFailure())
        return;
    std::string line;
    ASSERT_TRUE(machine->waitForLine("Ready ", line, kBootSeconds, &lines)) << "pointer did not open the mouse";
    EXPECT_EQ(line, format("Ready %ux%u", kHeight, kWidth));
    struct Move {
        int dx, dy; // on the screen
        int x, y;   // where the pointer lands in the picture
    } moves[] = {{-200, 60, 60, 200}, {-500, 0, 60, (int)kWidth}};
    const uint8_t marker[3] = {255, 224, 0}, background[3] = {0, 64, 128};
    for (const Move& move : moves) {
        SCOPED_TRACE(testing::Message() << "move by " << move.dx << "," << move.dy);
        machine->moveBy(move.dx, move.dy);
        do {
            ASSERT_TRUE(machine->waitForLine("Event ", line, kStepSeconds, &lines)) << "no event";
        } while (line != format("Event DRAG mask 0 position %d %d", move.x, move.y));
        // pointer's picture: its background with the marker, 5 pixels each
        // way from the pointer, then turned as the screen shows it.
        RgbImage picture(kHeight, kWidth);
        for (unsigned y = 0; y < picture.height; y++)
            for (unsigned x = 0; x < picture.width; x++) {
                bool onMarker = std::abs((int)x - move.x) <= 5 && std::abs((int)y - move.y) <= 5;
                std::copy(onMarker ? marker : background, (onMarker ? marker : background) + 3, picture.at(x, y));
            }
        const RgbImage expected = turnImage(picture, 90);
        ImageDifference difference;
        RgbImage screen = screenOnceItShows([&](const RgbImage& dump) {
            difference = compareImages(dump, expected, 8);
            return difference.sameSize && difference.pixelsOver == 0;
        });
        if (!difference.sameSize || difference.pixelsOver > 0) {
            writePng(workDir + "/screen.png", screen);
            writePng(workDir + "/expected.png", expected);
            ADD_FAILURE() << "the screen is not pointer's picture turned with the marker at " << move.x << ","
                          << move.y << ": " << difference.describe();
        }
    }
    machine->tell("stop");
    ASSERT_TRUE(machine->waitForLine("QEL-KMS: exit ", line, kStepSeconds, &lines)) << "pointer did not end";
    EXPECT_EQ(line, "QEL-KMS: exit 0");
    powerOff();
    report(format("kms pointer turned: started %.1f s, powered off %.1f s", startSeconds, offSeconds));
}

} // namespace
