// The board backend on a real Linux kernel: QEMU boots Debian's kernel with
// an initramfs of the board programs (make_initramfs.sh, run by CTest as
// the fixture vm_image) on each framebuffer layout the board path writes.
// The programs draw through PlatformContext into /dev/fb0 and read the
// PS/2 mouse (and a virtio mouse plugged in later) through OLKLinuxMouse;
// the host reads the guest's serial console, injects input, plugs devices
// in and out and takes screendumps through QMP.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "key_cells.h"
#include "qemu_machine.h"
#include "vm_fixture.h"
#include "screen_image.h"

namespace {

namespace fs = std::filesystem;

struct Layout {
    const char* name;
    bool biosBoot; // vesafb takes its mode from the BIOS boot
    const char* kernelOptions;
    const char* modules;
    unsigned bitsPerPixel;
    unsigned stride;
    unsigned redBits, greenBits, blueBits;
};

// Test names and messages show the layout by its name.
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

const unsigned kScreenWidth = 1024, kScreenHeight = 768;

const Layout kLayouts[] = {
    // bochs DRM driver with its fbdev emulation; its card would take the
    // KMS path.
    {"xrgb8888", false, "video=1024x768 QEL_DISPLAY=fbdev", "evdev,psmouse,bochs", 32, 4096, 8, 8, 8},
    // vesafb with VESA modes 0x318 and 0x317.
    {"rgb888", true, "vga=0x318", "evdev,psmouse", 24, 3072, 8, 8, 8},
    {"rgb565", true, "vga=0x317", "evdev,psmouse", 16, 2048, 5, 6, 5},
};

// Input devices plugged in while a program runs are bound to the display:
// standard VGA with an id, so that QMP's input for that display reaches
// them alone and the PS/2 mouse and keyboard keep the rest.
const char* const kBoundDisplay = "video";
const char* const kBoundVga = "VGA,id=video";

// The first layout with the modules of virtio input devices.
Layout withVirtioInput(Layout layout) {
    layout.modules = "evdev,psmouse,bochs,virtio_pci,virtio_input";
    return layout;
}

class BoardVmMachine : public VmFixture {
protected:
    // Boots the layout with /qel/PROGRAM/PROGRAM ARGS (commas for spaces) as
    // the scenario and waits until init has started it; the lines before
    // the start are kept in bootLines. display: the display device's
    // -device argument instead of standard VGA (see MachineOptions).
    void boot(const Layout& layout, const std::string& scenario, const std::string& program,
              const std::string& args, const std::string& kernelOptions = "",
              const std::vector<std::string>& devices = {}, const std::string& display = "") {
        bootLayout = &layout;
        name = scenario + " on " + layout.name;
        MachineOptions options;
        options.kernel = std::string(QEL_VM_IMAGE_DIR) + (layout.biosBoot ? "/bzImage" : "/vmlinux");
        options.initrd = std::string(QEL_VM_IMAGE_DIR) + "/initramfs.img";
        options.append = std::string("console=ttyS0 quiet panic=-1 mitigations=off vt.global_cursor_default=0 ") +
                         layout.kernelOptions + " qel.modules=" + layout.modules + " qel.run=" + program +
                         " qel.args=" + args + (kernelOptions.empty() ? "" : " " + kernelOptions);
        options.board.insert(options.board.end(), devices.begin(), devices.end());
        options.display = display;
        startMachine(scenario + "-" + layout.name, options);

        std::string line;
        ASSERT_TRUE(machine->waitForLine("QEL-VM: fb0 ", line, kBootSeconds)) << "no framebuffer report";
        unsigned bpp = 0, width = 0, height = 0, stride = 0;
        ASSERT_EQ(sscanf(line.c_str(), "QEL-VM: fb0 bpp %u size %u,%u stride %u", &bpp, &width, &height, &stride),
                  4)
            << line;
        // Otherwise the test would not test the layout it names.
        ASSERT_EQ(bpp, layout.bitsPerPixel) << line;
        ASSERT_EQ(width, kScreenWidth) << line;
        ASSERT_EQ(height, kScreenHeight) << line;
        ASSERT_EQ(stride, layout.stride) << line;
        ASSERT_TRUE(machine->waitForLine("QEL-VM: start ", line, kStepSeconds, &bootLines))
            << "the scenario did not start";
        startSeconds = machine->seconds();
        guestStart = line.substr(strlen("QEL-VM: start "));
    }

    // The screen at the layout's depth, so a reference of 8 bits per
    // channel compares equal where the framebuffer holds the same value.
    RgbImage atDepth(const RgbImage& image) const {
        return reduceToDepth(image, bootLayout->redBits, bootLayout->greenBits, bootLayout->blueBits);
    }

    // Takes screendumps until the screen is expected at its depth, within
    // `seconds`; on failure writes the images and adds a failure naming
    // what was wanted.
    bool awaitScreen(const RgbImage& wanted, double seconds, const std::string& what, unsigned tolerance = 8) {
        RgbImage expected = atDepth(wanted);
        ImageDifference difference;
        RgbImage screen;
        double until = machine->seconds() + seconds;
        do {
            screen = atDepth(machine->screendump(workDir + "/screen.ppm"));
            difference = compareImages(screen, expected, tolerance);
        } while ((!difference.sameSize || difference.pixelsOver > 0) && machine->seconds() < until);
        if (difference.sameSize && difference.pixelsOver == 0)
            return true;
        writePng(workDir + "/expected.png", expected);
        writePng(workDir + "/difference.png", differenceImage(screen, expected, tolerance));
        ADD_FAILURE() << "the screen is not " << what << ": " << difference.describe();
        return false;
    }

    const Layout* bootLayout = nullptr;
    std::vector<std::string> bootLines;
    std::string guestStart;
};

class BoardVm : public BoardVmMachine, public ::testing::WithParamInterface<Layout> {
protected:
    void boot(const std::string& scenario, const std::string& program, const std::string& args) {
        BoardVmMachine::boot(GetParam(), scenario, program, args);
    }
};

// ---------------------------------------------------------------------------
// Mouse: pointer follows PS/2 input injected through QMP

// A line of pointer: "Event TYPE mask MASK position X Y".
struct PointerEvent {
    std::string type;
    unsigned mask = 0;
    int x = 0, y = 0;
};

bool parseEvent(const std::string& line, PointerEvent& event) {
    char type[32];
    if (sscanf(line.c_str(), "Event %31s mask %u position %d %d", type, &event.mask, &event.x, &event.y) != 4)
        return false;
    event.type = type;
    return true;
}

std::string describe(const PointerEvent& e) {
    std::ostringstream text;
    text << e.type << " mask " << e.mask << " at " << e.x << "," << e.y;
    return text.str();
}

// One injected action.
struct Action {
    enum Kind { MOVE, PRESS, RELEASE } kind;
    int dx, dy;
    const char* button;
    unsigned mask;
};

int clampTo(int value, int limit) { return value < 0 ? 0 : value > limit ? limit : value; }

// Whether value lies between from and to (inclusive), in either order.
bool between(int value, int from, int to) {
    return from <= to ? from <= value && value <= to : to <= value && value <= from;
}

// Pointer's colours and marker, as its source gives them.
const uint8_t kBackground[3] = {0, 64, 128};
const uint8_t kMarker[3] = {255, 224, 0};
const int kMarkerRadius = 5;

RgbImage expectedPointerScreen(unsigned contextWidth, unsigned contextHeight, int x, int y) {
    RgbImage screen(kScreenWidth, kScreenHeight);
    for (unsigned row = 0; row < contextHeight; row++)
        for (unsigned column = 0; column < contextWidth; column++) {
            bool marker = std::abs((int)column - x) <= kMarkerRadius && std::abs((int)row - y) <= kMarkerRadius;
            std::copy(marker ? kMarker : kBackground, (marker ? kMarker : kBackground) + 3, screen.at(column, row));
        }
    return screen;
}

TEST_P(BoardVm, PointerFollowsTheMouse) {
    const int width = 640, height = 480;
    boot("mouse", "pointer", "-w,640,-h,480");
    if (HasFatalFailure())
        return;
    std::string line;
    std::vector<std::string> other;
    ASSERT_TRUE(machine->waitForLine("Ready ", line, kStepSeconds, &other)) << "pointer did not open the mouse";
    double readySeconds = machine->seconds();
    ASSERT_EQ(line, "Ready 640x480");

    // Moves that clamp at 0 and at the context's size on both axes,
    // with each button pressed and released; the pointer lands inside.
    // QEMU's PS/2 mouse sends at most four reports of up to 127 per axis
    // for one injection (the rest waits for the next), so no move is
    // larger than 508.
    const Action actions[] = {
        {Action::MOVE, 100, 60, nullptr, 0},    {Action::MOVE, -250, -400, nullptr, 0},
        {Action::PRESS, 0, 0, "left", 1},       {Action::MOVE, 500, 350, nullptr, 0},
        {Action::MOVE, 400, 300, nullptr, 0},   {Action::RELEASE, 0, 0, "left", 1},
        {Action::PRESS, 0, 0, "right", 2},      {Action::MOVE, -319, -203, nullptr, 0},
        {Action::RELEASE, 0, 0, "right", 2},    {Action::PRESS, 0, 0, "middle", 4},
        {Action::RELEASE, 0, 0, "middle", 4},
    };
    int x = 0, y = 0;
    unsigned held = 0, events = 0;
    for (const Action& action : actions) {
        if (action.kind == Action::MOVE) {
            SCOPED_TRACE(testing::Message() << "move by " << action.dx << "," << action.dy << " from " << x << ","
                                            << y);
            int toX = clampTo(x + action.dx, width), toY = clampTo(y + action.dy, height);
            machine->moveBy(action.dx, action.dy);
            // PS/2 splits a move into several reports: every one is a DRAG
            // with the buttons held, on the way, until the pointer arrives.
            PointerEvent event;
            event.x = x;
            event.y = y;
            do {
                int lastX = event.x, lastY = event.y;
                ASSERT_TRUE(machine->waitForLine("Event ", line, kStepSeconds, &other)) << "no event";
                ASSERT_TRUE(parseEvent(line, event)) << line;
                events++;
                EXPECT_EQ(event.type, "DRAG") << line;
                EXPECT_EQ(event.mask, held) << line;
                ASSERT_TRUE(between(event.x, lastX, toX) && between(event.y, lastY, toY))
                    << line << ": not on the way to " << toX << "," << toY;
            } while (event.x != toX || event.y != toY);
            x = toX;
            y = toY;
        } else {
            bool down = action.kind == Action::PRESS;
            SCOPED_TRACE(testing::Message() << (down ? "press " : "release ") << action.button);
            machine->setButton(action.button, down);
            PointerEvent expected;
            expected.type = down ? "BUTTON_DOWN" : "BUTTON_UP";
            expected.mask = action.mask;
            expected.x = x;
            expected.y = y;
            // A move that clamped may still be reporting the rest of its
            // way, each report at the same place.
            PointerEvent rest;
            rest.type = "DRAG";
            rest.mask = held;
            rest.x = x;
            rest.y = y;
            PointerEvent event;
            do {
                ASSERT_TRUE(machine->waitForLine("Event ", line, kStepSeconds, &other)) << "no event";
                ASSERT_TRUE(parseEvent(line, event)) << line;
                events++;
            } while (describe(event) == describe(rest));
            held = down ? held | action.mask : held & ~action.mask;
            ASSERT_EQ(describe(event), describe(expected));
        }
    }

    // The marker shows on the frame after the one that delivered the
    // events: poll until the whole screen is what pointer draws there.
    RgbImage expected = atDepth(expectedPointerScreen(width, height, x, y));
    ImageDifference difference;
    std::string dump = workDir + "/screen.ppm";
    RgbImage screen;
    do {
        screen = atDepth(machine->screendump(dump));
        difference = compareImages(screen, expected, 8);
    } while ((!difference.sameSize || difference.pixelsOver > 0) && machine->seconds() < readySeconds + 120);
    double resultSeconds = machine->seconds();
    if (!difference.sameSize || difference.pixelsOver > 0) {
        RgbImage marker(1, 1);
        std::copy(kMarker, kMarker + 3, marker.at(0, 0));
        PixelBox box = findColour(screen, atDepth(marker).at(0, 0), 8);
        writePng(workDir + "/expected.png", expected);
        writePng(workDir + "/difference.png", differenceImage(screen, expected, 8));
        ADD_FAILURE() << "the screen is not pointer's frame with the marker at " << x << "," << y << ": "
                      << difference.describe() << "; marker colour found in " << box.count << " pixels from "
                      << box.left << "," << box.top << " to " << box.right << "," << box.bottom;
    }

    machine->tell("stop");
    ASSERT_TRUE(machine->waitForLine("Stopped", line, kStepSeconds, &other)) << "pointer did not stop";
    for (const std::string& skipped : other)
        EXPECT_NE(skipped.compare(0, 6, "Event "), 0) << "unexpected: " << skipped;
    ASSERT_TRUE(machine->waitForLine("QEL-VM: exit ", line, kStepSeconds));
    EXPECT_EQ(line.substr(0, 15), "QEL-VM: exit 0 ") << line;
    powerOff();
    report(name + format(": console at %.1f s (guest uptime %s s), pointer ready %.1f s, screen checked %.1f s, "
                         "powered off %.1f s; %u events",
                         startSeconds, guestStart.c_str(), readySeconds, resultSeconds, offSeconds, events));
}

// ---------------------------------------------------------------------------
// Demo: the board build's last frame against the headless build's

const int kDemoWidth = 640, kDemoHeight = 480, kDemoFrames = 5;

TEST_P(BoardVm, DemoFrameMatchesTheHeadlessRender) {
    std::string demoDir = QEL_SPARKWELL_DIR;
    if (!fs::is_directory(demoDir + "/data"))
        GTEST_SKIP() << "the demo's data folder " << demoDir << "/data is absent: sparkwell cannot run yet";
    // The reference: the same frames at the same size on the host.
    name = std::string("demo on ") + GetParam().name;
    RgbImage reference;
    ASSERT_TRUE(renderHeadless(format("-f 1 %d -fr 25 -w %d -h %d", kDemoFrames, kDemoWidth, kDemoHeight),
                               std::string("demo-") + GetParam().name, reference));
    ASSERT_EQ(reference.width, (unsigned)kDemoWidth);
    ASSERT_EQ(reference.height, (unsigned)kDemoHeight);

    boot("demo", "sparkwell", "-f,1," + std::to_string(kDemoFrames) + ",-fr,25,-w," + std::to_string(kDemoWidth) +
                                  ",-h," + std::to_string(kDemoHeight));
    if (HasFatalFailure())
        return;
    std::vector<std::string> lines;
    std::string line;
    ASSERT_TRUE(machine->waitForLine("QEL-VM: exit ", line, kBootSeconds, &lines)) << "sparkwell did not end";
    double resultSeconds = machine->seconds();
    EXPECT_EQ(line.substr(0, 15), "QEL-VM: exit 0 ") << line;
    expectFramesPrinted(lines, kDemoFrames);

    // The last frame stays on the screen after the program ends.
    RgbImage screen = atDepth(machine->screendump(workDir + "/screen.ppm"));
    RgbImage expected = atDepth(onBlackScreen(reference, kScreenWidth, kScreenHeight));
    ImageDifference difference = expectScreen(screen, expected, DifferenceLimits(), kDemoWidth * kDemoHeight);
    powerOff();
    report(name + format(": console at %.1f s (guest uptime %s s), sparkwell done %.1f s, powered off %.1f s; %s",
                         startSeconds, guestStart.c_str(), resultSeconds, offSeconds, difference.describe().c_str()));
}

// QEL_DISPLAY_ROTATION=90 on the copy path: a portrait picture, rendered at
// its own size, copied turned into the landscape framebuffer, where it
// covers the top-left 640x480 of the screen.
class BoardVmTurned : public BoardVmMachine {};

TEST_F(BoardVmTurned, DemoFrameIsCopiedTurnedIntoTheFramebuffer) {
    std::string demoDir = QEL_SPARKWELL_DIR;
    if (!fs::is_directory(demoDir + "/data"))
        GTEST_SKIP() << "the demo's data folder " << demoDir << "/data is absent: sparkwell cannot run yet";
    const int frames = 2;
    name = "turned demo on xrgb8888";
    RgbImage reference;
    ASSERT_TRUE(renderHeadless(format("-f 1 %d -fr 25 -w %d -h %d", frames, kDemoHeight, kDemoWidth), "demo-turned",
                               reference));
    ASSERT_EQ(reference.width, (unsigned)kDemoHeight);
    ASSERT_EQ(reference.height, (unsigned)kDemoWidth);

    boot(kLayouts[0], "demo-turned", "sparkwell", format("-f,1,%d,-fr,25,-w,%d,-h,%d", frames, kDemoHeight, kDemoWidth),
         "QEL_DISPLAY_ROTATION=90");
    if (HasFatalFailure())
        return;
    std::vector<std::string> lines;
    std::string line;
    ASSERT_TRUE(machine->waitForLine("QEL-VM: exit ", line, kBootSeconds, &lines)) << "sparkwell did not end";
    EXPECT_EQ(line.substr(0, 15), "QEL-VM: exit 0 ") << line;
    expectFramesPrinted(lines, frames);

    RgbImage screen = atDepth(machine->screendump(workDir + "/screen.ppm"));
    RgbImage expected = atDepth(onBlackScreen(turnImage(reference, 90), kScreenWidth, kScreenHeight));
    ImageDifference difference = expectScreen(screen, expected, DifferenceLimits(), kDemoWidth * kDemoHeight);
    powerOff();
    report(name + format(": console at %.1f s, powered off %.1f s; %s", startSeconds, offSeconds,
                         difference.describe().c_str()));
}

// ---------------------------------------------------------------------------
// Keyboard: keys typed on the PS/2 keyboard reach keys through the console

// The first layout: the keyboard does not depend on the framebuffer's.
class BoardVmKeyboard : public BoardVmMachine {};

// What keys shows once every key is up, the one pressed last in yellow.
RgbImage expectedKeysScreen(int lastCell) {
    RgbImage screen(kScreenWidth, kScreenHeight);
    auto paint = [&](int x, int y, int side, const unsigned char* colour) {
        for (int row = y; row < y + side; row++)
            for (int column = x; column < x + side; column++)
                std::copy(colour, colour + 3, screen.at(column, row));
    };
    for (unsigned row = 0; row < kScreenHeight; row++)
        for (unsigned column = 0; column < kScreenWidth; column++)
            std::copy(KeyCells::BACKGROUND, KeyCells::BACKGROUND + 3, screen.at(column, row));
    for (int cell = 0; cell < KeyCells::COUNT; cell++) {
        KeyCells::Box box = KeyCells::boxOf(cell);
        paint(box.x, box.y, KeyCells::SIDE, cell == lastCell ? KeyCells::LAST : KeyCells::UP);
    }
    return screen;
}

TEST_F(BoardVmKeyboard, KeysArePrintedShownAndTheConsoleComesBack) {
    // The console starts in a scancode mode, which the program must give
    // back as it found it (it reads characters meanwhile).
    boot(withVirtioInput(kLayouts[0]), "keyboard", "keys", "", "qel.kbmode=2", {}, kBoundVga);
    if (HasFatalFailure())
        return;
    std::string before;
    for (const std::string& line : bootLines)
        if (line.compare(0, 14, "QEL-VM: state ") == 0)
            before = line;
    ASSERT_NE(before.find(" mode text keyboard 2 "), std::string::npos) << before;
    std::string line;
    std::vector<std::string> other;
    ASSERT_TRUE(machine->waitForLine("Ready ", line, kStepSeconds, &other)) << "keys did not open the keyboard";
    // A 0 request takes the whole screen.
    EXPECT_EQ(line, "Ready 1024x768");

    struct Typed {
        const char* qcode;
        std::vector<std::string> lines;
    };
    auto special = [](const char* name) {
        return std::vector<std::string>{std::string("Key SPECIAL ") + name + " pressed",
                                        std::string("Key SPECIAL ") + name + " released"};
    };
    auto character = [](const char* c) {
        return std::vector<std::string>{std::string("Key CHAR ") + c + " pressed",
                                        std::string("Key CHAR ") + c + " released"};
    };
    const Typed typed[] = {
        {"a", character("a")},     {"z", character("z")},       {"1", character("1")},
        {"0", character("0")},     {"ret", special("RETURN")},  {"left", special("LEFT")},
        {"right", special("RIGHT")}, {"up", special("UP")},     {"down", special("DOWN")},
        // Space is a special key and a character; both go up together.
        {"spc",
         {"Key SPECIAL SPACE pressed", "Key CHAR   pressed", "Key SPECIAL SPACE released", "Key CHAR   released"}},
        {"esc", special("ESCAPE")},
    };
    unsigned keys = 0;
    for (const Typed& key : typed) {
        SCOPED_TRACE(key.qcode);
        machine->typeKey(key.qcode);
        for (const std::string& expected : key.lines) {
            ASSERT_TRUE(machine->waitForLine("Key ", line, kStepSeconds, &other)) << "no line for " << expected;
            ASSERT_EQ(line, expected);
        }
        keys++;
    }
    awaitScreen(expectedKeysScreen(KeyCells::SPECIAL_COUNT - 1), 60, "keys' cells with escape last");

    // A keyboard plugged in now types into the same console: the kernel's
    // console takes keys from every keyboard. What it sends before the
    // guest has it is lost, so its key goes down until keys prints it (a
    // held key's repeats are one press), then up.
    machine->addDevice("virtio-keyboard-pci", "keyboard2", kBoundDisplay);
    bool pressed = false;
    double until = machine->seconds() + kStepSeconds;
    while (!pressed && machine->seconds() < until) {
        machine->setKey("b", true, kBoundDisplay);
        pressed = machine->waitForLine("Key CHAR b pressed", line, 1, &other);
    }
    ASSERT_TRUE(pressed) << "no key from the keyboard plugged in";
    machine->setKey("b", false, kBoundDisplay);
    ASSERT_TRUE(machine->waitForLine("Key CHAR b released", line, kStepSeconds, &other));
    machine->removeDevice("keyboard2");

    // While it runs the console is in graphics mode and the terminal raw.
    machine->tell("state");
    ASSERT_TRUE(machine->waitForLine("QEL-VM: state ", line, kStepSeconds, &other));
    EXPECT_NE(line, before);
    EXPECT_NE(line.find(" mode graphics keyboard 3 "), std::string::npos) << line;

    // A clean stop, then a second run killed by SIGTERM: both give the
    // console back as it was. (A virtual console resets its terminal
    // attributes itself when its last user closes it, so here the modes are
    // what only the program can restore; the attributes are checked on
    // pseudo-terminals by the keyboard's own tests.)
    machine->tell("int");
    ASSERT_TRUE(machine->waitForLine("Stopped", line, kStepSeconds, &other)) << "keys did not stop";
    ASSERT_TRUE(machine->waitForLine("QEL-VM: exit ", line, kStepSeconds, &other));
    EXPECT_EQ(line.substr(0, 15), "QEL-VM: exit 0 ") << line;
    machine->tell("state");
    ASSERT_TRUE(machine->waitForLine("QEL-VM: state ", line, kStepSeconds, &other));
    EXPECT_EQ(line, before) << "after a clean exit";

    machine->tell("run");
    ASSERT_TRUE(machine->waitForLine("Ready ", line, kBootSeconds, &other)) << "keys did not start again";
    machine->tell("stop");
    ASSERT_TRUE(machine->waitForLine("QEL-VM: exit ", line, kStepSeconds, &other));
    EXPECT_EQ(line.substr(0, 17), "QEL-VM: exit 143 ") << line << ": not ended by SIGTERM";
    machine->tell("state");
    ASSERT_TRUE(machine->waitForLine("QEL-VM: state ", line, kStepSeconds, &other));
    EXPECT_EQ(line, before) << "after SIGTERM";
    for (const std::string& skipped : other)
        EXPECT_NE(skipped.compare(0, 4, "Key "), 0) << "unexpected: " << skipped;
    powerOff();
    report(name + format(": console at %.1f s (guest uptime %s s), %u keys, powered off %.1f s", startSeconds,
                         guestStart.c_str(), keys, offSeconds));
}

// ---------------------------------------------------------------------------
// Touch: QEMU's virtio tablet driven through QMP, a uinput multitouch panel
// replayed in the guest, and a tablet plugged in and out while pointer runs

class BoardVmTouch : public BoardVmMachine {
protected:
    // The fbdev layout with the virtio input and uinput modules.
    void bootTouch(const std::string& scenario, const std::string& program, const std::string& kernelOptions,
                   const std::vector<std::string>& devices) {
        touchLayout = kLayouts[0];
        touchLayout.modules = "evdev,psmouse,bochs,virtio_pci,virtio_input,uinput";
        boot(touchLayout, scenario, program, "-w,640,-h,480", kernelOptions, devices);
    }

    // The next line of pointer that reports a touch, within seconds.
    std::string nextTouch(double seconds) {
        std::string line;
        if (!machine->waitForLine("Touch ", line, seconds))
            return "(no touch line)";
        return line;
    }

    // Whether the screen shows a touch marker at x, y of pointer's 640x480
    // picture (and the id 0 right of it) within the seconds given; the
    // picture turned rotation degrees clockwise at the screen's top left.
    bool markerShown(int x, int y, double seconds, int rotation = 0) {
        const uint8_t white[3] = {255, 255, 255};
        double until = machine->seconds() + seconds;
        RgbImage screen;
        do {
            screen = machine->screendump(workDir + "/screen.ppm");
            if (rotation == 90 || rotation == 270)
                screen = turnImage(onBlackScreen(screen, 480, 640), 360 - rotation);
            else if (rotation == 180)
                screen = turnImage(onBlackScreen(screen, 640, 480), 180);
            // Marker centre and edge, the id's top left cell, and the
            // background just outside the marker.
            if (std::equal(white, white + 3, screen.at(x, y)) &&
                std::equal(white, white + 3, screen.at(x - kMarkerRadius, y + kMarkerRadius)) &&
                std::equal(white, white + 3, screen.at(x + kMarkerRadius + 3, y - kMarkerRadius)) &&
                std::equal(kBackground, kBackground + 3, screen.at(x - kMarkerRadius - 1, y)))
                return true;
        } while (machine->seconds() < until);
        writePng(workDir + "/screen.png", screen);
        return false;
    }

    void stopPointer() {
        std::string line;
        machine->tell("stop");
        EXPECT_TRUE(machine->waitForLine("Stopped", line, kStepSeconds)) << "pointer did not stop";
        powerOff();
    }

    Layout touchLayout{};
};

// QEMU's tablets report 0..32767; pointer's context is 640x480. On a
// screen turned 90 degrees clockwise the picture's x runs down the screen
// and its y leftwards: the same touches land at other picture pixels, and
// their markers where the turned picture shows them.
struct TabletCase {
    int rotation;
    const char* lines[3];
    int markers[2][2];
};

class BoardVmTablet : public BoardVmTouch, public ::testing::WithParamInterface<TabletCase> {};

TEST_P(BoardVmTablet, TouchesArePrintedAndMarked) {
    const TabletCase& c = GetParam();
    bootTouch(format("tablet-%d", c.rotation), "pointer",
              format("QEL_TOUCH_DEVICE=\"QEMU Virtio Tablet\" QEL_DISPLAY_ROTATION=%d", c.rotation),
              {"-device", "virtio-tablet-pci,id=tablet"});
    std::string line;
    ASSERT_TRUE(machine->waitForLine("Ready ", line, kStepSeconds)) << "pointer did not start";
    machine->touchAt(16384, 8192, true);
    EXPECT_EQ(nextTouch(kStepSeconds), c.lines[0]);
    EXPECT_TRUE(markerShown(c.markers[0][0], c.markers[0][1], 20, c.rotation)) << "no first marker";
    machine->touchAt(24576, 16384, true);
    EXPECT_EQ(nextTouch(kStepSeconds), c.lines[1]);
    EXPECT_TRUE(markerShown(c.markers[1][0], c.markers[1][1], 20, c.rotation)) << "no second marker";
    machine->touchAt(24576, 16384, false);
    EXPECT_EQ(nextTouch(kStepSeconds), c.lines[2]);
    stopPointer();
}

INSTANTIATE_TEST_SUITE_P(
    Rotations, BoardVmTablet,
    ::testing::Values(TabletCase{0,
                                 {"Touch DOWN id 0 position 320.0 120.0", "Touch MOVE id 0 position 480.0 240.0",
                                  "Touch UP id 0 position 480.0 240.0"},
                                 {{320, 120}, {480, 240}}},
                      TabletCase{90,
                                 {"Touch DOWN id 0 position 160.0 240.0", "Touch MOVE id 0 position 320.0 120.0",
                                  "Touch UP id 0 position 320.0 120.0"},
                                 {{160, 240}, {320, 120}}}),
    [](const ::testing::TestParamInfo<TabletCase>& info) { return "Turned" + std::to_string(info.param.rotation); });

// The replayed pinch (touch_replay.cpp) on a 0..999 panel: fingers 10 and
// 11 at x 400 and 600, then 300 and 700, all at y 500; uncalibrated, and
// with a calibration that halves the panel around its centre.
struct PinchCase {
    const char* name;
    const char* kernelOptions;
    std::vector<std::string> lines;
};

class BoardVmPinch : public BoardVmTouch, public ::testing::WithParamInterface<PinchCase> {};

void PrintTo(const PinchCase& pinch, std::ostream* out) { *out << pinch.name; }

TEST_P(BoardVmPinch, BothFingersArePrintedInOrder) {
    const PinchCase& pinch = GetParam();
    bootTouch(std::string("pinch-") + pinch.name, "touch_run.sh", pinch.kernelOptions, {});
    std::string line;
    ASSERT_TRUE(machine->waitForLine("Ready ", line, kStepSeconds)) << "pointer did not start";
    machine->tell("go");
    std::vector<std::string> touches;
    for (size_t i = 0; i < pinch.lines.size(); i++)
        touches.push_back(nextTouch(kStepSeconds));
    EXPECT_EQ(touches, pinch.lines);
    stopPointer();
}

INSTANTIATE_TEST_SUITE_P(Calibrations, BoardVmPinch,
                         ::testing::Values(PinchCase{"uncalibrated", "",
                                                     {"Touch DOWN id 10 position 256.0 240.0",
                                                      "Touch DOWN id 11 position 384.0 240.0",
                                                      "Touch MOVE id 10 position 192.0 240.0",
                                                      "Touch MOVE id 11 position 448.0 240.0",
                                                      "Touch UP id 10 position 192.0 240.0",
                                                      "Touch UP id 11 position 448.0 240.0"}},
                                           PinchCase{"calibrated", "QEL_TOUCH_CALIBRATION=0.5,0,0.25,0,0.5,0.25",
                                                     {"Touch DOWN id 10 position 288.0 240.0",
                                                      "Touch DOWN id 11 position 352.0 240.0",
                                                      "Touch MOVE id 10 position 256.0 240.0",
                                                      "Touch MOVE id 11 position 384.0 240.0",
                                                      "Touch UP id 10 position 256.0 240.0",
                                                      "Touch UP id 11 position 384.0 240.0"}}),
                         [](const ::testing::TestParamInfo<PinchCase>& info) { return std::string(info.param.name); });

// The tablet comes after pointer started and goes while it runs.
TEST_F(BoardVmTouch, ATabletPluggedInLaterIsReadAndItsRemovalEndsNothing) {
    bootTouch("hotplug", "pointer", "QEL_TOUCH_DEVICE=\"QEMU Virtio Tablet\"", {});
    std::string line;
    ASSERT_TRUE(machine->waitForLine("Ready ", line, kStepSeconds)) << "pointer did not start";
    machine->addDevice("virtio-tablet-pci", "tablet");
    // The guest finds the device in its own time: touch until it answers.
    bool seen = false;
    double until = machine->seconds() + kStepSeconds;
    while (!seen && machine->seconds() < until) {
        machine->touchAt(8192, 8192, true);
        machine->touchAt(8192, 8192, false);
        seen = machine->waitForLine("Touch DOWN id 0 position 160.0 120.0", line, 1);
    }
    ASSERT_TRUE(seen) << "no touch from the tablet plugged in";
    machine->removeDevice("tablet");
    // The guest lets the device go; pointer goes on drawing meanwhile.
    EXPECT_FALSE(machine->waitForLine("QEL-VM: exit", line, 5)) << "pointer ended after the removal: " << line;
    stopPointer();
}

// ---------------------------------------------------------------------------
// Hot plug: a virtio mouse added and removed while pointer runs on the PS/2
// one

class BoardVmHotplug : public BoardVmMachine {};

TEST_F(BoardVmHotplug, AMousePluggedInLaterMovesThePointerAndItsRemovalEndsNothing) {
    boot(withVirtioInput(kLayouts[0]), "mouse-hotplug", "pointer", "-w,640,-h,480", "", {}, kBoundVga);
    if (HasFatalFailure())
        return;
    std::string line;
    std::vector<std::string> other;
    ASSERT_TRUE(machine->waitForLine("Ready ", line, kStepSeconds, &other)) << "pointer did not open the mouse";
    ASSERT_EQ(line, "Ready 640x480");
    double readySeconds = machine->seconds();

    machine->addDevice("virtio-mouse-pci", "mouse2", kBoundDisplay);
    // The guest finds the device in its own time, and what it gets before
    // pointer opens the device is lost: move towards the corner, where the
    // pointer already is, until one move is printed.
    bool seen = false;
    double until = machine->seconds() + kStepSeconds;
    while (!seen && machine->seconds() < until) {
        machine->moveBy(-50, -50, kBoundDisplay);
        seen = machine->waitForLine("Event DRAG mask 0 position 0 0", line, 1, &other);
    }
    ASSERT_TRUE(seen) << "no event from the mouse plugged in";
    double seenSeconds = machine->seconds();

    // Each step's last line; the lines on the way (the first axis of a move,
    // the rest of the moves towards the corner) are DRAGs without buttons
    // or with the left one.
    struct Step {
        enum Kind { MOVE, PRESS, UNPLUG, PS2_MOVE } kind;
        int dx, dy;
        const char* last;
    };
    const Step steps[] = {
        {Step::MOVE, 120, 80, "Event DRAG mask 0 position 120 80"},
        {Step::PRESS, 0, 0, "Event BUTTON_DOWN mask 1 position 120 80"},
        {Step::MOVE, 30, 20, "Event DRAG mask 1 position 150 100"},
        // Unplugged with the button down: it goes up, and nothing else.
        {Step::UNPLUG, 0, 0, "Event BUTTON_UP mask 1 position 150 100"},
        // pointer still runs and reads the mouse it started with.
        {Step::PS2_MOVE, -20, -10, "Event DRAG mask 0 position 130 90"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.last);
        if (step.kind == Step::MOVE)
            machine->moveBy(step.dx, step.dy, kBoundDisplay);
        else if (step.kind == Step::PRESS)
            machine->setButton("left", true, kBoundDisplay);
        else if (step.kind == Step::UNPLUG)
            machine->removeDevice("mouse2");
        else
            machine->moveBy(step.dx, step.dy);
        std::vector<std::string> passed;
        ASSERT_TRUE(machine->waitForLine(step.last, line, kStepSeconds, &passed)) << "not printed";
        for (const std::string& printed : passed) {
            PointerEvent event;
            EXPECT_TRUE(parseEvent(printed, event) && event.type == "DRAG") << "unexpected: " << printed;
        }
    }

    machine->tell("stop");
    ASSERT_TRUE(machine->waitForLine("Stopped", line, kStepSeconds, &other)) << "pointer did not stop";
    ASSERT_TRUE(machine->waitForLine("QEL-VM: exit ", line, kStepSeconds, &other));
    EXPECT_EQ(line.substr(0, 15), "QEL-VM: exit 0 ") << line;
    powerOff();
    report(name + format(": console at %.1f s (guest uptime %s s), pointer ready %.1f s, first event of the mouse "
                         "plugged in %.1f s, powered off %.1f s",
                         startSeconds, guestStart.c_str(), readySeconds, seenSeconds, offSeconds));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BoardVm, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

} // namespace
