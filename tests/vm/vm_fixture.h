#ifndef QEL_TEST_VM_FIXTURE_H
#define QEL_TEST_VM_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qemu_machine.h"
#include "screen_image.h"

// What every VM scenario shares: a machine booted in its own work folder,
// powered off through init, and on failure the guest's last lines, QEMU's
// log and the folder kept for a look.

// Generous: the VMs share the machine's cores with the rest of the tests.
const double kBootSeconds = 180;
const double kStepSeconds = 60;

// A line of the test's own report, beside GoogleTest's.
inline void report(const std::string& text) {
    printf("[ VM       ] %s\n", text.c_str());
    fflush(stdout);
}

inline std::string format(const char* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// Runs a host program (the headless demo, for a reference frame) with the
// given options; a failure carries the command and what it printed.
inline ::testing::AssertionResult runOnHost(const std::string& program, const std::string& options) {
    std::string command = "'" + program + "' " + options + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return ::testing::AssertionFailure() << "cannot start " << command;
    std::string output;
    char chunk[512];
    while (fgets(chunk, sizeof chunk, pipe))
        output += chunk;
    if (pclose(pipe) != 0)
        return ::testing::AssertionFailure() << command << "\n" << output;
    return ::testing::AssertionSuccess();
}

// The demo's frame on the host: sparkwell-headless (beside the board
// demo) with the given options, through a file named after the scenario.
inline ::testing::AssertionResult renderHeadless(const std::string& options, const std::string& scenario,
                                                 RgbImage& frame) {
    std::string headless = std::string(QEL_SPARKWELL_DIR) + "/sparkwell-headless";
    if (!std::filesystem::exists(headless))
        return ::testing::AssertionFailure() << headless << " is missing";
    std::filesystem::create_directories(QEL_VM_WORK_DIR);
    std::string path = std::string(QEL_VM_WORK_DIR) + "/" + scenario + "-reference.png";
    ::testing::AssertionResult ran = runOnHost(headless, options + " --screenshot '" + path + "'");
    if (!ran)
        return ran;
    frame = readPng(path);
    std::filesystem::remove(path);
    return ::testing::AssertionSuccess();
}

// Words as init's qel.args carries them: commas for spaces.
inline std::string guestArgs(std::string words) {
    for (char& c : words)
        if (c == ' ')
            c = ',';
    return words;
}

// The demo printed "Frame 1" to "Frame count" among its lines.
inline void expectFramesPrinted(const std::vector<std::string>& lines, int count) {
    std::vector<std::string> frames, expected;
    for (const std::string& printed : lines)
        if (printed.compare(0, 6, "Frame ") == 0)
            frames.push_back(printed);
    for (int frame = 1; frame <= count; frame++)
        expected.push_back("Frame " + std::to_string(frame));
    EXPECT_EQ(frames, expected);
}

class VmFixture : public ::testing::Test {
protected:
    // Starts the machine with a fresh work folder of the given name (under
    // the VM work directory); options.workDir is set here.
    void startMachine(const std::string& folder, MachineOptions options) {
        workDir = std::string(QEL_VM_WORK_DIR) + "/" + folder;
        std::filesystem::remove_all(workDir);
        std::filesystem::create_directories(workDir);
        options.qemu = QEL_QEMU;
        options.workDir = workDir;
        machine.reset(new QemuMachine(options));
    }

    // Has init power the machine off.
    void powerOff() {
        machine->tell("off");
        std::string line;
        EXPECT_TRUE(machine->waitForLine("QEL-VM: power off", line, kStepSeconds));
        EXPECT_TRUE(machine->waitForExit(kStepSeconds)) << "the machine did not power off";
        offSeconds = machine->seconds();
    }

    // The screen against the expected frame of pixelCount pixels; past the
    // limits a failure, with both images' difference in the work folder.
    ImageDifference expectScreen(const RgbImage& screen, const RgbImage& expected, const DifferenceLimits& limits,
                                 unsigned pixelCount) {
        ImageDifference difference = compareImages(screen, expected, limits.channelTolerance);
        if (!withinLimits(difference, limits, pixelCount)) {
            writePng(workDir + "/expected.png", expected);
            writePng(workDir + "/difference.png", differenceImage(screen, expected, limits.channelTolerance));
            ADD_FAILURE() << "the screen (" << screen.width << "x" << screen.height
                          << ") differs from the headless frame: " << difference.describe();
        }
        return difference;
    }

    void TearDown() override {
        if (HasFailure() && machine)
            printf("--- last lines of the guest's console (%s)\n%s--- QEMU\n%s---\n", name.c_str(),
                   machine->lastConsoleLines(60).c_str(), machine->qemuLog().c_str());
        machine.reset();
        if (HasFailure())
            printf("Screendumps and logs are kept in %s\n", workDir.c_str());
        else if (!workDir.empty())
            std::filesystem::remove_all(workDir);
    }

    std::string name;
    std::string workDir;
    std::unique_ptr<QemuMachine> machine;
    double startSeconds = 0;
    double offSeconds = 0;
};

#endif
