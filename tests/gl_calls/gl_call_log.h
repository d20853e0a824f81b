#ifndef QEL_TEST_GL_CALL_LOG_H
#define QEL_TEST_GL_CALL_LOG_H

#include <cstdint>
#include <string>
#include <vector>

// The GL calls of interest as they reach the driver: this suite links with
// -Wl,--wrap for each of them, and every wrapper records its call here and
// forwards to the real driver entry point.
struct GLCall {
    std::string name;
    std::vector<uintptr_t> args;
    bool operator==(const GLCall& o) const { return name == o.name && args == o.args; }
};

std::vector<GLCall>& glCallLog();

// Recorded calls of one name.
std::vector<GLCall> callsNamed(const std::string& name);

std::ostream& operator<<(std::ostream& out, const GLCall& call);

#endif
