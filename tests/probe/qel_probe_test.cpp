// qel-probe on the host: no display card, so EGL and OpenGL ES come from
// the offscreen platform; the text and the JSON tell the same.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "program_run.h"

namespace {

// Runs the probe with --json and LeakSanitizer's leak check turned off through ASAN_OPTIONS. It
// then checks that the EGL and OpenGL ES sections hold no error and report non-empty data.
TEST(QelProbe, JsonParsesAndHoldsEglAndGlFromTheOffscreenPlatform) {
    ProgramResult run = runProgram(QEL_PROBE, {"--json"}, {"ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_EQ(run.status, 0) << run.err;
    // With allow_exceptions false, text that is not JSON gives a discarded value instead of
    // throwing, so the is_object check below reports it together with the raw output.
    nlohmann::json board = nlohmann::json::parse(run.out, nullptr, false);
    ASSERT_TRUE(board.is_object()) << run.out;
    ASSERT_TRUE(board["cards"].is_array());
    const nlohmann::json& egl = board["egl"];
    EXPECT_FALSE(egl.contains("error")) << egl.dump();
    EXPECT_FALSE(egl["clientExtensions"].empty());
    // std::find over the platforms array must reach the element equal to the platform in use
    // before end().
    EXPECT_NE(std::find(egl["platforms"].begin(), egl["platforms"].end(), egl["platform"]), egl["platforms"].end())
        << "the platform used is not among those listed";
    EXPECT_FALSE(egl["vendor"].get<std::string>().empty());
    EXPECT_FALSE(egl["configs"].empty());
    const nlohmann::json& gles = board["gles"];
    ASSERT_FALSE(gles.contains("error")) << gles.dump();
    EXPECT_NE(gles["version"].get<std::string>().find("OpenGL ES"), std::string::npos);
    EXPECT_FALSE(gles["extensions"].empty());
    // The least OpenGL ES 2.0 promises.
    struct Least {
        const char* name;
        int value;
    };
    // Each limit in gles["limits"] must be at least the stated value, e.g. maxVaryingVectors of 8
    // or more.
    const Least least[] = {{"maxTextureSize", 64},       {"maxVertexUniformVectors", 128},
                           {"maxVaryingVectors", 8},     {"maxTextureImageUnits", 8},
                           {"maxVertexAttribs", 8},      {"maxFragmentUniformVectors", 16},
                           {"depthBits", 16}};
    for (const Least& limit : least)
        EXPECT_GE(gles["limits"][limit.name].get<int>(), limit.value) << limit.name;
}

struct TextCase {
    std::vector<std::string> args;
    int status;
    const char* shows; // a line that begins with it
};

class QelProbeText : public ::testing::TestWithParam<TextCase> {};

TEST_P(QelProbeText, Prints) {
    ProgramResult run = runProgram(QEL_PROBE, GetParam().args, {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(run.status, GetParam().status);
    // Output and error text are joined, and a leading newline is added so that the search for "\n"
    // + shows also matches on the very first line.
    std::string all = "\n" + run.out + run.err;
    EXPECT_NE(all.find(std::string("\n") + GetParam().shows), std::string::npos) << all;
}

// Running with no arguments exits with status 0 and prints the three expected lines. An unknown
// option exits with status 1 and prints the usage line.
INSTANTIATE_TEST_SUITE_P(Cases, QelProbeText,
                         ::testing::Values(TextCase{{}, 0, "EGL platforms: "}, TextCase{{}, 0, "OpenGL ES: "},
                                           TextCase{{}, 0, "  maxVertexUniformVectors: "},
                                           TextCase{{"--bogus"}, 1, "Usage: "}));

} // namespace
