/*
 * Gathers and formats what a qel-bench run measured. describeSystem, thermalSnapshot and
 * describeGraphics read /proc, /sys, uname and the GL and EGL query strings into JSON objects. Any
 * of these values that is missing becomes "unknown" rather than an error. sceneJson turns one
 * SceneResult into JSON with every interval in milliseconds, plus a histogram over the fixed edges
 * from histogramEdgesMs. printTable writes the same results as a text table, then the suite score.
 * describeGraphics queries GL through glGetString, so it needs the context's GL context to be
 * current when it is called.
 */
#include "bench_results.h"

#include <EGL/egl.h>
#include <dirent.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

using nlohmann::json;
using namespace QEL;

namespace QELBench {

namespace {

// Returns "" when the file can't be opened or has no first line. Everything from the first NUL on
// is cut off.
std::string firstLineOf(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line))
        return "";
    // The device tree's strings end in a NUL.
    line.erase(std::find(line.begin(), line.end(), '\0'), line.end());
    return line;
}

// Returns the text after the first colon with leading spaces and tabs removed, so "model name\t:
// X" gives "X". A line with no colon, or nothing after it, gives "".
std::string valueOf(const std::string& line) {
    size_t colon = line.find(':');
    if (colon == std::string::npos)
        return "";
    size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? "" : line.substr(start);
}

// x86 names the model per processor; ARM kernels give "Hardware" or only
// the implementer and part numbers.
std::string cpuModel() {
    // Only the first line matching each key is kept. rfind(key, 0) == 0 is a prefix test. The
    // result prefers the model line, then Hardware, then the CPU part, then "unknown".
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model, hardware, part;
    while (std::getline(cpuinfo, line)) {
        if (model.empty() && (line.rfind("model name", 0) == 0 || line.rfind("Processor", 0) == 0))
            model = valueOf(line);
        else if (hardware.empty() && line.rfind("Hardware", 0) == 0)
            hardware = valueOf(line);
        else if (part.empty() && line.rfind("CPU part", 0) == 0)
            part = "CPU part " + valueOf(line);
    }
    if (!model.empty())
        return model;
    return !hardware.empty() ? hardware : (!part.empty() ? part : "unknown");
}

// A directory that can't be opened gives an empty list.
std::vector<std::string> entriesStartingWith(const std::string& directory, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.rfind(prefix, 0) == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    // thermal_zone10 after thermal_zone9.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Shorter names sort first, so numbered suffixes without leading zeros come out in numeric
        // order.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

// Both a null pointer and an empty string become "unknown".
std::string orUnknown(const char* text) { return text && *text ? text : "unknown"; }

// glGetString returns unsigned bytes, so the result is cast to char before orUnknown turns null
// into "unknown".
std::string glString(GLenum name) { return orUnknown(reinterpret_cast<const char*>(glGetString(name))); }

double ms(double seconds) { return seconds * 1000.0; }

} // namespace

// There are 22 edges, so histogram returns 23 counts. The last count holds every interval above
// 1000 ms.
const std::vector<double>& histogramEdgesMs() {
    static const std::vector<double> edges = {1,  2,  4,  6,  8,  10, 12,  14,  16,  17,  18,   20,
                                              25, 30, 34, 40, 50, 67, 100, 200, 500, 1000};
    return edges;
}

std::vector<unsigned> histogram(const std::vector<double>& intervals) {
    const std::vector<double>& edges = histogramEdgesMs();
    std::vector<unsigned> counts(edges.size() + 1, 0);
    for (double interval : intervals) {
        // lower_bound finds the first edge at or above the interval, so bin i counts the intervals
        // in (edges[i-1], edges[i]]. For example, 16.7 ms lands in bin 9 (edge 17), while exactly
        // 16 ms lands in bin 8.
        size_t bin = (size_t)(std::lower_bound(edges.begin(), edges.end(), ms(interval)) - edges.begin());
        counts[bin]++;
    }
    return counts;
}

// Scenes that did not run, or that have a rate of 0 or less, are left out, because the logarithm
// needs a positive rate. Rates of 60 and 15 give exp((ln 60 + ln 15) / 2) = 30.
double suiteScore(const std::vector<SceneResult>& scenes) {
    double logSum = 0;
    unsigned n = 0;
    for (const SceneResult& scene : scenes)
        if (scene.status == "ran" && scene.summary.rate > 0) {
            logSum += std::log(scene.summary.rate);
            n++;
        }
    return n ? std::exp(logSum / n) : 0.0;
}

json describeSystem() {
    utsname name{};
    // If uname fails, the kernel field says "unknown" instead of holding the zeroed struct's empty
    // fields.
    std::string kernel = uname(&name) == 0 ? name.release : "unknown";
    std::string board = firstLineOf("/proc/device-tree/model");
    return json{{"kernel", kernel},
                {"machine", uname(&name) == 0 ? name.machine : "unknown"},
                {"cpuModel", cpuModel()},
                {"cpuCount", (int)sysconf(_SC_NPROCESSORS_ONLN)},
                {"boardModel", board.empty() ? "unknown" : board}};
}

json thermalSnapshot() {
    json zones = json::array();
    const std::string thermal = "/sys/class/thermal/";
    for (const std::string& zone : entriesStartingWith(thermal, "thermal_zone")) {
        // Zones whose temp file is unreadable or empty are skipped. The type field may still be
        // "".
        std::string temp = firstLineOf(thermal + zone + "/temp");
        if (temp.empty())
            continue;
        zones.push_back({{"zone", zone},
                         {"type", firstLineOf(thermal + zone + "/type")},
                         {"celsius", std::atof(temp.c_str()) / 1000.0}});
    }
    json frequencies = json::array();
    const std::string cpus = "/sys/devices/system/cpu/";
    for (const std::string& cpu : entriesStartingWith(cpus, "cpu")) {
        // This keeps cpu0, cpu1 and so on, and drops cpufreq, cpuidle and other entries whose
        // fourth character is not a digit.
        if (cpu.size() < 4 || !isdigit((unsigned char)cpu[3]))
            continue;
        std::string khz = firstLineOf(cpus + cpu + "/cpufreq/scaling_cur_freq");
        if (!khz.empty())
            frequencies.push_back({{"cpu", cpu}, {"mhz", std::atof(khz.c_str()) / 1000.0}});
    }
    return json{{"thermalZones", zones}, {"cpuFrequencies", frequencies}};
}

json describeGraphics(Context* context, int samples) {
    // A null display skips the EGL queries, and both EGL fields then read "unknown".
    EGLDisplay display = static_cast<EGLDisplay>(context->getDisplay());
    DisplayInfo info = context->getDisplayInfo();
    return json{
        {"gl",
         {{"vendor", glString(GL_VENDOR)},
          {"renderer", glString(GL_RENDERER)},
          {"version", glString(GL_VERSION)},
          {"shadingLanguageVersion", glString(GL_SHADING_LANGUAGE_VERSION)}}},
        {"egl",
         {{"vendor", orUnknown(display ? eglQueryString(display, EGL_VENDOR) : nullptr)},
          {"version", orUnknown(display ? eglQueryString(display, EGL_VERSION) : nullptr)}}},
        {"display",
         {{"path", orUnknown(info.path.getCharString())},
          {"connector", orUnknown(info.connector.getCharString())},
          {"modeWidth", info.modeWidth},
          {"modeHeight", info.modeHeight},
          {"refreshHz", info.refreshHz},
          {"format", orUnknown(info.format.getCharString())},
          {"swapMode", orUnknown(info.swapMode.getCharString())},
          {"modeSetting", info.modeSetting.getLength() ? info.modeSetting.getCharString() : "none"},
          {"surfaceWidth", context->getWidth()},
          {"surfaceHeight", context->getHeight()},
          {"samples", samples},
          // Known once frames were shown: bench.cpp sets it after the run.
          {"presentClock", "unknown"}}}};
}

json sceneJson(const SceneResult& scene) {
    const FrameTimingSummary& s = scene.summary;
    json intervals = json::array();
    for (double interval : scene.intervals)
        intervals.push_back(std::round(ms(interval) * 1000.0) / 1000.0);
    json out{{"name", scene.name}, {"stresses", scene.stresses}, {"status", scene.status}};
    if (!scene.message.empty())
        out["message"] = scene.message;
    out["summary"] = {{"frames", s.frames},
                      {"rendered", s.rendered},
                      {"seconds", scene.seconds},
                      {"rate", s.rate},
                      {"meanMs", ms(s.meanInterval)},
                      {"medianMs", ms(s.medianInterval)},
                      {"p90Ms", ms(s.p90Interval)},
                      {"p99Ms", ms(s.p99Interval)},
                      {"maxMs", ms(s.maxInterval)},
                      {"stutters", s.stutters},
                      {"missedVblanks", s.missedVblanks},
                      {"meanCpuMs", ms(s.meanCpuSeconds)},
                      {"cpuShare", s.cpuShare},
                      {"cpuBound", s.cpuShare >= CPU_BOUND_SHARE}};
    out["histogram"] = {{"upperEdgesMs", histogramEdgesMs()}, {"counts", histogram(scene.intervals)}};
    out["intervalsMs"] = intervals;
    json validation{{"status", scene.validation.status}};
    // PSNR values are written only when a comparison was made, that is on "pass" or "fail".
    if (scene.validation.status == "pass" || scene.validation.status == "fail") {
        validation["psnr"] = scene.validation.psnr;
        validation["worstTilePsnr"] = scene.validation.worstTilePsnr;
    }
    if (!scene.validation.message.empty())
        validation["message"] = scene.validation.message;
    out["validation"] = validation;
    return out;
}

void printTable(const std::vector<SceneResult>& scenes, bool validated) {
    printf("%-18s %8s %7s %7s %7s %7s %7s %7s %6s %5s %-5s%s\n", "scene", "fps", "mean", "p50", "p90", "p99", "max",
           "stutter", "missed", "cpu%", "bound", validated ? "  psnr dB" : "");
    for (const SceneResult& scene : scenes) {
        // A scene that did not run gets one line with its status and message in place of the
        // numbers.
        if (scene.status != "ran") {
            printf("%-18s %s: %s\n", scene.name.c_str(), scene.status.c_str(), scene.message.c_str());
            continue;
        }
        const FrameTimingSummary& s = scene.summary;
        // The buffer stays empty when validation is off, so the row ends without a PSNR column.
        char psnr[48] = "";
        if (validated) {
            if (scene.validation.status == "pass" || scene.validation.status == "fail")
                snprintf(psnr, sizeof psnr, "  %5.1f %s", scene.validation.psnr, scene.validation.status.c_str());
            else
                snprintf(psnr, sizeof psnr, "  %s", scene.validation.status.c_str());
        }
        // The bound column says "cpu" when the CPU share is at or above CPU_BOUND_SHARE (0.9), and
        // "gpu" otherwise.
        printf("%-18s %8.2f %7.2f %7.2f %7.2f %7.2f %7.2f %7u %6u %5.0f %-5s%s\n", scene.name.c_str(), s.rate,
               ms(s.meanInterval), ms(s.medianInterval), ms(s.p90Interval), ms(s.p99Interval), ms(s.maxInterval),
               s.stutters, s.missedVblanks, s.cpuShare * 100.0, s.cpuShare >= CPU_BOUND_SHARE ? "cpu" : "gpu", psnr);
    }
    printf("(intervals in ms; bound: cpu where the program's CPU time is %.0f%% of the interval or more)\n",
           CPU_BOUND_SHARE * 100.0);
    // This counts every scene whose status is "ran".
    unsigned ran = 0;
    for (const SceneResult& scene : scenes)
        ran += scene.status == "ran";
    printf("Score: %.2f (geometric mean of the rates of %u scenes)\n", suiteScore(scenes), ran);
}

} // namespace QELBench
