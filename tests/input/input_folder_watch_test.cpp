/*
 * Tests the parser that takes a device number from a node name, and the folder watcher that
 * reports device nodes appearing in a directory. A name counts only if it is the stem followed by
 * plain digits, up to 100000. Each poll lists the matching names that were created or had their
 * permissions changed since the previous poll, once each and in the order they appeared. A poll
 * lists at most kMaxNames names, and a folder that cannot be watched gives empty polls.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "system/inputdevice_modules/input_folder_watch.h"
#include "test_support.h"

using namespace QEL;
using QELImpl::InputFolderWatch;
using QELImpl::inputDeviceNumber;

namespace {

// Converts the poll result to std::string so it can be compared with vector literals; each call
// takes one poll, so calling it twice checks that nothing is reported again.
std::vector<std::string> polled(InputFolderWatch& watch) {
    std::vector<std::string> names;
    for (const String& name : watch.poll())
        names.push_back(name.getCharString());
    return names;
}

} // namespace

TEST(InputDeviceNumber, OnlyTheStemAndDigits) {
    struct Case {
        const char* name;
        const char* stem;
        int number;
    };
    // 100000 is the largest accepted number: 100001 and a digit string too long for an int both
    // give -1, as do signs, spaces, trailing letters, a bare stem and a stem in the wrong case.
    const Case cases[] = {
        {"event0", "event", 0},   {"event12", "event", 12},  {"event100000", "event", 100000},
        {"event100001", "event", -1}, {"event99999999999999999999", "event", -1},
        {"event", "event", -1},   {"event-1", "event", -1},  {"event+1", "event", -1},
        {"event 1", "event", -1}, {"event1a", "event", -1},  {"mouse0", "event", -1},
        {"Event1", "event", -1},  {"mice", "event", -1},     {"mouse3", "mouse", 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inputDeviceNumber(c.name, c.stem), c.number) << c.name << " with stem " << c.stem;
}

// A node that is created, has its permissions changed, or both before the
// next poll is reported once; other names never.
TEST(InputFolderWatch, ReportsEachAppearingEventDeviceOnce) {
    TempDir folder;
    folder.write("event0", "there before");
    // event0 exists before the watch starts, so the first poll is empty: only changes made after
    // construction are reported.
    InputFolderWatch watch(folder.path().c_str());
    ASSERT_TRUE(watch.isWatching());
    EXPECT_TRUE(polled(watch).empty());

    folder.write("event3", "");
    folder.write("mouse1", "");
    folder.write("event12", "");
    // event3 is both created and chmodded before the poll and is still listed once; mouse1 and js0
    // do not match the default stem.
    ASSERT_EQ(chmod((folder.path() + "/event3").c_str(), 0600), 0);
    folder.write("js0", "");
    EXPECT_EQ(polled(watch), (std::vector<std::string>{"event3", "event12"}));
    EXPECT_TRUE(polled(watch).empty());

    // A permission change on a node that existed before counts as an appearance for event0, but
    // not for the non-matching mouse1.
    ASSERT_EQ(chmod((folder.path() + "/event0").c_str(), 0600), 0);
    ASSERT_EQ(chmod((folder.path() + "/mouse1").c_str(), 0600), 0);
    EXPECT_EQ(polled(watch), (std::vector<std::string>{"event0"}));

    // With the stem "mouse", the existing mouse1 is ignored, and only the newly created mouse2 is
    // reported, not event4.
    InputFolderWatch mice(folder.path().c_str(), "mouse");
    folder.write("mouse2", "");
    folder.write("event4", "");
    EXPECT_EQ(polled(mice), (std::vector<std::string>{"mouse2"}));
}

TEST(InputFolderWatch, AFloodIsCutShort) {
    TempDir folder;
    InputFolderWatch watch(folder.path().c_str());
    // Ten more names than one poll takes: the first poll returns exactly kMaxNames, and the second
    // is empty, so the surplus is dropped, not carried over.
    for (unsigned n = 0; n < InputFolderWatch::kMaxNames + 10; n++)
        folder.write("event" + std::to_string(n), "");
    EXPECT_EQ(polled(watch).size(), (size_t)InputFolderWatch::kMaxNames);
    EXPECT_TRUE(polled(watch).empty());
}

TEST(InputFolderWatch, WithoutTheFolderNothingIsWatched) {
    InputFolderWatch watch("/nonexistent-qel-input");
    EXPECT_FALSE(watch.isWatching());
    EXPECT_TRUE(polled(watch).empty());
}
