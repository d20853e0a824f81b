#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <thread>
#include <vector>

#include "qel/templates/managed.h"
#include "system/linux_compatible/linux_timer.h"

using namespace QELImpl;

namespace {

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

TEST(LinuxTimerTest, NamesItself) {
    LinuxTimer timer;
    EXPECT_STREQ(timer.getClassName().getCharString(), "Timer (LinuxTimer)");
}

TEST(LinuxTimerTest, CountsSecondsFromConstructionAndReset) {
    LinuxTimer timer;
    EXPECT_NEAR(timer.getTime(), 0.0f, 0.05f);
    sleepSeconds(0.2);
    EXPECT_NEAR(timer.getTime(), 0.2f, 0.08f);
    timer.reset();
    EXPECT_NEAR(timer.getTime(), 0.0f, 0.05f);
}

// Started in the second half of a second of the monotonic clock and read
// 1.5 s later, the sub-second difference is about -0.5 with 2 whole
// seconds: still 1.5.
TEST(LinuxTimerTest, AddsANegativeSubSecondDifference) {
    timespec now;
    do {
        sleepSeconds(0.005);
        clock_gettime(CLOCK_MONOTONIC, &now);
    } while (now.tv_nsec < 600000000 || now.tv_nsec > 700000000);
    LinuxTimer timer;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    sleepSeconds(1.5);
    float t = timer.getTime();
    timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    ASSERT_LT(end.tv_nsec, start.tv_nsec) << "the case needs a negative sub-second difference";
    EXPECT_NEAR(t, 1.5f, 0.08f);
}

TEST(LinuxTimerTest, IntervalIsTheTimeSinceThePreviousCall) {
    // A sleep never ends early but may end late on a loaded machine: the
    // bounds below are the sleep itself and a generous margin above it.
    const float LATE = 0.25f;
    LinuxTimer timer;
    sleepSeconds(0.1);
    float first = timer.getInterval();
    EXPECT_GE(first, 0.099f) << "the first interval runs from the reset";
    EXPECT_LT(first, 0.1f + LATE);
    EXPECT_LT(timer.getInterval(), LATE);
    sleepSeconds(0.05);
    float next = timer.getInterval();
    EXPECT_GE(next, 0.049f);
    EXPECT_LT(next, 0.05f + LATE);
    sleepSeconds(0.2);
    timer.reset();
    sleepSeconds(0.02);
    float afterReset = timer.getInterval();
    EXPECT_GE(afterReset, 0.019f);
    EXPECT_LT(afterReset, 0.2f) << "reset restarts the interval";
}

// 60 calls spread over a little more than a second: the call that first
// sees more than 1 s reports the calls counted before it over the elapsed
// time; later calls repeat that rate until the next second has passed.
TEST(LinuxTimerTest, FrameRateCountsTheCallsOfTheLastFullSecond) {
    LinuxTimer timer;
    std::vector<float> rates;
    for (int call = 0; call < 60; call++) {
        rates.push_back(timer.getFPS());
        sleepSeconds(1.02 / 59);
    }
    size_t first = 0;
    while (first < rates.size() && rates[first] == 0.0f)
        first++;
    ASSERT_LT(first, rates.size()) << "no rate after a second";
    EXPECT_GT(first, 40u) << "the calls of the first second report 0";
    // first calls were counted over a little more than 1 s.
    EXPECT_LE(rates[first], (float)first);
    EXPECT_GT(rates[first], (float)first / 1.1f);
    for (size_t call = first + 1; call < rates.size(); call++)
        EXPECT_EQ(rates[call], rates[first]) << "call " << call << " repeats the last rate";
}

TEST(LinuxTimerTest, ResetKeepsTheLastRateButRestartsCounting) {
    LinuxTimer timer;
    for (int i = 0; i < 12; i++) {
        timer.getFPS();
        sleepSeconds(0.1);
    }
    float rate = timer.getFPS();
    ASSERT_GT(rate, 0.0f);
    timer.reset();
    EXPECT_EQ(timer.getFPS(), rate);
}

} // namespace
