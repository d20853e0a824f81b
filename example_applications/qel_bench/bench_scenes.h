#ifndef QEL_BENCH_BENCH_SCENES_H
#define QEL_BENCH_BENCH_SCENES_H

// The scenes of qel-bench, each stressing one stage of an OpenGL ES 2.0
// pipeline. A scene builds its resources when it is made and gives them
// back when it is destroyed; draw() renders one frame at an animation time
// in seconds into the current framebuffer, whose size it is told, and
// sets every piece of GL state it relies on.

#include <memory>
#include <string>
#include <vector>

#include "qel/graphics/context.h"
#include "qel/system/file_system.h"

namespace QELBench {

class BenchScene {
public:
    virtual ~BenchScene() {}
    virtual void draw(float time, unsigned width, unsigned height) = 0;
};

// Thrown by a scene's construction where the driver lacks what it needs
// (an extension); the run reports the scene as skipped with the reason.
struct SceneUnsupported {
    std::string reason;
};

struct SceneInfo {
    const char* name;
    // What it stresses, one line for the list and the results.
    const char* stresses;
    // Builds the scene; the file system is the program's data/.
    std::unique_ptr<BenchScene> (*make)(QEL::Context* context, QEL::FileSystem* data);
};

// Every scene, in the order the suite runs them.
const std::vector<SceneInfo>& sceneCatalog();
// The scene of that name, or null.
const SceneInfo* findScene(const std::string& name);

// The ETC1 encoding of an RGB image (rows tightly packed, sides multiples of
// 4): one block per 4 x 4 pixels, differential mode, each pixel the nearest
// of its block's average and the four modifiers of table 3.
std::vector<unsigned char> encodeEtc1(const std::vector<unsigned char>& rgb, unsigned width, unsigned height);

} // namespace QELBench

#endif
