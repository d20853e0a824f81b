// Frames of the real sparkwell-headless program at fixed animation times,
// compared with committed references and checked against what the scene's
// geometry says must be seen: the flare at light 0, the pillars' shadows.
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "image_files.h"
#include "qel/assets/proxy.h"
#include "sparkwell.h"
#include "test_support.h"

using namespace QEL;

namespace {

const unsigned WIDTH = 320, HEIGHT = 240;
const int FRAMERATE = 25;
// Early, mid-loop, late, and past the loop's end (the scene time wraps).
const int FRAMES[] = {1, 63, 125, 200, 260};
const int LAST_FRAME = 260;

struct Frame {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgba;

    float luminance(int x, int y) const {
        const uint8_t* p = &rgba[((size_t)y * width + x) * 4];
        return 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
    // Mean luminance of the (2r+1)^2 box around x, y.
    float box(int x, int y, int r) const {
        float sum = 0;
        for (int j = -r; j <= r; j++)
            for (int i = -r; i <= r; i++)
                sum += luminance(x + i, y + j);
        return sum / ((2 * r + 1) * (2 * r + 1));
    }
    bool inside(vec2 p, int margin) const {
        return p.x >= margin && p.y >= margin && p.x < width - margin && p.y < height - margin;
    }
};

// The animation time of frame k: 1 / 25 added k times in float.
float animationTimeOf(int frame) {
    float a = 0;
    for (int k = 0; k < frame; k++)
        a += 1.0f / FRAMERATE;
    return a;
}

float sceneTimeOf(float a) {
    while (a > Sparkwell::SCENE_PERIOD)
        a -= Sparkwell::SCENE_PERIOD;
    return a;
}

std::string frameName(int frame) {
    char name[32];
    snprintf(name, sizeof name, "frame-%05d.png", frame);
    return name;
}

// The demo draws once into a capture folder for the checks.
class FrameImages : public GLFixture {
protected:
    static void SetUpTestSuite() {
        captureDir = std::string(DEMO_OUTPUT_DIR) + "/capture";
        // Under AddressSanitizer, Mesa's own allocations would fail its exit.
        std::string command = "rm -rf '" + captureDir + "' && ASAN_OPTIONS=detect_leaks=0 '" SPARKWELL_HEADLESS "' -qvga -f 1 " +
                              std::to_string(LAST_FRAME) + " -fr " + std::to_string(FRAMERATE) + " --capture '" +
                              captureDir + "' > /dev/null";
        captureStatus = std::system(command.c_str());
    }

    void SetUp() override {
        GLFixture::SetUp();
        frames = system->createFileSystem(captureDir.c_str());
        references = system->createFileSystem(REFERENCE_DIR);
        data = system->createFileSystem(SPARKWELL_DATA_DIR);
        proxy = new Proxy(frames, context);
        ASSERT_EQ(captureStatus, 0) << "sparkwell-headless failed";
    }
    void TearDown() override {
        delete proxy;
        data->release();
        references->release();
        frames->release();
        GLFixture::TearDown();
    }

    // Decoded by the engine's own PNG loader.
    Frame load(FileSystem* from, const std::string& name) {
        proxy->setFileSystem(from);
        Bitmap2DAsset* bitmap = proxy->getBitmap2DAsset(name.c_str());
        Frame f;
        f.width = bitmap->getWidth();
        f.height = bitmap->getHeight();
        const uint8_t* pixels = static_cast<const uint8_t*>(bitmap->getPixels());
        f.rgba.assign(pixels, pixels + (size_t)f.width * f.height * 4);
        proxy->unloadAsset(ASSET_BITMAP2D, name.c_str());
        return f;
    }

    // The scene as the demo sets it up for frame k, for its geometry.
    struct View {
        mat4 view, projection, viewProjection;
        vec3 light0;
    };
    View viewOf(int frame) {
        Sparkwell::SceneState state(data, context);
        float a = animationTimeOf(frame);
        state.render(sceneTimeOf(a), a);
        return View{state.view, state.projection, state.projection * state.view,
                    state.light0Node->getAbsolutePosition()};
    }

    // Pixel position, from the top-left corner, of a world point.
    static vec2 project(const View& view, vec3 p) {
        vec4 clip = view.viewProjection * vec4(p.x, p.y, p.z, 1);
        return vec2((clip.x / clip.w * 0.5f + 0.5f) * WIDTH, (0.5f - clip.y / clip.w * 0.5f) * HEIGHT);
    }

    void writeEvidence(const std::string& name, const Frame& actual, const Frame& reference) {
        std::string dir = std::string(DEMO_OUTPUT_DIR) + "/failed";
        PngImage picture;
        picture.width = actual.width;
        picture.height = actual.height;
        picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        picture.rows = actual.rgba;
        writeFile(dir + "/" + name, makePng(picture));
        for (size_t i = 0; i < picture.rows.size(); i++)
            picture.rows[i] = i % 4 == 3 ? 255 : (uint8_t)std::min(255, 4 * std::abs(actual.rgba[i] - reference.rgba[i]));
        writeFile(dir + "/diff-" + name, makePng(picture));
        ADD_FAILURE() << "actual and difference images in " << dir
                      << "; scripts/promote_frame_references.sh makes the captured frames the references";
    }

    // Rounding in another build of the rasteriser moves a few channels by a
    // few steps; a lost shadow, flare, texture or light moves thousands by
    // far more.
    void compareWithReference(const std::string& name, const Frame& actual) {
        Frame reference = load(references, name);
        ASSERT_EQ(actual.width, reference.width);
        ASSERT_EQ(actual.height, reference.height);
        size_t far = 0;
        double total = 0;
        for (size_t i = 0; i < actual.rgba.size(); i++) {
            int d = std::abs(actual.rgba[i] - reference.rgba[i]);
            total += d;
            far += d > 24;
        }
        double mean = total / actual.rgba.size();
        bool matches = mean < 1.0 && far < actual.rgba.size() / 500;
        EXPECT_TRUE(matches) << "mean difference " << mean << ", " << far << " channels off by more than 24";
        if (!matches)
            writeEvidence(name, actual, reference);
    }

    void checkFlare(const Frame& f, const View& view) {
        vec2 light = project(view, view.light0);
        // The flare quad's half-size on screen, at the light's depth.
        vec4 eye = view.view * vec4(view.light0.x, view.light0.y, view.light0.z, 1);
        float radius = Sparkwell::FLARE_SIZE * view.projection[5] / -eye.z * HEIGHT / 2;
        ASSERT_TRUE(f.inside(light, (int)radius + 3)) << "flare not wholly on screen";
        ASSERT_GT(radius, 4.0f);

        int bestX = 0, bestY = 0;
        float best = -1;
        for (int y = (int)(light.y - radius); y <= (int)(light.y + radius); y++)
            for (int x = (int)(light.x - radius); x <= (int)(light.x + radius); x++) {
                float v = f.box(x, y, 1);
                if (v > best) {
                    best = v;
                    bestX = x;
                    bestY = y;
                }
            }
        EXPECT_LE(std::hypot(bestX + 0.5f - light.x, bestY + 0.5f - light.y), 2.5f)
            << "flare brightest at " << bestX << "," << bestY << ", light 0 at " << light.x << "," << light.y;
        // A glow, not whatever the scene happens to show there: far brighter
        // than the quad's edge, where the glow has faded out.
        float edge = 0;
        for (int i = 0; i < 16; i++) {
            float a = i * 3.14159265f / 8;
            edge = std::max(edge, f.box((int)(light.x + radius * std::cos(a)), (int)(light.y + radius * std::sin(a)), 1));
        }
        EXPECT_GT(best, edge + 60) << "flare centre against its edge";
    }

    void checkShadows(const Frame& f, const View& view) {
        vec2 light(view.light0.x, view.light0.y);
        for (const vec2& pillar : Sparkwell::CYLINDER_CENTERS) {
            // A floor point straight behind the pillar as seen from light 0,
            // and two at the same distance from the light, turned well clear
            // of the shadow on either side.
            vec2 away = pillar - light;
            float distance = away.length() + Sparkwell::CYLINDER_RADIUS + 6.0f;
            float angle = std::atan2(away.y, away.x);
            float clear = 3.0f * std::asin(Sparkwell::CYLINDER_RADIUS / away.length());
            auto floorAt = [&](float turn) {
                return vec3(light.x + distance * std::cos(angle + turn), light.y + distance * std::sin(angle + turn), 0);
            };
            vec2 shadow = project(view, floorAt(0));
            ASSERT_TRUE(f.inside(shadow, 4)) << "shadow of pillar " << pillar.x << "," << pillar.y << " off screen";
            float dark = f.box((int)shadow.x, (int)shadow.y, 2);
            for (float side : {-clear, clear}) {
                vec2 lit = project(view, floorAt(side));
                if (!f.inside(lit, 4))
                    continue;
                EXPECT_LT(dark, 0.7f * f.box((int)lit.x, (int)lit.y, 2))
                    << "pillar " << pillar.x << "," << pillar.y << ": shadow at " << shadow.x << "," << shadow.y
                    << ", lit floor at " << lit.x << "," << lit.y;
            }
        }
    }

    static std::string captureDir;
    static int captureStatus;
    FileSystem* frames = nullptr;
    FileSystem* references = nullptr;
    FileSystem* data = nullptr;
    Proxy* proxy = nullptr;
};

std::string FrameImages::captureDir;
int FrameImages::captureStatus = -1;

// One capture serves every check, so they share one test.
TEST_F(FrameImages, MatchTheReferencesAndShowTheFlareAndShadows) {
    for (int frame : FRAMES) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        std::string name = frameName(frame);
        Frame f = load(frames, name);
        View view = viewOf(frame);
        compareWithReference(name, f);
        checkFlare(f, view);
        checkShadows(f, view);
    }
}

} // namespace
