#ifndef QEL_TEST_PROGRAM_RUN_H
#define QEL_TEST_PROGRAM_RUN_H

#include <string>
#include <vector>

// What a program run gave: its exit status (128 + the signal when a signal
// ended it) and everything it wrote.
struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs program with args, without a shell, in the current directory, with
// the environment extended by entries "NAME=value"; waits for it. Safe to
// call from several threads at once.
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& environment = {});

// The names in a folder (not "." and ".."), to see what a program left.
std::vector<std::string> filesIn(const std::string& folder);

#endif
