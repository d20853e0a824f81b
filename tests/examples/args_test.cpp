/*
 * Checks parse_arguments by feeding it word lists as a command line and comparing its return code,
 * the t_args record it fills and everything it prints. Each test goes through parse, which puts a
 * program name in front, builds argv and captures stdout around the call. Failing inputs are
 * expected to return 1 and print exactly the usage line with the help text after it. Accepted
 * inputs return 0, print nothing and leave unset fields at zero or false.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "args.h"

namespace {

// The outcome of one parse_arguments call: its return code, the record it filled and all stdout
// written during the call.
struct Parsed {
    int result;
    t_args args;
    std::string output;
};

// The words are taken by value so the strings stay alive while argv points into them; argc counts
// the inserted "prog" too, so parse({}) passes 1.
Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "prog");
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    Parsed p;
    testing::internal::CaptureStdout();
    p.result = parse_arguments((int)argv.size(), argv.data(), &p.args);
    p.output = testing::internal::GetCapturedStdout();
    return p;
}

// "prog" matches the name parse inserts, so this is the whole stdout expected from every failing
// call.
const std::string usage = std::string("Usage: prog [OPTION]") + help + "\n";

} // namespace

TEST(Args, UsageTextIsExact) {
    const char* expected =
        "\n3D Graphics Demo.\n\n"
        "   -w,     --width #1            Set surface width to #1 pixels\n"
        "   -h,     --height #1           Set surface height to #1 pixels\n\n"
        "   -f,     --frames #1 #2        Run application for #2 frames starting from #1 frame (#1>0 and #2>0)\n"
        "   -fps,   --fps                 Report frames per second measurement\n\n"
        "   -fr,    --framerate #1        Fix frame rate to #1 frames per second (integer values only)\n\n"
        "   -r,     --rotated             Swap width and height dimensions\n\n"
        "   -qvga,  --qvga                Set QVGA frame size (W=320, H=240)\n"
        "   -tiny,  --tiny                Set Tiny frame size (W=176, H=224)\n\n"
        "   -help,  --help                Display this help and exit\n\n";
    EXPECT_EQ(std::string(help), expected);
}

TEST(Args, NoArgumentsGiveDefaults) {
    Parsed p = parse({});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.output, "");
    EXPECT_EQ(p.args.width, 0);
    EXPECT_EQ(p.args.height, 0);
    EXPECT_EQ(p.args.start_frame, 0);
    EXPECT_EQ(p.args.number_of_frames, 0);
    EXPECT_EQ(p.args.framerate, 0);
    EXPECT_FALSE(p.args.print_fps);
    EXPECT_FALSE(p.args.rotated);
}

// Missing values, zero, non-numeric and unknown options all fail, and so do the help requests:
// they also return 1 and print the usage.
TEST(Args, Failures) {
    std::vector<std::vector<std::string>> failing = {
        {"-w", "0"}, {"-w", "abc"}, {"-h"},          {"-f", "1"}, {"-f", "0", "5"}, {"--frames", "3", "0"},
        {"-r"},      {"--help"},    {"-help"},       {"-x"},      {"--framerate", "0"}, {"-fps", "--bogus"},
    };
    for (const auto& words : failing) {
        Parsed p = parse(words);
        EXPECT_EQ(p.result, 1) << words[0];
        EXPECT_EQ(p.output, usage) << words[0];
    }
}

TEST(Args, ValuesAndOrder) {
    // A negative start frame is accepted for -f, and options may come in any order.
    Parsed p = parse({"-f", "-3", "7", "--fps", "-fr", "25"});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.args.start_frame, -3);
    EXPECT_EQ(p.args.number_of_frames, 7);
    EXPECT_TRUE(p.args.print_fps);
    EXPECT_EQ(p.args.framerate, 25);

    // "640x" is read as 640, and rotation swaps it into height, leaving width at 0.
    p = parse({"-w", "640x", "-rotated"});
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.args.width, 0);
    EXPECT_EQ(p.args.height, 640);

    // An explicit width given after -qvga overrides its width but keeps its height.
    p = parse({"-qvga", "-w", "800"});
    EXPECT_EQ(p.args.width, 800);
    EXPECT_EQ(p.args.height, 240);

    // Between two frame-size options the last one wins.
    p = parse({"-qvga", "-tiny"});
    EXPECT_EQ(p.args.width, 176);
    EXPECT_EQ(p.args.height, 224);
    p = parse({"--tiny", "--qvga"});
    EXPECT_EQ(p.args.width, 320);
    EXPECT_EQ(p.args.height, 240);

    p = parse({"--rotated"});
    EXPECT_EQ(p.args.width, 0);
    EXPECT_EQ(p.args.height, 0);

    // The record keeps what was filled before the failure.
    p = parse({"-w", "300", "-h", "0"});
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.args.width, 300);
    EXPECT_EQ(p.args.height, 0);
}
