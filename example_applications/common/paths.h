#ifndef EXAMPLE_COMMON_PATHS_H
#define EXAMPLE_COMMON_PATHS_H

#include <string>

// The directory of the running executable, from /proc/self/exe ("/" for
// one in the root); empty when the link cannot be read. The examples find
// their data/ beside themselves.
std::string executableDirectory();

// The path made absolute against the current directory, for paths given
// to a program that changes directory.
std::string absolutePath(const std::string& path);

// Creates the directory and any missing parents.
bool makeDirectories(const std::string& path);

#endif
