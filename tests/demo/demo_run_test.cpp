// The demo's entry and scene set-up run in this process, over the data the
// build authored beside the programs (this test lives beside them too).
#include <cstring>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "qel/exceptions/exception.h"
#include "qel/host/ekb_writer.h"
#include "qel/system/object_monitor.h"
#include "sparkwell.h"
#include "test_support.h"

using namespace QEL;

namespace {

std::string runDemo(std::vector<const char*> args, int* status) {
    args.insert(args.begin(), "sparkwell");
    // The trailing null is not counted in argc: for {"-f", "1"} the vector holds "sparkwell",
    // "-f", "1" and nullptr, so run gets argc 3 and argv[3] is null, as a real main would.
    args.push_back(nullptr);
    // Capture starts before run so that everything it prints, usage text and frame lines alike,
    // ends up in the returned string.
    testing::internal::CaptureStdout();
    *status = Sparkwell::run((int)args.size() - 1, const_cast<char**>(args.data()));
    return testing::internal::GetCapturedStdout();
}

// Frames 1 to 3 at 25 per second: the run must return 0, print exactly one line per frame and
// nothing else, and leave no monitored object alive once run has returned.
TEST(DemoRun, WindowOfFramesEndsTheRunAndTeardownLeavesNothingAlive) {
    int status = -1;
    std::string out = runDemo({"-qvga", "-f", "1", "3", "-fr", "25"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "Frame 1\nFrame 2\nFrame 3\n");
    // The monitor's status log is streamed only when the check fails, so the message says what is
    // still alive.
    EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
}

TEST(DemoRun, LaterWindowReportsOneRateAfterItsFrames) {
    int status = -1;
    // "-f 3 2" asks for a window of two frames starting at frame 3, so frames 1 to 4 are printed
    // before the single rate line.
    std::string out = runDemo({"-tiny", "--fps", "-f", "3", "2", "-fr", "25"}, &status);
    EXPECT_EQ(status, 0);
    // Frames 1 to S + N - 1, then the rate over the window.
    ASSERT_EQ(out.compare(0, 32, "Frame 1\nFrame 2\nFrame 3\nFrame 4\n"), 0) << out;
    // 32 is four lines of 8 bytes each ("Frame 1\n" to "Frame 4\n"); whatever follows must be the
    // rate line alone.
    std::string rate = out.substr(32);
    // " fps\n" sits exactly 5 bytes from the end only when it closes the output, so no further
    // line follows the rate; stof then reads the leading number, which must be positive.
    EXPECT_EQ(rate.size() - rate.find(" fps\n"), 5u) << rate;
    EXPECT_GT(std::stof(rate), 0.0f) << rate;
    EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
}

TEST(DemoRun, FailureIsReportedAsOneAndReleasesWhatWasBuilt) {
    int status = -1;
    // A surface the display cannot make.
    std::string out = runDemo({"-w", "-5", "-h", "-5", "-f", "1", "1"}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(out.empty());
    EXPECT_EQ(out.find("Frame"), std::string::npos) << out;
    EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
}

TEST(DemoRun, UsageFailureBuildsNothing) {
    int status = -1;
    // Here -f gets one number where the other runs pass two, so the run stops at the usage text;
    // the created and deleted counts must then match.
    std::string out = runDemo({"-f", "1"}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.compare(0, 25, "Usage: sparkwell [OPTION]"), 0) << out;
    EXPECT_EQ(ObjectMonitor::getCreatedObjectCount(), ObjectMonitor::getDeletedObjectCount());
}

// Adds the demo's data directory on top of the GL fixture; TearDown releases it before the
// fixture's own teardown, in reverse order of set-up.
class DemoScene : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        fileSystem = system->createFileSystem(SPARKWELL_DATA_DIR);
    }
    void TearDown() override {
        fileSystem->release();
        GLFixture::TearDown();
    }
    // Reads back the current value of a vec3 uniform by name from the linked program, passing v
    // straight to glGetUniformfv as the destination for three floats.
    vec3 uniform3(Program* program, const char* name) {
        vec3 v;
        glGetUniformfv(program->getHandle(), program->getUniformLocation(name), v);
        return v;
    }
    FileSystem* fileSystem = nullptr;
};

TEST_F(DemoScene, FrameSetsTheLightsCameraAndShadowsOfTheScene) {
    Sparkwell::SceneState state(fileSystem, context);
    // Rendering at scene time 0 and animation time 0 sets the program's uniforms, which the checks
    // below read back.
    state.render(0, 0);
    Program* program = state.sceneProgram;
    // Fixed colours for time 0: the two lights share red 0.66 and differ only in green and blue.
    vec3 c0 = uniform3(program, "light0color"), c1 = uniform3(program, "light1color");
    EXPECT_NEAR(c0.x, 0.66, 1e-5);
    EXPECT_NEAR(c0.y, 0.8158, 1e-4);
    EXPECT_NEAR(c0.z, 0.9942, 1e-4);
    EXPECT_NEAR(c1.x, 0.66, 1e-5);
    EXPECT_NEAR(c1.y, 0.7158, 1e-4);
    EXPECT_NEAR(c1.z, 0.8117, 1e-4);

    vec3 p0 = state.light0Node->getAbsolutePosition();
    EXPECT_EQ(uniform3(program, "light0position"), p0);
    EXPECT_EQ(uniform3(program, "light1position"), state.light1Node->getAbsolutePosition());
    EXPECT_EQ(uniform3(program, "cameraPosition"), state.cameraNode->getAbsolutePosition());
    // Each pillar's shadow info is recomputed with the demo's own helper from light 0's x and y
    // alone, so the uniform must match exactly, with no tolerance.
    for (int i = 0; i < 2; i++) {
        std::string name = "shadow_info[" + std::to_string(i) + "]";
        vec3 expected = Sparkwell::calculate_cyl_info(Sparkwell::CYLINDER_CENTERS[i], Sparkwell::CYLINDER_RADIUS,
                                                      vec2(p0.x, p0.y), 0);
        EXPECT_EQ(uniform3(program, name.c_str()), expected) << name;
    }
    // The scene's lights stand above the pillars, so their shadows end on
    // the floor.
    EXPECT_GT(p0.z, 26.0f);
}

// Copies the real shaders and flare texture into a fresh folder but writes a scene holding only
// the camera, its target and Omni01, so set-up must throw the loader's message for Omni02-node.
TEST_F(DemoScene, MissingLightNodeStopsTheSetUpWithTheScenesMessage) {
    TempDir dir;
    for (const char* name : {"flare.vert", "flare.frag", "sparkwell.vert", "sparkwell.frag", "flare.png"})
        dir.write(name, readFile(std::string(SPARKWELL_DATA_DIR) + "/" + name));
    EKBScene scene;
    for (const char* id : {"Camera01-node", "Camera01.Target-node", "Omni01-node"}) {
        EKBNode node;
        node.id = id;
        scene.nodes.push_back(node);
    }
    std::vector<unsigned char> bytes = EKBWriter::write(scene);
    dir.write("sparkwell.EKB", std::string(bytes.begin(), bytes.end()));

    // Released after the try block, so the partial file system is freed whether set-up throws or
    // wrongly succeeds.
    FileSystem* partial = system->createFileSystem(dir.path().c_str());
    try {
        Sparkwell::SceneState state(partial, context);
        ADD_FAILURE() << "set-up succeeded without Omni02-node";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.getMessage().getCharString(), "no assets of type NODE match the given id:Omni02-node");
    }
    partial->release();
}

} // namespace
