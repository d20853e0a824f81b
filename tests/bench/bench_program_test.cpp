// The real qel-bench-headless program on real files: every scene with
// validation and JSON that the schema accepts, the report page, sustained
// mode, and the clear messages for what a user gets wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

// Prefix for every file these tests write; each test appends its own suffix, so runs do not
// overwrite each other's output.
const std::string OUT = BENCH_OUTPUT_DIR;
// Small and short: the tests check behaviour, not speed.
const std::vector<std::string> QUICK = {"-w", "96", "-h", "64", "--frames", "3"};

// args arrives by value and comes back extended, so QUICK itself is never changed.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A file that cannot be opened yields an empty string, so the later find checks fail instead of
// throwing.
std::string readFile(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Mesa keeps allocations that LeakSanitizer would report at exit.
ProgramResult runBench(const std::vector<std::string>& args) {
    // The extra environment entry is given only to the child program.
    return runProgram(QEL_BENCH_HEADLESS, args, {"ASAN_OPTIONS=detect_leaks=0"});
}

ProgramResult checkSchema(const std::string& json) {
    // Runs the schema check script with python3; a status of 0 is taken as the schema accepting
    // the file.
    return runProgram("/usr/bin/python3", {BENCH_SCHEMA_CHECK, BENCH_SCHEMA, json});
}

} // namespace

TEST(BenchProgram, EverySceneRunsValidatesAndWritesJsonTheSchemaAccepts) {
    std::string json = OUT + "-all.json";
    // --validate checks each scene's frame, and --json writes the results to the file that the
    // schema check then reads.
    ProgramResult run = runBench(with(QUICK, {"--validate", "--json", json}));
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    // The twelve scene names, the score and the validation verdict must all appear in the output.
    for (const char* line : {"sparkwell ", "vertex ", "dynamic ", "fill ", "texture-nearest ", "texture-bilinear ",
                             "texture-trilinear ", "texture-etc1 ", "texture-large ", "lighting ", "draw-calls ",
                             "control-flow ", "Score: ", "Validation: passed"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << " missing from\n" << run.out;
    ProgramResult schema = checkSchema(json);
    EXPECT_EQ(schema.status, 0) << schema.out << schema.err;
}

TEST(BenchProgram, ValidationFailsAgainstAChangedReference) {
    // The fill scene's reference swapped for another scene's frame.
    std::string references = OUT + "-references";
    // The folder must exist before the copy into it.
    ASSERT_EQ(runProgram("/bin/mkdir", {"-p", references}).status, 0);
    ASSERT_EQ(runProgram("/bin/cp", {std::string(BENCH_DATA_DIR) + "/references/control-flow.png",
                                     references + "/fill.png"})
                  .status,
              0);
    // Called without the environment entry that runBench adds.
    ProgramResult run = runProgram(QEL_BENCH_HEADLESS,
                                   with(QUICK, {"--scenes", "fill,vertex", "--validate", "--references", references}));
    // Status 1: fill fails against another scene's frame, and vertex, which has no file in the new
    // folder, reports no reference.
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find(" fail"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("no reference"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Validation: FAILED"), std::string::npos) << run.out;
}

TEST(BenchProgram, SustainedRunReportsWindowsAndTheSchemaAcceptsIt) {
    std::string json = OUT + "-sustained.json";
    ProgramResult run = runBench({"-w", "64", "-h", "48", "--scenes", "control-flow",
                                                        "--sustained", "0.03", "--window", "0.5", "--json", json});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Sustained control-flow"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("against first"), std::string::npos) << run.out;
    std::string text = readFile(json);
    // The JSON must carry the per-window rates as well as pass the schema.
    EXPECT_NE(text.find("\"windowRates\""), std::string::npos);
    ProgramResult schema = checkSchema(json);
    EXPECT_EQ(schema.status, 0) << schema.out << schema.err;
}

TEST(BenchProgram, ReportComparesRunsInOneSelfContainedPage) {
    std::string a = OUT + "-a.json", b = OUT + "-b.json", html = OUT + "-report.html";
    // The two runs differ in size and in scenes, so the page must show both 96 x 64 and 48 x 32
    // and a scene that only one run has.
    ASSERT_EQ(runBench(with(QUICK, {"--scenes", "fill,draw-calls", "--json", a})).status, 0);
    ASSERT_EQ(runBench({"-w", "48", "-h", "32", "--frames", "3", "--scenes", "fill", "--json", b})
                  .status,
              0);
    // report takes result files, then -o and the page to write.
    ProgramResult run = runBench({"report", a, b, "-o", html});
    ASSERT_EQ(run.status, 0) << run.out;
    std::string page = readFile(html);
    for (const char* part : {"<svg", "<polyline", "<rect", "ratio", "draw-calls", "96 x 64", "48 x 32"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    // Nothing is fetched when the page is viewed.
    for (const char* fetch : {"src=", "href=", "http://", "https://", "@import"})
        EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
}

// One wrong invocation: a label for failure output, its arguments and text the output must
// contain.
struct MistakeCase {
    const char* what;
    std::vector<std::string> args;
    const char* message;
};

TEST(BenchProgram, MistakesEndWithAClearMessage) {
    std::string notJson = OUT + "-not.json", otherJson = OUT + "-other.json";
    // One file that is not JSON, and one that is JSON without the shape of a result; the report
    // must refuse both.
    std::ofstream(notJson) << "{ this is not json";
    std::ofstream(otherJson) << "{\"program\": 3}";
    const MistakeCase cases[] = {
        {"unknown scene", {"--scenes", "fill,nope"}, "no scene named \"nope\""},
        {"bad duration", {"--duration", "soon"}, "--duration takes a positive number"},
        {"missing value", {"--json"}, "--json needs a value"},
        {"bad samples", {"--samples", "3"}, "--samples takes 0, 2 or 4"},
        {"the demo's frame window", {"-f", "1", "10"}, "use --frames and --duration"},
        {"unknown option", {"--bogus"}, "Usage:"},
        {"report of a broken file", {"report", notJson, "-o", OUT + "-x.html"}, "is not a qel-bench result"},
        {"report of another JSON", {"report", otherJson, "-o", OUT + "-x.html"}, "is not a qel-bench result"},
        {"report of a missing file", {"report", OUT + "-missing.json", "-o", OUT + "-x.html"}, "can not open"},
        {"report without output", {"report", notJson}, "Usage: qel-bench report"},
    };
    for (const MistakeCase& c : cases) {
        ProgramResult run = runBench(c.args);
        EXPECT_EQ(run.status, 1) << c.what;
        // Messages are looked for in standard output only.
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.what << ":\n" << run.out;
    }
}

TEST(BenchProgram, ListNamesEveryScene) {
    ProgramResult run = runBench({"--list"});
    ASSERT_EQ(run.status, 0);
    size_t lines = 0;
    for (char c : run.out)
        lines += c == '\n';
    // --list prints one line per scene: twelve.
    EXPECT_EQ(lines, 12u) << run.out;
}
