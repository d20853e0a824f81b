#include "paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

std::string executableDirectory() {
    char path[4096];
    // One byte is kept for the terminator: a link of 4096 bytes or more is
    // cut short instead of written past the buffer.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length < 0)
        return "";
    std::string exe(path, (size_t)length);
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos)
        return "";
    // An executable in "/" keeps its "/".
    return exe.substr(0, slash == 0 ? 1 : slash);
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    return std::string(cwd.data()) + "/" + path;
}

bool makeDirectories(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (mkdir(path.substr(0, at).c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}
