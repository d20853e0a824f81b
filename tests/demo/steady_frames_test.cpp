// The demo's frames in their steady state make no allocation of their own:
// this program replaces operator new (every form) with one that counts while
// asked to, counts the blocks taken from the engine's small-block lists, and
// runs the demo's real frame rendering and presenting on a
// real headless context. The driver's own C allocations are not counted
// here; the soak program watches the process's memory as a whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "qel/graphics/context.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "sparkwell.h"
#include "system/small_blocks.h"

namespace {

bool counting = false;
long allocations = 0;

void* allocate(std::size_t size) {
    if (counting)
        allocations++;
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

using namespace QEL;

// One loop of the scene's animation at the demo's fixed rate warms
// everything up (the driver compiles its shader variants in the first
// frames); the same loop again is counted.
TEST(SteadyFrames, TheDemosFramesAllocateNothing) {
    const float RATE = 25;
    const int LOOP = (int)(Sparkwell::SCENE_PERIOD * RATE);
    Managed<System> system(create_system_backend());
    Managed<Context> context(system->createContext(176, 224, 0));
    Managed<FileSystem> fileSystem(system->createFileSystem(SPARKWELL_DATA_DIR));
    Sparkwell::SceneState scene(fileSystem, context);
    float a = 0;
    auto frame = [&] {
        a += 1.0f / RATE;
        float t = a;
        while (t > Sparkwell::SCENE_PERIOD)
            t -= Sparkwell::SCENE_PERIOD;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        scene.render(t, a);
        context->update();
    };
    for (int i = 0; i < LOOP; i++)
        frame();
    allocations = 0;
    const std::size_t blocksBefore = QELImpl::SmallBlocks::takenOnThisThread();
    counting = true;
    for (int i = 0; i < LOOP; i++)
        frame();
    counting = false;
    EXPECT_EQ(allocations, 0) << "operator new calls in " << LOOP << " steady frames";
    EXPECT_EQ(QELImpl::SmallBlocks::takenOnThisThread() - blocksBefore, 0u)
        << "small blocks taken in " << LOOP << " steady frames";
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
