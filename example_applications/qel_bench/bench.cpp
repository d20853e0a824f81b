/*
 * Runs the benchmark. The benchmark's own options are split from argv and the common parser gets
 * the rest; run then makes one context and one data file system and does one of three things:
 * writes reference check frames, times each chosen scene, or runs one scene for a sustained
 * period. Each timed scene draws through drawFrame while a FrameRecorder gathers the context's
 * presentation records, which runScene turns into a summary and a list of intervals. Results,
 * system and graphics descriptions and thermal snapshots go into one JSON object, which is printed
 * or written to a file; the exit status is 1 on a failed scene or a failed validation.
 */
#include "bench.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "args.h"
#include "bench_results.h"
#include "bench_scenes.h"
#include "overlay.h"
#include "paths.h"
#include "qel/exceptions/exception.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "sparkwell.h"
#include "validation.h"

#ifndef QEL_VERSION_STRING
// Used when the build does not define the version.
#define QEL_VERSION_STRING "unknown"
#endif

using nlohmann::json;
using namespace QEL;

namespace QELBench {

namespace {

// Printed only when the common parser rejects the remaining arguments.
const char* const USAGE =
    "Benchmark options:\n"
    "           --list                List the scenes and what each stresses, and exit\n"
    "           --scenes A,B          Run only the scenes named\n"
    "           --duration S          Run each scene for S seconds (default 10)\n"
    "           --frames N            Run each scene for N frames instead\n"
    "           --validate            Compare each scene's check frame with its reference\n"
    "           --references DIR      Find the references in DIR (default data/references)\n"
    "           --write-references DIR  Write the check frames to DIR as references, and exit\n"
    "           --json FILE           Write the results to FILE as JSON (-: one line on standard output)\n"
    "           --samples 0|2|4       Ask for that many samples per pixel (QEL_SAMPLES)\n"
    "           --sustained MINUTES   Run one scene (default sparkwell) for MINUTES\n"
    "           --window S            Sustained rate window in seconds (default 10)\n"
    "   qel-bench report RUN.json [RUN.json ...] -o REPORT.html\n"
    "                                 Write an HTML page comparing the runs\n"
    "\n";

// A frames value of 0 times each scene by duration, a sustainedMinutes of 0 runs the normal scene
// list, and an empty samples string leaves QEL_SAMPLES unset.
struct Options {
    bool list = false, validate = false;
    std::vector<std::string> scenes;
    double duration = 10.0;
    unsigned frames = 0;
    std::string json, references, writeReferences;
    std::string samples;
    double sustainedMinutes = 0;
    double window = 10.0;
};

bool parsePositive(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    // The whole text must be a finite number above 0: "10" passes, while "10s", "0" and "inf"
    // fail.
    return end != text && *end == '\0' && std::isfinite(value) && value > 0;
}

// Takes the benchmark's own options out of argv; the rest, with argv[0]
// first, goes to the common parser for the size. False, with the reason,
// for a value that is missing or wrong.
bool takeOptions(int argc, char** argv, Options& options, std::vector<char*>& rest, std::string& error) {
    rest.push_back(argv[0]);
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        static const char* const WITH_VALUE[] = {"--scenes", "--duration", "--frames", "--references",
                                                  "--write-references", "--json", "--samples", "--sustained",
                                                  "--window"};
        bool takesValue = false;
        for (const char* name : WITH_VALUE)
            takesValue = takesValue || arg == name;
        if (arg == "--list") {
            options.list = true;
        } else if (arg == "--validate") {
            options.validate = true;
        } else if (takesValue) {
            // An empty argument counts as a missing value.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                error = arg + " needs a value";
                return false;
            }
            std::string value = argv[++i];
            double number = 0;
            if (arg == "--scenes") {
                std::stringstream list(value);
                std::string name;
                // A name given twice is kept twice and runs twice; the first unknown name stops
                // parsing.
                while (std::getline(list, name, ','))
                    if (!findScene(name)) {
                        error = "no scene named \"" + name + "\" (--list names them)";
                        return false;
                    } else {
                        options.scenes.push_back(name);
                    }
            } else if (arg == "--samples") {
                if (value != "0" && value != "2" && value != "4") {
                    error = "--samples takes 0, 2 or 4";
                    return false;
                }
                options.samples = value;
            } else if (arg == "--json" || arg == "--references" || arg == "--write-references") {
                // Absolute: the program changes into its own directory.
                (arg == "--json" ? options.json : arg == "--references" ? options.references
                                                                        : options.writeReferences) =
                    arg == "--json" && value == "-" ? value : absolutePath(value);
            } else if (!parsePositive(value.c_str(), number)) {
                error = arg + " takes a positive number";
                return false;
            } else if (arg == "--duration") {
                options.duration = number;
            } else if (arg == "--frames") {
                // Truncated: --frames 2.5 gives 2, and --frames 0.5 gives 0, which falls back to
                // timing by duration.
                options.frames = (unsigned)number;
            } else if (arg == "--sustained") {
                options.sustainedMinutes = number;
            } else {
                // Only --window reaches this branch.
                options.window = number;
            }
        } else {
            // Anything not recognized, the size options included, is left for the common parser.
            rest.push_back(argv[i]);
        }
    }
    return true;
}

std::string isoDate() {
    time_t now = time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // UTC in ISO 8601 form, to the second, with a trailing Z.
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The records the context makes of the frames that reach the screen, from
// the recorder's making on. A frame is recorded when the path knows it was
// shown (on KMS when its flip completes), so a present may add none.
class FrameRecorder {
public:
    explicit FrameRecorder(Context* context) : timing(context->getFrameTiming()) {
        if (!timing)
            throw Exception("This display context keeps no frame timing");
        // Records made before the recorder exists are never collected.
        seen = timing->getTotal();
    }
    void collect(std::vector<FrameRecord>& records) {
        // Takes only the records newer than the last call, capped at what the timing still keeps:
        // if the total rose by 3 with 64 kept, the last 3 are appended; if it rose by 100, only
        // the 64 kept ones are.
        uint64_t fresh = std::min<uint64_t>(timing->getTotal() - seen, timing->getCount());
        for (unsigned i = timing->getCount() - (unsigned)fresh; i < timing->getCount(); i++)
            records.push_back(timing->get(i));
        seen = timing->getTotal();
    }

private:
    const FrameTiming* timing;
    uint64_t seen;
};

// refreshPeriod is one over the refresh rate, in seconds, or 0 when the display reports no rate.
struct Run {
    Context* context;
    FileSystem* data;
    unsigned width, height;
    double refreshPeriod;
    Overlay* overlay; // null where the font is missing
};

// label: the scene's name shown with the rate over the frame (timed frames
// only; the check frames stay as the references have them).
void drawFrame(const Run& run, BenchScene& scene, float time, const char* label) {
    glViewport(0, 0, (GLsizei)run.width, (GLsizei)run.height);
    glClearColor(0, 0, 0, 1);
    // The depth mask gates glClear, so it is turned on in case the scene left it off.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    scene.draw(time, run.width, run.height);
    if (run.overlay) {
        const FrameTiming* timing = run.context->getFrameTiming();
        run.overlay->drawPanel({label, Overlay::rateLine(timing)}, nullptr);
    }
    run.context->update();
}

// Draws frames until the time or the frame count is reached; the first
// record is the warm-up frame's, which only starts the first interval.
std::vector<FrameRecord> timeScene(const Run& run, BenchScene& scene, const char* label, double seconds,
                                  unsigned frames) {
    // Made before the warm-up frame, so that frame's record is collected too.
    FrameRecorder recorder(run.context);
    std::vector<FrameRecord> records;
    // The warm-up frame is drawn at time 0, before the clock starts.
    drawFrame(run, scene, 0, label);
    recorder.collect(records);
    double start = monotonicSeconds();
    for (unsigned frame = 1;; frame++) {
        double elapsed = monotonicSeconds() - start;
        // When frames is set, the count decides: frames = 3 draws frames 1 to 3 after the warm-up,
        // four presents in all. Otherwise the loop stops once the given seconds have elapsed.
        if (frames ? frame > frames : elapsed >= seconds)
            break;
        drawFrame(run, scene, (float)elapsed, label);
        recorder.collect(records);
    }
    return records;
}

ValidationResult validate(BenchScene& scene, const std::string& name, const std::string& references) {
    ValidationResult result;
    Image reference;
    std::string error;
    // A missing or unreadable reference gives the status "no reference" with the read error, and
    // no comparison is made.
    if (!readPng(references + "/" + name + ".png", reference, error)) {
        result.status = "no reference";
        result.message = error;
        return result;
    }
    Comparison comparison = compareImages(renderCheckFrame(scene), reference);
    result.status = comparison.passed ? "pass" : "fail";
    result.psnr = comparison.psnr;
    result.worstTilePsnr = comparison.worstTilePsnr;
    // A size mismatch is noted in the message, while the comparison's verdict stays as it is.
    if (reference.width != CHECK_WIDTH || reference.height != CHECK_HEIGHT)
        result.message = "the reference is not " + std::to_string(CHECK_WIDTH) + " x " + std::to_string(CHECK_HEIGHT);
    return result;
}

SceneResult runScene(const Run& run, const SceneInfo& info, const Options& options) {
    SceneResult result;
    result.name = info.name;
    result.stresses = info.stresses;
    try {
        std::unique_ptr<BenchScene> scene = info.make(run.context, run.data);
        // Validation renders its check frame before the timing begins.
        if (options.validate)
            result.validation = validate(*scene, info.name, options.references);
        std::vector<FrameRecord> records = timeScene(run, *scene, info.name, options.duration, options.frames);
        // Thrown here so that the scene is reported as failed.
        if (records.size() < 2)
            throw Exception("Fewer than two frames reached the screen");
        result.summary = FrameTiming::summarize(records.data(), (unsigned)records.size(), run.refreshPeriod);
        // The first record starts the first interval; the frames counted
        // are those after it.
        result.summary.frames = (unsigned)records.size() - 1;
        // Subtracts the warm-up record's rendered value from the summary's.
        result.summary.rendered -= records.front().rendered;
        result.seconds = records.back().presentedAt - records.front().presentedAt;
        // n records give n - 1 intervals.
        for (size_t i = 1; i < records.size(); i++)
            result.intervals.push_back(records[i].presentedAt - records[i - 1].presentedAt);
    } catch (const SceneUnsupported& unsupported) {
        result.status = "skipped";
        result.message = unsupported.reason;
    } catch (const Exception& e) {
        result.status = "failed";
        result.message = e.getMessage().getCharString();
    }
    return result;
}

// Rate over the presented frames whose times lie in [from, to).
double rateBetween(const std::vector<FrameRecord>& records, double from, double to) {
    unsigned n = 0;
    for (const FrameRecord& record : records)
        n += record.presentedAt >= from && record.presentedAt < to;
    // Counts the records in the half-open range and divides by its length: 600 records in [0, 10)
    // give 60. An empty or reversed range gives 0.
    return to > from ? n / (to - from) : 0;
}

json runSustained(const Run& run, const SceneInfo& info, const Options& options) {
    std::unique_ptr<BenchScene> scene = info.make(run.context, run.data);
    double seconds = options.sustainedMinutes * 60.0;
    std::vector<FrameRecord> records = timeScene(run, *scene, info.name, seconds, 0);
    if (records.size() < 2)
        throw Exception("Fewer than two frames reached the screen");
    // Room for every window plus two: 5 minutes in 10 s windows gives 32 slots. windowRates
    // returns how many slots it filled, and the vector is cut to that.
    std::vector<double> rates((size_t)(seconds / options.window) + 2);
    unsigned windows = FrameTiming::windowRates(records.data(), (unsigned)records.size(), options.window,
                                                rates.data(), (unsigned)rates.size());
    rates.resize(windows);
    double first = records.front().presentedAt, last = records.back().presentedAt;
    // A minute each where the run is two or longer, else its halves.
    double span = std::min(60.0, (last - first) / 2);
    double firstRate = rateBetween(records, first, first + span);
    // The end is nudged past the last record so that this record, lying exactly at last, is
    // counted.
    double lastRate = rateBetween(records, last - span, last + 1e-9);
    printf("Sustained %s for %.1f minutes, rate per %.0f s window:\n", info.name, options.sustainedMinutes,
           options.window);
    for (unsigned i = 0; i < windows; i++)
        printf("  %6.0f s  %8.2f fps\n", options.window * i, rates[i]);
    // Gives 0 instead of dividing when the first span had no frames.
    double ratio = firstRate > 0 ? lastRate / firstRate : 0;
    printf("Last %.0f s against first: %.2f fps / %.2f fps = %.3f\n", span, lastRate, firstRate, ratio);
    return json{{"scene", info.name},          {"minutes", options.sustainedMinutes},
                {"windowSeconds", options.window}, {"windowRates", rates},
                {"comparedSeconds", span},      {"firstRate", firstRate},
                {"lastRate", lastRate},         {"lastAgainstFirst", ratio}};
}

int writeReferences(const Run& run, const std::vector<const SceneInfo*>& scenes, const std::string& directory) {
    if (!makeDirectories(directory)) {
        printf("Can not create %s\n", directory.c_str());
        return 1;
    }
    // A scene that cannot run is skipped with a note; any other exception reaches run's handler,
    // and the program ends with status 1.
    for (const SceneInfo* info : scenes) {
        try {
            std::unique_ptr<BenchScene> scene = info->make(run.context, run.data);
            // The same references/name.png path that validate reads.
            writePng(renderCheckFrame(*scene), directory + "/" + info->name + ".png");
        } catch (const SceneUnsupported& unsupported) {
            printf("%s: skipped, %s\n", info->name, unsupported.reason.c_str());
        }
    }
    return 0;
}

} // namespace

int run(int argc, char** argv, unsigned defaultWidth, unsigned defaultHeight) {
    // The report subcommand sees "report" as its argv[0].
    if (argc > 1 && std::strcmp(argv[1], "report") == 0)
        return report(argc - 1, argv + 1);
    Options options;
    std::vector<char*> rest;
    std::string error;
    if (!takeOptions(argc, argv, options, rest, error)) {
        printf("%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    t_args args;
    // The common parser gets an argv that ends in a null pointer, with a count that does not
    // include it.
    rest.push_back(nullptr);
    if (parse_arguments((int)rest.size() - 1, rest.data(), &args) != 0) {
        fputs(USAGE, stdout);
        return 1;
    }
    if (args.start_frame || args.framerate || args.print_fps) {
        printf("%s: -f, -fr and --fps are the demo's; use --frames and --duration\n", argv[0]);
        return 1;
    }
    if (options.list) {
        for (const SceneInfo& scene : sceneCatalog())
            printf("%-18s %s\n", scene.name, scene.stresses);
        return 0;
    }
    std::vector<const SceneInfo*> scenes;
    for (const std::string& name : options.scenes)
        scenes.push_back(findScene(name));
    // Without --scenes the whole catalog runs, in catalog order.
    if (scenes.empty())
        for (const SceneInfo& scene : sceneCatalog())
            scenes.push_back(&scene);
    // Set before the system and context are made below.
    if (!options.samples.empty())
        setenv("QEL_SAMPLES", options.samples.c_str(), 1);
    // A size of 0 or less from the common parser takes the caller's default.
    unsigned width = args.width > 0 ? (unsigned)args.width : defaultWidth;
    unsigned height = args.height > 0 ? (unsigned)args.height : defaultHeight;

    int status = 0;
    try {
        // Taken before any scene runs, to compare with the snapshot taken at the end.
        json thermalStart = thermalSnapshot();
        // After the change into the executable's directory, the relative "data" paths resolve
        // there; the paths from the options were made absolute beforehand.
        Sparkwell::cdToExecutable();
        if (options.references.empty())
            options.references = absolutePath("data/references");
        Managed<System> system(create_system_backend());
        Managed<Context> context(system->createContext(width, height));
        Managed<FileSystem> data(system->createFileSystem("data"));
        DisplayInfo info = context->getDisplayInfo();
        std::unique_ptr<Overlay> overlay;
        // A missing font only drops the overlay; the run goes on without it.
        try {
            overlay.reset(new Overlay(system, context));
        } catch (const Exception& e) {
            fprintf(stderr, "qel-bench: no overlay (%s)\n", e.getMessage().getCharString());
        }
        Run run{context, data, context->getWidth(), context->getHeight(),
                info.refreshHz > 0 ? 1.0 / info.refreshHz : 0.0, overlay.get()};
        // Writing references skips the timing and the JSON; the managed objects are released on
        // return.
        if (!options.writeReferences.empty())
            return writeReferences(run, scenes, options.writeReferences);

        int samples = info.samples;
        // When the display info reports 0 samples, GL is asked for the framebuffer's count.
        if (samples == 0)
            glGetIntegerv(GL_SAMPLES, &samples);
        json results = describeGraphics(context, samples);
        results["schemaVersion"] = 1;
        // The executable's base name: "/opt/bench/qel-bench" gives "qel-bench", and a name without
        // '/' is kept whole, since rfind's npos + 1 wraps to 0.
        results["program"] = argv[0] ? std::string(argv[0]).substr(std::string(argv[0]).rfind('/') + 1) : "qel-bench";
        results["qelVersion"] = QEL_VERSION_STRING;
        results["date"] = isoDate();
        results["system"] = describeSystem();
        // The duration is written as 0 when a frame count decided the length.
        results["settings"] = {{"duration", options.frames ? 0.0 : options.duration},
                               {"frames", options.frames},
                               {"validate", options.validate},
                               {"samplesRequested", options.samples.empty() ? json(nullptr) : json(std::stoi(options.samples))}};
        printf("%s on %s, %s, %u x %u, %d samples\n", results["program"].get<std::string>().c_str(),
               results["gl"]["renderer"].get<std::string>().c_str(),
               results["display"]["path"].get<std::string>().c_str(), run.width, run.height, samples);

        std::vector<SceneResult> sceneResults;
        if (options.sustainedMinutes > 0) {
            // Sustained mode runs a single scene, the first one named or else sparkwell, and
            // leaves sceneResults empty, so the scenes array is empty and the score's scene count
            // is 0.
            const SceneInfo* scene = options.scenes.empty() ? findScene("sparkwell") : scenes.front();
            results["sustained"] = runSustained(run, *scene, options);
        } else {
            for (const SceneInfo* scene : scenes) {
                sceneResults.push_back(runScene(run, *scene, options));
                fflush(stdout);
            }
            printTable(sceneResults, options.validate);
        }
        json sceneArray = json::array();
        unsigned ran = 0;
        for (const SceneResult& scene : sceneResults) {
            sceneArray.push_back(sceneJson(scene));
            ran += scene.status == "ran";
            // Skipped scenes, and runs without validation, leave the status at 0; a failed scene,
            // or a validated run that did not pass, sets it to 1.
            if (scene.status == "failed" || (options.validate && scene.status == "ran" &&
                                             scene.validation.status != "pass"))
                status = 1;
        }
        results["scenes"] = sceneArray;
        const FrameTiming* timing = context->getFrameTiming();
        // Named after the clock of the newest record, when any record is kept.
        if (timing && timing->getCount())
            results["display"]["presentClock"] = presentClockName(timing->get(timing->getCount() - 1).clock);
        results["score"] = {{"geometricMeanRate", suiteScore(sceneResults)}, {"scenes", ran}};
        results["thermal"] = {{"start", thermalStart}, {"end", thermalSnapshot()}};
        if (options.validate)
            printf("Validation: %s (PSNR at least %.0f dB over the frame and %.0f dB in every %u x %u tile)\n",
                   status ? "FAILED" : "passed", PSNR_THRESHOLD, TILE_PSNR_THRESHOLD, TILE, TILE);
        // "-" prints the JSON unindented, while a file gets one-space indentation and a trailing
        // newline.
        if (options.json == "-") {
            // One line on standard output, for a board without storage.
            printf("%s\n", results.dump().c_str());
        } else if (!options.json.empty()) {
            std::ofstream file(options.json);
            file << results.dump(1) << "\n";
            file.close();
            // Checked after close, so a failed write or flush throws and the program exits with 1.
            if (!file)
                throw Exception(String("Can not write ") + options.json.c_str());
        }
    } catch (const Exception& e) {
        printf("%s\n", e.getMessage().getCharString());
        return 1;
    }
    return status;
}

} // namespace QELBench
