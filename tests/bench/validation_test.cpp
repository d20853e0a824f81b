// The check-frame comparison: a frame with a changed region fails, the
// reference itself and small differences everywhere pass; on a real
// context a scene's check frame matches the reference the build rendered.
#include <gtest/gtest.h>

#include <string>

#include "bench_scenes.h"
#include "gl_fixture.h"
#include "qel/templates/managed.h"
#include "validation.h"

using namespace QELBench;

namespace {

// A failed read is recorded as a test failure, and the image comes back as readPng left it.
Image reference(const std::string& scene) {
    Image image;
    std::string error;
    EXPECT_TRUE(readPng(std::string(BENCH_DATA_DIR) + "/references/" + scene + ".png", image, error)) << error;
    return image;
}

// Sets the colour channels of a size x size square and leaves alpha alone; the bounds checks clip
// any part that runs past the image.
void paint(Image& image, unsigned x0, unsigned y0, unsigned size, unsigned char value) {
    for (unsigned y = y0; y < y0 + size && y < image.height; y++)
        for (unsigned x = x0; x < x0 + size && x < image.width; x++)
            for (int c = 0; c < 3; c++)
                image.rgba[((size_t)y * image.width + x) * 4 + c] = value;
}

// Skipping every fourth byte leaves alpha alone; the sum is taken in int and clamped to 0..255, so
// 250 + 40 becomes 255.
void addEverywhere(Image& image, int delta) {
    for (size_t i = 0; i < image.rgba.size(); i++)
        if (i % 4 != 3)
            image.rgba[i] = (unsigned char)std::max(0, std::min(255, image.rgba[i] + delta));
}

struct ChangeCase {
    const char* what;
    void (*change)(Image&);
    bool passes;
};

// Changes that are small everywhere or confined to one pixel must pass; a filled square or a large
// shift everywhere must fail.
const ChangeCase CHANGES[] = {
    {"the reference itself", [](Image&) {}, true},
    {"every channel off by 3", [](Image& i) { addEverywhere(i, 3); }, true},
    {"one pixel changed", [](Image& i) { paint(i, 100, 100, 1, 255); }, true},
    {"a 16 x 16 region white", [](Image& i) { paint(i, 120, 80, 16, 255); }, false},
    {"a 24 x 24 region black in the lower right corner", [](Image& i) { paint(i, 232, 168, 24, 0); }, false},
    {"every channel off by 40", [](Image& i) { addEverywhere(i, 40); }, false},
};

} // namespace

TEST(CheckFrameComparison, ChangedRegionsFailAndTheReferencePasses) {
    for (const char* scene : {"sparkwell", "texture-trilinear", "draw-calls"})
        for (const ChangeCase& c : CHANGES) {
            Image expected = reference(scene);
            // A fresh copy, so each case starts from the untouched reference.
            Image frame = expected;
            c.change(frame);
            Comparison comparison = compareImages(frame, expected);
            EXPECT_EQ(comparison.passed, c.passes) << scene << ", " << c.what << ": " << comparison.psnr
                                                   << " dB, worst tile " << comparison.worstTilePsnr << " dB";
        }
}

TEST(CheckFrameComparison, IdenticalFramesGiveTheCapAndOtherSizesFail) {
    Image a = reference("fill");
    // Identical images give exactly the cap constant, since their PSNR would otherwise be
    // infinite.
    EXPECT_EQ(compareImages(a, a).psnr, PSNR_IDENTICAL);
    Image smaller = a;
    // One row shorter, with the pixel data trimmed to match, so only the size differs.
    smaller.height -= 1;
    smaller.rgba.resize((size_t)smaller.width * smaller.height * 4);
    Comparison comparison = compareImages(smaller, a);
    EXPECT_FALSE(comparison.passed);
    // A size mismatch gives psnr 0 and does not pass.
    EXPECT_EQ(comparison.psnr, 0);
}

TEST(CheckFrameComparison, MissingOrBrokenReferenceFilesAreReported) {
    Image image;
    std::string error;
    EXPECT_FALSE(readPng("/nonexistent/fill.png", image, error));
    // The error names the failing path.
    EXPECT_NE(error.find("/nonexistent/fill.png"), std::string::npos) << error;
    std::string broken = std::string(BENCH_OUTPUT_DIR) + "-broken.png";
    FILE* file = fopen(broken.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The file opens like a PNG signature and then breaks off into text.
    fputs("\x89PNG not really", file);
    fclose(file);
    EXPECT_FALSE(readPng(broken, image, error));
    EXPECT_FALSE(error.empty());
}

class CheckFrameTest : public GLFixture {};

// The check frame is drawn offscreen at its own size whatever the surface
// is, so the 32 x 32 fixture's frame matches the build's reference.
TEST_F(CheckFrameTest, SceneCheckFramesMatchTheBuildsReferences) {
    for (const char* name : {"vertex", "texture-etc1", "control-flow"}) {
        // Builds each named scene on the fixture's context.
        std::unique_ptr<BenchScene> scene = findScene(name)->make(context, nullptr);
        Image frame = renderCheckFrame(*scene);
        Comparison comparison = compareImages(frame, reference(name));
        EXPECT_TRUE(comparison.passed) << name << ": " << comparison.psnr << " dB";
        GLint viewport[4];
        // The viewport is read back after the check frame to confirm it again spans the fixture's
        // SIZE.
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], (GLint)SIZE) << "the viewport is restored";
    }
}
