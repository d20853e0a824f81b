#ifndef QEL_TEST_GL_FIXTURE_H
#define QEL_TEST_GL_FIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "qel/graphics/context.h"
#include "qel/system/object_monitor.h"
#include "qel/system/system.h"

// A real offscreen context of the headless backend (Mesa llvmpipe), SIZE x
// SIZE pixels, made per test. Every test ends with a clean GL error state,
// and everything the test created must be released by then.
class GLFixture : public ::testing::Test {
protected:
    static const unsigned SIZE = 32;

    void SetUp() override {
        system = QEL::create_system_backend();
        context = system->createContext(SIZE, SIZE, 0);
        glViewport(0, 0, SIZE, SIZE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    void TearDown() override {
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        context->release();
        system->release();
        EXPECT_FALSE(QEL::ObjectMonitor::anyAlive()) << QEL::ObjectMonitor::getStatusLog().getCharString();
    }

    // RGBA of the pixel x, y counted from the bottom-left corner, as GL does.
    std::array<int, 4> pixel(int x, int y) {
        uint8_t p[4] = {0, 0, 0, 0};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

    QEL::System* system = nullptr;
    QEL::Context* context = nullptr;
};

// Each channel within tol of the expected value.
inline ::testing::AssertionResult near(const std::array<int, 4>& actual, const std::array<int, 4>& expected,
                                       int tol = 2) {
    for (int i = 0; i < 4; i++)
        if (actual[i] - expected[i] > tol || expected[i] - actual[i] > tol)
            return ::testing::AssertionFailure() << "pixel (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                                 << ", " << actual[3] << ") expected (" << expected[0] << ", "
                                                 << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
    return ::testing::AssertionSuccess();
}

#endif
