#include "fuzz_harness.h"

#include <cstdio>
#include <cstdlib>

#include "qel/exceptions/exception.h"
#include "qel/graphics/context.h"
#include "qel/system/object_monitor.h"
#include "qel/system/system.h"

using namespace QEL;

namespace QELFuzz {

namespace {

// Kept until the process ends: releasing the context would unload the
// driver, whose own allocations LeakSanitizer then reports.
struct Platform {
    System* system;
    Context* context;
    MemoryFileSystem* files;
    unsigned aliveBetweenInputs;

    Platform() {
        system = create_system_backend();
        context = system->createContext(16, 16, 0);
        files = new MemoryFileSystem();
        aliveBetweenInputs = alive();
    }
    static unsigned alive() { return ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount(); }
};

Platform& platform() {
    static Platform* p = new Platform();
    return *p;
}

} // namespace

MemoryFileSystem* files() { return platform().files; }

void fail(const std::string& message) {
    std::fprintf(stderr, "\nQEL fuzz check failed: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

void runInput(const std::function<void(Proxy*)>& body) {
    Platform& p = platform();
    Proxy* proxy = new Proxy(p.files, p.context);
    try {
        body(proxy);
    } catch (const Exception& e) {
        // A refusal: what untrusted data should get. Shown on request, to
        // see why a seed or a reproducer was refused.
        if (std::getenv("QEL_FUZZ_VERBOSE"))
            std::fprintf(stderr, "refused: %s\n", e.getMessage().getCharString());
    }
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        fail("GL error " + std::to_string(error) + " left pending by the input");
    delete proxy;
    p.files->clearInputFiles();
    long long extra = (long long)Platform::alive() - p.aliveBetweenInputs;
    if (extra != 0)
        fail(std::to_string(extra) + " object(s) " + (extra > 0 ? "left alive" : "released once too often") +
             " by the input\n" + ObjectMonitor::getStatusLog().getCharString());
}

} // namespace QELFuzz
