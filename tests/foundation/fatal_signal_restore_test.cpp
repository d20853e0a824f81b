// The one path by which devices come back when a process dies of a signal.
// Each case runs in a child process, which the signal ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "system/linux_compatible/fatal_signal_restore.h"

using QELImpl::FatalSignalRestore;

namespace {

int reportPipe = -1;

void say(char byte) {
    if (write(reportPipe, &byte, 1) != 1) {
    }
}

void restoreA(void*) { say('a'); }
void restoreB(void* data) { say(*(const char*)data); }
void applicationHandler(int) {
    say('h');
    _exit(42);
}

struct Outcome {
    std::string said; // what the actions and handlers wrote, in order
    int status = 0;
};

// Runs body in a child that reports through reportPipe, and collects it.
template <class F> Outcome inChild(F body) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        reportPipe = ends[1];
        body();
        _exit(99);
    }
    close(ends[1]);
    Outcome outcome;
    char byte;
    while (read(ends[0], &byte, 1) == 1)
        outcome.said += byte;
    close(ends[0]);
    waitpid(child, &outcome.status, 0);
    return outcome;
}

const char kB = 'b';

TEST(FatalSignalRestore, ActionsRunThenTheSignalTakesItsEarlierCourse) {
    struct Case {
        int signal;
        bool applicationHandles;
    } cases[] = {{SIGTERM, false}, {SIGINT, false}, {SIGHUP, false}, {SIGQUIT, false},
                 {SIGSEGV, false}, {SIGTERM, true}, {SIGINT, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << strsignal(c.signal) << (c.applicationHandles ? " (handled)" : ""));
        Outcome outcome = inChild([&] {
            // Whatever the test runner left ignored is taken back to default.
            signal(c.signal, c.applicationHandles ? applicationHandler : SIG_DFL);
            FatalSignalRestore::add(restoreA, nullptr);
            FatalSignalRestore::add(restoreB, (void*)&kB);
            raise(c.signal);
        });
        if (c.applicationHandles) {
            EXPECT_EQ(outcome.said, "abh");
            EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 42) << outcome.status;
        } else if (WIFEXITED(outcome.status)) {
            // A sanitizer's own SIGSEGV handler, installed first, ends the
            // child with an exit status.
            EXPECT_EQ(c.signal, SIGSEGV);
            EXPECT_EQ(outcome.said, "ab");
        } else {
            EXPECT_EQ(outcome.said, "ab");
            EXPECT_TRUE(WIFSIGNALED(outcome.status));
            EXPECT_EQ(WTERMSIG(outcome.status), c.signal);
        }
    }
}

TEST(FatalSignalRestore, RemovedActionsDoNotRunAndTheLastTakesTheHandlersAlong) {
    Outcome outcome = inChild([] {
        signal(SIGTERM, SIG_DFL);
        int a = FatalSignalRestore::add(restoreA, nullptr);
        int b = FatalSignalRestore::add(restoreB, (void*)&kB);
        FatalSignalRestore::remove(a);
        if (FatalSignalRestore::getActionCount() != 1)
            say('!');
        FatalSignalRestore::remove(b);
        struct sigaction current;
        sigaction(SIGTERM, nullptr, &current);
        if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO))
            say('?');
        FatalSignalRestore::add(restoreB, (void*)&kB);
        // An ignored signal stays ignored; a handler the application
        // installs later replaces the registry's and stays after it goes.
        signal(SIGHUP, SIG_IGN);
        raise(SIGHUP);
        raise(SIGTERM);
    });
    EXPECT_EQ(outcome.said, "b");
    EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGTERM) << outcome.status;

    Outcome later = inChild([] {
        int a = FatalSignalRestore::add(restoreA, nullptr);
        signal(SIGTERM, applicationHandler);
        FatalSignalRestore::remove(a);
        raise(SIGTERM);
    });
    EXPECT_EQ(later.said, "h");
}

TEST(FatalSignalRestore, SlotsAreBounded) {
    int handles[FatalSignalRestore::MAX_ACTIONS];
    for (int& handle : handles) {
        handle = FatalSignalRestore::add(restoreA, nullptr);
        EXPECT_GE(handle, 0);
    }
    EXPECT_EQ(FatalSignalRestore::add(restoreA, nullptr), -1);
    for (int handle : handles)
        FatalSignalRestore::remove(handle);
    EXPECT_EQ(FatalSignalRestore::getActionCount(), 0);
    FatalSignalRestore::remove(-1);
    FatalSignalRestore::remove(FatalSignalRestore::MAX_ACTIONS);
}

} // namespace
