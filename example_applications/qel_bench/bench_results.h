#ifndef QEL_BENCH_BENCH_RESULTS_H
#define QEL_BENCH_BENCH_RESULTS_H

// What a qel-bench run found: per scene the frame timing and the check
// frame's comparison, and about the machine what is needed to compare
// boards later. Written as a table and as JSON (results.schema.json).

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "qel/graphics/context.h"
#include "qel/graphics/frame_timing.h"

namespace QELBench {

struct ValidationResult {
    // "not run", "pass", "fail" or "no reference".
    std::string status = "not run";
    double psnr = 0;
    double worstTilePsnr = 0;
    std::string message;
};

struct SceneResult {
    std::string name;
    std::string stresses;
    // "ran", "skipped" (the driver lacks something) or "failed".
    std::string status = "ran";
    std::string message;
    QEL::FrameTimingSummary summary;
    double seconds = 0;
    // Interval before each presented frame, in seconds.
    std::vector<double> intervals;
    ValidationResult validation;
};

// A program's CPU time per frame at or above this share of the frame
// interval means the CPU, not the GPU or the display, sets the pace.
const double CPU_BOUND_SHARE = 0.9;

// Upper edges of the frame-interval histogram's bins in milliseconds; the
// last bin takes everything longer.
const std::vector<double>& histogramEdgesMs();
std::vector<unsigned> histogram(const std::vector<double>& intervals);

// The geometric mean of the rates of the scenes that ran; 0 when none did.
double suiteScore(const std::vector<SceneResult>& scenes);

// What the machine tells about itself now: the board, the kernel, the CPU.
nlohmann::json describeSystem();
// Thermal zones' temperatures and the CPUs' current frequencies, where
// /sys exposes them.
nlohmann::json thermalSnapshot();
// The GL and EGL strings and the display path of the context.
nlohmann::json describeGraphics(QEL::Context* context, int samples);

nlohmann::json sceneJson(const SceneResult& scene);

// The table of the scenes on standard output, then the score.
void printTable(const std::vector<SceneResult>& scenes, bool validated);

} // namespace QELBench

#endif
