/*
 * Implements the test helpers: a temporary directory that removes itself, whole-file binary reads
 * and writes, writing single evdev records to a descriptor, extracting QEL::Exception messages,
 * and counting this process's open descriptors through /proc/self/fd.
 */
#include "test_support.h"

#include <dirent.h>
#include <linux/input.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "qel/exceptions/exception.h"

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qel-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside pattern's own buffer, so pattern holds the created path
    // afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    std::string path = (std::filesystem::path(dir) / name).string();
    writeFile(path, bytes);
    return path;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    std::filesystem::create_directories(p.parent_path());
    // An existing file is truncated and replaced.
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeInputEvent(int fd, unsigned short type, unsigned short code, int value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    // Succeeds only when the whole record is written in one call.
    return write(fd, &event, sizeof event) == (ssize_t)sizeof event;
}

std::string messageOf(const std::function<void()>& action) {
    try {
        // Only QEL::Exception is caught; any other exception passes through to the test.
        action();
    } catch (const QEL::Exception& e) {
        return messageOf(e);
    }
    return "(nothing thrown)";
}

std::string messageOf(const QEL::Exception& e) { return e.getMessage().getCharString(); }

int openDescriptorCount() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    // The . and .. entries are counted too, so only the difference between two calls is
    // meaningful.
    while (readdir(dir))
        count++;
    closedir(dir);
    return count;
}
