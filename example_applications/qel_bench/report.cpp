// qel-bench report: one self-contained HTML page from the JSON of runs,
// with its plots written here as SVG; the page fetches nothing.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench.h"

using nlohmann::json;

namespace QELBench {

namespace {

// Builds one HTML report from one or more qel-bench run files given on the command line. report()
// reads the arguments, and loadRun parses each file and checks every field the page reads without
// a default, so later code can index the JSON directly. page() then writes a table of runs, a
// per-scene comparison against run 1, and a section for each scene with its summary table and two
// inline SVG plots from intervalPlot and histogramPlot. A run's index in the vector is its
// identity throughout: it picks its color and its column, and index 0 is the baseline for every
// ratio.
const char* const COLORS[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf"};

struct RunFile {
    std::string path;
    std::string label;
    json data;
};

// Replaces the four characters that would break HTML text or a double-quoted attribute with their
// entities; every other byte, UTF-8 included, is copied unchanged.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Fixed-point text with the given number of decimals, for example number(16.667, 1) gives "16.7".
std::string number(double value, int decimals = 2) {
    char text[64];
    snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Colors repeat after six runs: run index 7 takes 7 % 6 = 1, the same color as index 1.
const char* color(size_t run) { return COLORS[run % (sizeof COLORS / sizeof COLORS[0])]; }

// Reads a run and checks the fields the page uses, so that a file that is
// not a qel-bench result ends with a message naming it, not mid-page.
bool loadRun(const std::string& path, RunFile& run, std::string& error) {
    // A file that cannot be opened is reported without attempting a parse.
    std::ifstream file(path);
    if (!file) {
        error = "can not open " + path;
        return false;
    }
    try {
        // at() throws when a key is missing and get<T>() throws when a value has the wrong type,
        // and both throw json::exception, so one catch covers every check below.
        run.data = json::parse(file);
        const json& d = run.data;
        std::string program = d.at("program").get<std::string>();
        const json& display = d.at("display");
        run.label = program + " " + std::to_string(display.at("surfaceWidth").get<unsigned>()) + "x" +
                    std::to_string(display.at("surfaceHeight").get<unsigned>()) + ", " +
                    d.at("gl").at("renderer").get<std::string>();
        // The value is discarded; reading it only proves the field exists and is a number.
        d.at("score").at("geometricMeanRate").get<double>();
        for (const json& scene : d.at("scenes")) {
            scene.at("name").get<std::string>();
            scene.at("status").get<std::string>();
            // These are exactly the summary keys that page() reads with operator[] and no default;
            // stutters and missedVblanks are read with value() and so need not be present.
            for (const char* key : {"rate", "meanMs", "medianMs", "p90Ms", "p99Ms", "maxMs", "cpuShare"})
                scene.at("summary").at(key).get<double>();
            scene.at("histogram").at("counts").get<std::vector<unsigned>>();
            scene.at("histogram").at("upperEdgesMs").get<std::vector<double>>();
            scene.at("intervalsMs").get<std::vector<double>>();
            scene.at("validation").at("status").get<std::string>();
        }
    } catch (const json::exception& e) {
        error = path + " is not a qel-bench result: " + e.what();
        return false;
    }
    // The path is set only once the file has passed every check.
    run.path = path;
    return true;
}

// Returns the first scene with that name, or null, as a pointer into run.data that is valid while
// the run lives. It relies on loadRun having checked that "scenes" exists.
const json* sceneOf(const RunFile& run, const std::string& name) {
    for (const json& scene : run.data["scenes"])
        if (scene["name"] == name)
            return &scene;
    return nullptr;
}

// The plot area is PLOT_W - LEFT = 512 by PLOT_H - BOTTOM = 176 pixels; LEFT leaves room for the y
// labels and BOTTOM for the x labels.
const int PLOT_W = 560, PLOT_H = 200, LEFT = 48, BOTTOM = 24;

// Frame intervals against the time into the scene, one line per run.
std::string intervalPlot(const std::vector<RunFile>& runs, const std::string& name) {
    // The first pass finds one time scale and one interval scale over all runs, so that every
    // run's line is drawn on the same axes.
    double maxTime = 0, maxMs = 0;
    for (const RunFile& run : runs)
        if (const json* scene = sceneOf(run, name)) {
            double t = 0;
            for (double ms : (*scene)["intervalsMs"].get<std::vector<double>>()) {
                // A frame's time into the scene is the running sum of the intervals before and
                // including it, converted to seconds.
                t += ms / 1000.0;
                maxMs = std::max(maxMs, ms);
            }
            maxTime = std::max(maxTime, t);
        }
    // Both maxima stay 0 when no run has this scene or every interval list is empty; the check
    // also keeps the divisions below away from zero.
    if (maxTime <= 0 || maxMs <= 0)
        return "<p>No frames.</p>";
    std::ostringstream svg;
    int w = PLOT_W - LEFT, h = PLOT_H - BOTTOM;
    svg << "<svg width='" << PLOT_W << "' height='" << PLOT_H << "' class='plot'>";
    svg << "<line x1='" << LEFT << "' y1='0' x2='" << LEFT << "' y2='" << h << "' stroke='#888'/>";
    svg << "<line x1='" << LEFT << "' y1='" << h << "' x2='" << PLOT_W << "' y2='" << h << "' stroke='#888'/>";
    svg << "<text x='2' y='12'>" << number(maxMs, 1) << " ms</text><text x='2' y='" << h << "'>0</text>";
    svg << "<text x='" << PLOT_W - 60 << "' y='" << PLOT_H - 6 << "'>" << number(maxTime, 1) << " s</text>";
    svg << "<text x='" << LEFT + 4 << "' y='" << PLOT_H - 6 << "'>frame interval over time</text>";
    for (size_t r = 0; r < runs.size(); r++) {
        const json* scene = sceneOf(runs[r], name);
        if (!scene)
            continue;
        svg << "<polyline fill='none' stroke-width='1' stroke='" << color(r) << "' points='";
        double t = 0;
        for (double ms : (*scene)["intervalsMs"].get<std::vector<double>>()) {
            t += ms / 1000.0;
            // SVG y grows downward, so an interval is measured up from the bottom axis: with h =
            // 176 and maxMs = 40, a 20 ms frame lands at y = 88.
            svg << number(LEFT + w * t / maxTime, 1) << "," << number(h - h * ms / maxMs, 1) << " ";
        }
        svg << "'/>";
    }
    svg << "</svg>";
    return svg.str();
}

// Share of frames per interval bin, the runs' bars side by side.
std::string histogramPlot(const std::vector<RunFile>& runs, const std::string& name) {
    // The bin edges come from the last run that has the scene; each run's counts are drawn against
    // these edges.
    std::vector<double> edges;
    for (const RunFile& run : runs)
        if (const json* scene = sceneOf(run, name))
            edges = (*scene)["histogram"]["upperEdgesMs"].get<std::vector<double>>();
    if (edges.empty())
        return "";
    // One more bin than edges, since the last bin holds frames longer than the last edge.
    size_t bins = edges.size() + 1;
    std::ostringstream svg;
    int w = PLOT_W - LEFT, h = PLOT_H - BOTTOM;
    // Each run's bar takes an equal part of 80% of the bin, leaving a gap between bins. With 15
    // edges there are 16 bins of 32 px, and with two runs each bar is 12.8 px wide.
    double binWidth = (double)w / bins, barWidth = binWidth * 0.8 / std::max<size_t>(1, runs.size());
    svg << "<svg width='" << PLOT_W << "' height='" << PLOT_H << "' class='plot'>";
    svg << "<line x1='" << LEFT << "' y1='" << h << "' x2='" << PLOT_W << "' y2='" << h << "' stroke='#888'/>";
    svg << "<text x='2' y='12'>100%</text><text x='2' y='" << h << "'>0</text>";
    // Only every third bin is labelled so that the labels do not overlap; the label is "≤ edge",
    // or "> last edge" for the overflow bin.
    for (size_t b = 0; b < bins; b += 3)
        svg << "<text font-size='9' x='" << number(LEFT + binWidth * b, 1) << "' y='" << h + 12 << "'>"
            << (b < edges.size() ? "&#8804;" + number(edges[b], 0) : "&gt;" + number(edges.back(), 0)) << "</text>";
    svg << "<text x='" << LEFT + 4 << "' y='" << PLOT_H - 2 << "'>frames per interval bin (ms)</text>";
    for (size_t r = 0; r < runs.size(); r++) {
        const json* scene = sceneOf(runs[r], name);
        if (!scene)
            continue;
        std::vector<unsigned> counts = (*scene)["histogram"]["counts"].get<std::vector<unsigned>>();
        double total = 0;
        for (unsigned c : counts)
            total += c;
        // Heights are each run's share of its own frames, so runs of different lengths compare; a
        // run with no counted frames draws no bars, and counts beyond the bin count are ignored.
        for (size_t b = 0; b < counts.size() && b < bins && total > 0; b++) {
            double barH = h * counts[b] / total;
            svg << "<rect x='" << number(LEFT + binWidth * b + barWidth * r, 1) << "' y='" << number(h - barH, 1)
                << "' width='" << number(barWidth, 1) << "' height='" << number(barH, 1) << "' fill='" << color(r)
                << "'/>";
        }
    }
    svg << "</svg>";
    return svg.str();
}

std::string page(const std::vector<RunFile>& runs) {
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html><head><meta charset='utf-8'><title>qel-bench report</title><style>"
            "body{font-family:sans-serif;margin:24px;color:#222}table{border-collapse:collapse;margin:8px 0}"
            "td,th{border:1px solid #ccc;padding:3px 8px;text-align:right}th{background:#f3f3f3}"
            "td.l,th.l{text-align:left}.plot{margin:4px 12px 4px 0;background:#fafafa}.plot text{font-size:11px}"
            ".fail{color:#c00;font-weight:bold}.pass{color:#080}.key{display:inline-block;width:12px;height:12px}"
            "</style></head><body>\n<h1>qel-bench report</h1>\n";
    html << "<h2>Runs</h2><table><tr><th class='l'>run</th><th class='l'>file</th><th class='l'>GL renderer</th>"
            "<th class='l'>display</th><th>size</th><th>samples</th><th class='l'>date</th><th>score</th></tr>";
    for (size_t r = 0; r < runs.size(); r++) {
        const json& d = runs[r].data;
        // The display path, sample count and date are read with defaults because loadRun does not
        // require them.
        const json& display = d["display"];
        html << "<tr><td class='l'><span class='key' style='background:" << color(r) << "'></span> " << r + 1
             << "</td><td class='l'>" << escape(runs[r].path) << "</td><td class='l'>"
             << escape(d["gl"]["renderer"].get<std::string>()) << "</td><td class='l'>"
             << escape(display.value("path", std::string("unknown"))) << "</td><td>"
             << display["surfaceWidth"].get<unsigned>() << " x " << display["surfaceHeight"].get<unsigned>()
             << "</td><td>" << display.value("samples", 0) << "</td><td class='l'>"
             << escape(d.value("date", std::string())) << "</td><td>"
             << number(d["score"]["geometricMeanRate"].get<double>()) << "</td></tr>";
    }
    html << "</table>\n";

    // Scene names are collected in order of first appearance across the runs, without duplicates,
    // so a scene present in only some runs still gets a row.
    std::vector<std::string> names;
    for (const RunFile& run : runs)
        for (const json& scene : run.data["scenes"])
            if (std::find(names.begin(), names.end(), scene["name"].get<std::string>()) == names.end())
                names.push_back(scene["name"].get<std::string>());

    html << "<h2>Comparison</h2><p>Frames per second per scene; the ratio is each run's rate against run 1's. "
            "The score is the geometric mean of the rates.</p><table><tr><th class='l'>scene</th>";
    for (size_t r = 0; r < runs.size(); r++)
        html << "<th>run " << r + 1 << " fps</th>" << (r ? "<th>ratio</th>" : "");
    html << "</tr>";
    // A rate of 0 stands for a scene that is absent or did not run; it shows as a dash, and no
    // ratio is computed from it.
    auto rateOf = [](const json* scene) {
        return scene && (*scene)["status"] == "ran" ? (*scene)["summary"]["rate"].get<double>() : 0.0;
    };
    for (const std::string& name : names) {
        html << "<tr><td class='l'>" << escape(name) << "</td>";
        // report() refuses an empty list of inputs, so runs[0] always exists here.
        double base = rateOf(sceneOf(runs[0], name));
        for (size_t r = 0; r < runs.size(); r++) {
            double rate = rateOf(sceneOf(runs[r], name));
            html << "<td>" << (rate > 0 ? number(rate) : "&#8211;") << "</td>";
            if (r)
                html << "<td>" << (rate > 0 && base > 0 ? number(rate / base, 3) : "&#8211;") << "</td>";
        }
        html << "</tr>";
    }
    html << "<tr><th class='l'>score</th>";
    double baseScore = runs[0].data["score"]["geometricMeanRate"].get<double>();
    for (size_t r = 0; r < runs.size(); r++) {
        double score = runs[r].data["score"]["geometricMeanRate"].get<double>();
        html << "<th>" << number(score) << "</th>";
        if (r)
            html << "<th>" << (baseScore > 0 ? number(score / baseScore, 3) : "&#8211;") << "</th>";
    }
    html << "</tr></table>\n";

    for (const std::string& name : names) {
        html << "<h2>" << escape(name) << "</h2>";
        for (const RunFile& run : runs)
            if (const json* scene = sceneOf(run, name)) {
                // The description is taken from the first run that has this scene.
                html << "<p>" << escape((*scene).value("stresses", std::string())) << "</p>";
                break;
            }
        html << "<table><tr><th class='l'>run</th><th>fps</th><th>mean ms</th><th>p50</th><th>p90</th><th>p99</th>"
                "<th>max</th><th>stutters</th><th>missed vblanks</th><th>CPU share</th><th class='l'>validation</th></tr>";
        for (size_t r = 0; r < runs.size(); r++) {
            const json* scene = sceneOf(runs[r], name);
            if (!scene)
                continue;
            html << "<tr><td class='l'><span class='key' style='background:" << color(r) << "'></span> " << r + 1
                 << "</td>";
            // A scene that did not run fills its 10 value columns with its status and message.
            if ((*scene)["status"] != "ran") {
                html << "<td class='l' colspan='10'>" << escape((*scene)["status"].get<std::string>()) << ": "
                     << escape((*scene).value("message", std::string())) << "</td></tr>";
                continue;
            }
            const json& s = (*scene)["summary"];
            html << "<td>" << number(s["rate"].get<double>()) << "</td>";
            for (const char* key : {"meanMs", "medianMs", "p90Ms", "p99Ms", "maxMs"})
                html << "<td>" << number(s[key].get<double>()) << "</td>";
            html << "<td>" << s.value("stutters", 0u) << "</td><td>" << s.value("missedVblanks", 0u) << "</td><td>"
                 << number(s["cpuShare"].get<double>() * 100, 0) << "%</td>";
            const json& v = (*scene)["validation"];
            std::string status = v["status"].get<std::string>();
            // The class colors a fail or a pass; any other status is left unstyled.
            html << "<td class='l " << (status == "fail" ? "fail" : status == "pass" ? "pass" : "") << "'>"
                 << escape(status);
            // PSNR is present only for some validations, so its absence is not an error.
            if (v.contains("psnr"))
                html << ", " << number(v["psnr"].get<double>(), 1) << " dB (worst tile "
                     << number(v.value("worstTilePsnr", 0.0), 1) << " dB)";
            html << "</td></tr>";
        }
        html << "</table>" << intervalPlot(runs, name) << histogramPlot(runs, name) << "\n";
    }
    html << "</body></html>\n";
    return html.str();
}

} // namespace

int report(int argc, char** argv) {
    std::vector<std::string> inputs;
    std::string output;
    // "-o" followed by a path sets the output, the last one winning. Every other argument becomes
    // an input, including a trailing "-o" with nothing after it, which then fails to load.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else
            inputs.push_back(argv[i]);
    }
    if (inputs.empty() || output.empty()) {
        printf("Usage: qel-bench report RUN.json [RUN.json ...] -o REPORT.html\n");
        return 1;
    }
    // The runs are sized up front and filled in place; the first file that fails to load stops the
    // report before anything is written.
    std::vector<RunFile> runs(inputs.size());
    for (size_t i = 0; i < inputs.size(); i++) {
        std::string error;
        if (!loadRun(inputs[i], runs[i], error)) {
            printf("report: %s\n", error.c_str());
            return 1;
        }
    }
    std::ofstream file(output);
    file << page(runs);
    // Closing before the check flushes the stream, so a failure while writing the buffered page is
    // also reported.
    file.close();
    if (!file) {
        printf("report: can not write %s\n", output.c_str());
        return 1;
    }
    printf("Wrote %s (%zu runs)\n", output.c_str(), runs.size());
    return 0;
}

} // namespace QELBench
