#ifndef QEL_TEST_SUPPORT_H
#define QEL_TEST_SUPPORT_H

#include <functional>
#include <string>

namespace QEL {
class Exception;
}

// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return dir; }
    // Writes bytes to path()/name (subfolders are created) and returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string dir;
};

std::string readFile(const std::string& path);
// Writes bytes to path, creating the folders on the way.
void writeFile(const std::string& path, const std::string& bytes);

// Writes one kernel input_event record, as an evdev device delivers it, to
// fd (the write end of a pipe that a mouse reads). False when the write
// fails or is short.
bool writeInputEvent(int fd, unsigned short type, unsigned short code, int value);

// The message of the Exception that action throws, or "(nothing thrown)".
std::string messageOf(const std::function<void()>& action);
// The message of e as text.
std::string messageOf(const QEL::Exception& e);
// The descriptors this process holds open now (one more for the count's
// own), to see that an object closed what it opened.
int openDescriptorCount();

#endif
