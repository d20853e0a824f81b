/*
 * Reads the scene path, the viewer's own options and the examples' common options, then builds the
 * backend system, a context, a file system layered over the scene's folder and the shader folder,
 * and a ViewerScene. It then runs a frame loop that renders the scene until the window, escape, or
 * the frame sink ends it. Key presses arrive on the keyboard's reader thread as atomic per-key
 * counters that the loop drains once per frame. Mouse and touch observers run on the main thread
 * and steer the scene's orbit camera directly. Each input device that fails to open stays null,
 * and the viewer runs without it.
 */
#include "viewer.h"

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "args.h"
#include "frame_window.h"
#include "overlay.h"
#include "paths.h"
#include "qel/exceptions/exception.h"
#include "qel/system/input_device.h"
#include "qel/system/system.h"
#include "qel/system/timer.h"
#include "qel/system/touch_screen.h"
#include "qel/templates/managed.h"
#include "viewer_scene.h"

using namespace QEL;

namespace QelView {

const char* const VIEWER_USAGE =
    "Viewer options:\n"
    "           --orbit               Start with the orbiting camera, also when the scene has cameras\n"
    "           --unlit               Draw colours and maps as they are, without light\n"
    "           --up x|y|z            The scene's up axis (the file's own where it names one, else y)\n"
    "           --hud                 Show the rate, a frame-interval graph and the scene's counts\n"
    "           --still               The orbiting camera turns only when turned by hand\n"
    "           --time SECONDS        Start the animation SECONDS in\n"
    "\n"
    "Keys on the board: space pauses, left and right switch cameras, escape quits.\n"
    "Mouse on the board: drag with the left button to turn, with the right one to zoom.\n"
    "Touch panel: drag one finger to turn, pinch two to zoom.\n"
    "\n";

namespace {

// The standard shaders: data/ beside the program in the build tree, the
// installed set where the program is installed.
std::string shaderDirectory() {
    // A data/ directory beside the executable wins. Otherwise the installed path is used;
    // QEL_VIEW_INSTALLED_SHADERS must expand to a string literal because it is joined to "/" at
    // compile time.
    std::string beside = executableDirectory() + "/data";
    struct stat info;
    if (stat(beside.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return beside;
    return executableDirectory() + "/" QEL_VIEW_INSTALLED_SHADERS;
}

// The keyboard calls back on its reader thread; the frame loop counts the
// presses it has not seen yet.
const unsigned SPECIAL_KEYS = 7;
// One counter per special key value below SPECIAL_KEYS, zero at start. Only the reader thread
// increments them and only the frame loop reads them; they grow without reset and may wrap.
std::atomic<unsigned> keyPresses[SPECIAL_KEYS];

void countKeyPress(Keyboard::SpecialKey key, bool pressed) {
    // Releases are ignored, and key values at or above SPECIAL_KEYS are dropped so the array index
    // stays in range.
    if (pressed && (unsigned)key < SPECIAL_KEYS)
        keyPresses[key]++;
}

class KeyPresses {
public:
    // Presses of key since the last call.
    unsigned take(Keyboard::SpecialKey key) {
        // Unsigned subtraction stays correct across wraparound: seen 4294967295 and now 1 give 2
        // fresh presses. key must be below SPECIAL_KEYS.
        unsigned now = keyPresses[key].load();
        unsigned fresh = now - seen[key];
        seen[key] = now;
        return fresh;
    }

private:
    // Starts at zero like the counters, so presses made before the first take() are still
    // reported.
    unsigned seen[SPECIAL_KEYS] = {};
};

// Mouse events arrive while the board system pumps the mouse, on the main
// thread, inside Context::update().
class MouseControl : public Observer {
public:
    MouseControl(Mouse* mouse, ViewerScene* viewer) : mouse(mouse), viewer(viewer) {}
    void updateObserver(Subject*) override {
        const Mouse::Event& e = mouse->getCurrentEvent();
        // A button press only records where the drag starts, so the first drag step measures from
        // there and not from the end of an earlier drag.
        if (e.type == Mouse::BUTTON_DOWN) {
            last = e.position;
            return;
        }
        if (e.type != Mouse::DRAG)
            return;
        // Left-button example: dragging 50 pixels right turns the yaw by -0.5 rad. A drag with
        // none of the three buttons set does nothing.
        vec2 d = e.position - last;
        last = e.position;
        if (e.button_mask & Mouse::LEFT_BUTTON)
            viewer->turnOrbit(-d.x * 0.01f, d.y * 0.01f);
        else if (e.button_mask & (Mouse::RIGHT_BUTTON | Mouse::MIDDLE_BUTTON))
            viewer->zoomOrbit(std::exp(d.y * 0.01f));
    }

private:
    Mouse* mouse;
    ViewerScene* viewer;
    vec2 last;
};

// One finger turns the orbit as the left mouse button does; two zoom by
// how far apart they move (pinch). The contacts a report changed are all in
// place at its first notification, so later ones of the same report see no
// difference.
class TouchControl : public Observer {
public:
    TouchControl(TouchScreen* touch, ViewerScene* viewer) : touch(touch), viewer(viewer) {}
    void updateObserver(Subject*) override {
        int count = touch->getContactCount();
        // A move is acted on only when the contact count matches the previous notification. When a
        // finger lands or lifts, only the baselines are refreshed, so the jump in positions is not
        // read as a drag.
        if (touch->getCurrentEvent().type == TouchScreen::TOUCH_MOVE && count == lastCount) {
            vec2 first = touch->getContact(0).position;
            if (count == 1) {
                vec2 d = first - lastFirst;
                viewer->turnOrbit(-d.x * 0.01f, d.y * 0.01f);
            } else if (count >= 2) {
                float span = spanOf();
                // Spans of 1 pixel or less are skipped so the ratio never divides by a near-zero
                // value. Fingers spreading from 100 to 200 pixels give a factor of 0.5, which
                // brings the camera closer.
                if (span > 1.0f && lastSpan > 1.0f)
                    viewer->zoomOrbit(lastSpan / span);
            }
        }
        // Baselines are refreshed on every notification, moves or not, so the next move compares
        // against the current contacts.
        lastCount = count;
        lastFirst = count ? touch->getContact(0).position : vec2(0, 0);
        lastSpan = count >= 2 ? spanOf() : 0.0f;
    }

private:
    // Reads contacts 0 and 1; callers call it only when at least two contacts are present.
    float spanOf() {
        vec2 d = touch->getContact(1).position - touch->getContact(0).position;
        return std::sqrt(d.x * d.x + d.y * d.y);
    }
    TouchScreen* touch;
    ViewerScene* viewer;
    int lastCount = 0;
    vec2 lastFirst;
    float lastSpan = 0;
};

// An input device the system may not have: null where it throws.
template <class Device> struct Optional {
    // Stays null when creating the device threw, and only a non-null device is released.
    Device* device = nullptr;
    ~Optional() {
        if (device)
            device->release();
    }
};

struct Arguments {
    std::string file;
    ViewSettings settings;
    bool orbit = false;
    bool hud = false;
    t_args common;
};

// For USAGE_NEEDED, run prints the usage line itself. For COMMON_USAGE_PRINTED, it skips that line
// and prints only the viewer's and the extra usage text.
enum ParseResult { PARSED, COMMON_USAGE_PRINTED, USAGE_NEEDED };

// FILE first, then the viewer's options and the common ones in any order.
ParseResult parse(int argc, char** argv, std::string& program, Arguments& a) {
    program = std::string(argv[0]) + " FILE.EKB";
    // FILE must come first and must not start with '-', so a missing file is caught before any
    // option is read.
    if (argc < 2 || argv[1][0] == '-')
        return USAGE_NEEDED;
    a.file = argv[1];
    // Builds a fresh argv of the options not taken here for parse_arguments. Its argv[0] points
    // into program, which outlives that call.
    std::vector<char*> rest = {&program[0]};
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "--orbit") == 0) {
            a.orbit = true;
        } else if (std::strcmp(argv[i], "--hud") == 0) {
            a.hud = true;
        } else if (std::strcmp(argv[i], "--unlit") == 0) {
            a.settings.unlit = true;
        } else if (std::strcmp(argv[i], "--still") == 0) {
            a.settings.still = true;
        } else if (std::strcmp(argv[i], "--time") == 0) {
            char* end = nullptr;
            // The value must be present, fully consumed as a number, finite, and within 0 to 1e6.
            // "--time 2.5" gives 2.5; "--time 2s" is rejected because end points at 's'. A missing
            // value leaves end null and is also rejected.
            float seconds = i + 1 < argc ? std::strtof(argv[i + 1], &end) : -1.0f;
            if (!end || end == argv[i + 1] || *end || !std::isfinite(seconds) || seconds < 0 || seconds > 1e6f)
                return USAGE_NEEDED;
            a.settings.startTime = seconds;
            i++;
        } else if (std::strcmp(argv[i], "--up") == 0) {
            if (i + 1 >= argc || std::strlen(argv[i + 1]) != 1 || !std::strchr("xyz", argv[i + 1][0]))
                return USAGE_NEEDED;
            // 'x', 'y' and 'z' minus 'x' give 0, 1 and 2. The cast relies on UP_X, UP_Y and UP_Z
            // having those values.
            a.settings.up = (UpAxis)(argv[++i][0] - 'x');
            a.settings.upGiven = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    // parse_arguments gets an argv ending in a null pointer, with a count that leaves the null
    // out.
    rest.push_back(nullptr);
    return parse_arguments((int)rest.size() - 1, rest.data(), &a.common) == 0 ? PARSED : COMMON_USAGE_PRINTED;
}

// The scene's folder and its file name in it.
void splitPath(const std::string& path, std::string& directory, std::string& name) {
    std::string full = absolutePath(path);
    size_t slash = full.rfind('/');
    // "/scenes/car.ekb" splits into "/scenes" and "car.ekb". A file at the root, "/car.ekb", has
    // its slash at 0 and keeps "/" as its directory.
    directory = full.substr(0, slash == 0 ? 1 : slash);
    name = full.substr(slash + 1);
}

} // namespace

int run(int argc, char** argv, FrameSink* sink, const char* extraUsage) {
    Arguments args;
    std::string program;
    ParseResult parsed = parse(argc, argv, program, args);
    if (parsed != PARSED) {
        if (parsed == USAGE_NEEDED)
            print_usage(program.c_str());
        fputs(VIEWER_USAGE, stdout);
        if (extraUsage)
            fputs(extraUsage, stdout);
        return 1;
    }
    const t_args& common = args.common;
    // A zero width or height in the common options means none was given, and 1280 by 720 is used.
    int width = common.width ? common.width : 1280, height = common.height ? common.height : 720;
    std::string directory, name;
    splitPath(args.file, directory, name);

    // Frame numbers start at 1; each presented frame increments the number passed to beginFrame,
    // presentFrame and window.end.
    int frameCount = 1;
    try {
        std::string data = shaderDirectory();
        Managed<System> system(create_system_backend());
        Managed<Context> context(system->createContext((unsigned)width, (unsigned)height));
        Managed<FileSystem> sceneFiles(system->createFileSystem(directory.c_str()));
        Managed<FileSystem> dataFiles(system->createFileSystem(data.c_str()));
        // The scene's own files first, then the standard shaders.
        Managed<FileSystemUnion> files(new FileSystemUnion());
        files->addFileSystem(sceneFiles);
        files->addFileSystem(dataFiles);
        Managed<Timer> clock(system->createTimer());
        // clock drives the animation time, while measurementTimer only feeds FrameWindow's frame
        // and end timing.
        Managed<Timer> measurementTimer(system->createTimer());
        Optional<Keyboard> keyboard;
        Optional<Mouse> mouse;
        Optional<TouchScreen> touch;
        try {
            keyboard.device = system->createKeyboard();
            // The callback runs on the keyboard's reader thread, which is why keyPresses is
            // atomic.
            keyboard.device->setSpecialKeyCallback(countKeyPress);
        } catch (const Exception&) {
            // No console keyboard here: the viewer runs without it.
        }
        try {
            mouse.device = system->createMouse(context);
        } catch (const Exception&) {
            // Nor a mouse.
        }
        try {
            touch.device = system->createTouchScreen(context);
        } catch (const Exception&) {
            // Nor touch input.
        }
        ViewerScene viewer(files, context, name, args.settings);
        // The orbit camera is the last index, after the scene's own cameras; turnOrbit and
        // zoomOrbit select the same index.
        if (args.orbit)
            viewer.selectCamera(viewer.getCameraCount() - 1);
        for (const std::string& note : viewer.notes)
            printf("qel-view: %s\n", note.c_str());
        for (const std::string& warning : viewer.warnings)
            fprintf(stderr, "qel-view: warning: %s\n", warning.c_str());
        std::unique_ptr<Overlay> hud(args.hud ? new Overlay(system, context) : nullptr);
        // Built even without a mouse; in that case it is never attached, so it never runs.
        MouseControl control(mouse.device, &viewer);
        if (mouse.device)
            mouse.device->attach(&control);
        // Locals are destroyed in reverse order, so this guard detaches the observer before
        // control and viewer are destroyed, on a normal exit and on an exception alike.
        struct Detach {
            Mouse* mouse;
            Observer* observer;
            ~Detach() {
                if (mouse)
                    mouse->detach(observer);
            }
        } detach{mouse.device, &control};
        TouchControl touchControl(touch.device, &viewer);
        if (touch.device)
            touch.device->attach(&touchControl);
        struct DetachTouch {
            TouchScreen* touch;
            Observer* observer;
            ~DetachTouch() {
                if (touch)
                    touch->detach(observer);
            }
        } detachTouch{touch.device, &touchControl};

        KeyPresses keys;
        float viewTime = 0, lastClock = 0;
        bool paused = false;
        FrameWindow window(common, false);
        for (;;) {
            if (!window.beginFrame(frameCount, measurementTimer->getTime()))
                break;
            if (keys.take(Keyboard::KEY_ESCAPE))
                break;
            // Only an odd number of presses since the last frame toggles the pause, so two quick
            // presses cancel out.
            if (keys.take(Keyboard::KEY_SPACE) % 2)
                paused = !paused;
            unsigned count = viewer.getCameraCount();
            // Right presses minus left presses; adding count keeps the modulo non-negative. With 3
            // cameras, camera 0 selected and one left press: (0 + -1 + 3) % 3 = 2.
            int turn = (int)keys.take(Keyboard::KEY_RIGHT) - (int)keys.take(Keyboard::KEY_LEFT);
            if (turn)
                viewer.selectCamera((unsigned)(((int)viewer.getSelectedCamera() + turn % (int)count + (int)count) %
                                               (int)count));

            float now = clock->getTime();
            // With a fixed frame rate, each frame advances by exactly 1/framerate (1/30 s at 30)
            // whatever the wall time. Otherwise it advances by the wall-clock step. lastClock
            // keeps moving while paused, so resuming does not jump.
            if (!paused)
                viewTime += common.framerate != 0 ? 1.0f / common.framerate : now - lastClock;
            lastClock = now;
            viewer.render(viewTime);
            // The panel is drawn after the scene so it lies on top of it.
            if (hud) {
                const RenderStats& stats = viewer.renderer.getStats();
                const FrameTiming* timing = context->getFrameTiming();
                hud->drawPanel({Overlay::rateLine(timing), std::to_string(stats.nodes) + " nodes  " +
                                                           std::to_string(stats.batches) + " batches  " +
                                                           std::to_string(stats.triangles) + " triangles"},
                               timing);
            }
            // presentFrame returning false ends the loop just as the window or escape does.
            if (!presentFrame(context, sink, frameCount++))
                break;
        }
        window.end(frameCount, measurementTimer->getTime());
        // The sink is told the run ended only after the loop, with the context still alive.
        if (sink)
            sink->runEnded(context);
    } catch (const Exception& e) {
        // Every Exception from setup or the loop ends the run with status 1; the guards and
        // Managed holders are destroyed as the stack unwinds.
        printf("%s\n", e.getMessage().getCharString());
        return 1;
    }
    return 0;
}

} // namespace QelView
