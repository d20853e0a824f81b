// glTF files written here, converted and drawn by the scene renderer on a
// real context, their pixels read back: alpha modes cover what their
// alpha says, metal and rough spheres light as metal and rough things do,
// and one-sided materials lose their back faces.
#include <png.h>

#include <cmath>

#include "gltf_files.h"
#include "qel/host/image_encoders.h"
#include "view_fixture.h"

using namespace QEL;

namespace {

class MetalRoughView : public ViewFixture {
protected:
    // Seen from (0, 0, 4) towards the origin.
    void renderFromFront() {
        view.lookAt(vec3(0, 0, 4), vec3(0, 0, 0), vec3(0, 1, 0));
        projection.perspective(45, (float)WIDTH / HEIGHT, 1, 20);
        viewer->renderer.render(0, view, projection);
    }
    // Window coordinates of a world point, from the bottom left.
    vec2 window(const vec3& p) const {
        vec4 c = projection * view * vec4(p.x, p.y, p.z, 1.0f);
        return vec2((c.x / c.w + 1) * 0.5f * WIDTH, (c.y / c.w + 1) * 0.5f * HEIGHT);
    }
    std::array<int, 4> pixelAt(const vec3& p) {
        vec2 w = window(p);
        return pixel((int)w.x, (int)w.y);
    }
    static std::array<int, 4> backgroundPixel() {
        return {(int)std::lround(QelView::BACKGROUND[0] * 255), (int)std::lround(QelView::BACKGROUND[1] * 255),
                (int)std::lround(QelView::BACKGROUND[2] * 255), 255};
    }

    TempDir source;
    mat4 view, projection;
};

// Sixteen texels white, their alpha rising from left to right so that
// filtering makes alpha equal u between the first and last texel centres.
std::string alphaRamp() {
    PngImage picture;
    picture.width = 16;
    picture.height = 4;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (unsigned y = 0; y < 4; y++)
        for (unsigned x = 0; x < 16; x++)
            picture.rows.insert(picture.rows.end(), {255, 255, 255, (uint8_t)std::lround((x + 0.5) / 16 * 255)});
    return makePng(picture);
}

// 2 x 2 texels of one colour.
std::string solidPng(uint8_t r, uint8_t g, uint8_t b) {
    PngImage picture;
    picture.width = picture.height = 2;
    picture.colorType = PNG_COLOR_TYPE_RGB;
    for (int i = 0; i < 4; i++)
        picture.rows.insert(picture.rows.end(), {r, g, b});
    return makePng(picture);
}

struct AlphaCase {
    const char* fields; // of the glTF material
    float cutoff;       // kept where alpha is above; -1: every pixel kept
    bool blends;        // mixed with the background by alpha
};

} // namespace

TEST_F(MetalRoughView, AlphaModesCoverWhatTheirAlphaSays) {
    const AlphaCase cases[] = {
        {"", -1, false},
        {R"("alphaMode":"MASK","alphaCutoff":0.25)", 0.25f, false},
        {R"("alphaMode":"MASK")", 0.5f, false},
        {R"("alphaMode":"MASK","alphaCutoff":0.75)", 0.75f, false},
        {R"("alphaMode":"BLEND")", -1, true},
    };
    const size_t count = sizeof cases / sizeof cases[0];
    source.write("ramp.png", alphaRamp());
    GltfFiles::Writer w;
    int ramp = w.texture("ramp.png");
    auto rowY = [&](size_t i) { return 1.2f - 0.6f * (float)i; };
    for (size_t i = 0; i < count; i++) {
        std::string fields = *cases[i].fields ? std::string(",") + cases[i].fields : "";
        w.draw(GltfFiles::panel(-1.5f, rowY(i) - 0.2f, 1.5f, rowY(i) + 0.2f),
               w.material(R"({"pbrMetallicRoughness":{"baseColorTexture":{"index":)" + std::to_string(ramp) + "}}" +
                          fields + "}"));
    }
    QelView::ViewSettings unlit;
    unlit.unlit = true;
    viewFile(w.write(source, "alpha"), unlit);
    renderFromFront();

    const std::array<int, 4> bg = backgroundPixel();
    for (size_t i = 0; i < count; i++) {
        const AlphaCase& c = cases[i];
        SCOPED_TRACE(std::string("material ") + c.fields);
        vec2 left = window(vec3(-1.5f, rowY(i), 0)), right = window(vec3(1.5f, rowY(i), 0));
        int y = (int)left.y, kept = 0, inside = 0;
        for (int x = (int)left.x; x < (int)right.x; x++) {
            float u = (x + 0.5f - left.x) / (right.x - left.x);
            // Beyond the outer texel centres the ramp wraps round.
            if (u < 0.05f || u > 0.95f)
                continue;
            inside++;
            std::array<int, 4> p = pixel(x, y);
            if (c.blends) {
                std::array<int, 4> mixed;
                for (int k = 0; k < 3; k++)
                    mixed[k] = (int)std::lround(255 * u + bg[k] * (1 - u));
                mixed[3] = p[3];
                EXPECT_TRUE(near(p, mixed, 3)) << "u " << u;
                continue;
            }
            bool white = near(p, {255, 255, 255, p[3]}, 1);
            EXPECT_TRUE(white || near(p, bg, 1)) << "u " << u << ": " << p[0] << " " << p[1] << " " << p[2];
            kept += white;
            // One texel's rounding either side of the cutoff may go either way.
            if (std::fabs(u - c.cutoff) > 1.0f / 255) {
                EXPECT_EQ(white, u > c.cutoff) << "u " << u;
            }
        }
        if (!c.blends) {
            EXPECT_NEAR(kept, inside * (1 - std::max(0.0f, (c.cutoff - 0.05f) / 0.9f)), 2);
        }
    }
    // Mask materials draw with the opaque ones; the blended one after them.
    const std::vector<RenderItem>& items = viewer->renderer.getItems();
    ASSERT_EQ(items.size(), count);
    for (size_t i = 0; i + 1 < count; i++)
        EXPECT_FALSE(items[i].transparent);
    EXPECT_TRUE(items.back().transparent);
    EXPECT_EQ(items.back().program, viewer->renderer.getMetalRoughProgram(SceneRenderer::PROGRAM_METAL_ROUGH_MAPS));
}

namespace {

// A sphere's pixels as the renderer drew them, bottom row first.
struct Disc {
    std::vector<std::array<int, 4>> pixels;

    static int luminance(const std::array<int, 4>& p) { return (2126 * p[0] + 7152 * p[1] + 722 * p[2]) / 10000; }
    std::array<int, 4> brightest() const {
        auto darker = [](const std::array<int, 4>& a, const std::array<int, 4>& b) {
            return luminance(a) < luminance(b);
        };
        return *std::max_element(pixels.begin(), pixels.end(), darker);
    }
    // The share of the disc lit brighter than halfway between its darkest
    // and brightest pixel: the size of its highlight.
    float brightShare() const {
        int low = 255, high = 0;
        for (const auto& p : pixels) {
            low = std::min(low, luminance(p));
            high = std::max(high, luminance(p));
        }
        unsigned bright = 0;
        for (const auto& p : pixels)
            bright += luminance(p) * 2 >= low + high;
        return (float)bright / (float)pixels.size();
    }
};

} // namespace

TEST_F(MetalRoughView, MetalAndRoughSpheresLightAsMetalAndRoughThingsDo) {
    struct Sphere {
        const char* name;
        const char* baseColor;
        const char* metallic;
        const char* roughness;
        const char* extra; // further members of pbrMetallicRoughness
    };
    const Sphere spheres[] = {
        {"smooth metal", "0.6,0.45,0.2,1", "1", "0.25", ""},
        {"rough dielectric", "0.6,0.45,0.2,1", "0", "0.9", ""},
        {"rough metal", "1,0.5,0.1,1", "1", "0.8", ""},
        {"black dielectric", "0,0,0,1", "0", "0.8", ""},
        // The smooth metal again, from the map: metallic 1 in blue,
        // roughness 0.25 in green, red unused.
        {"smooth metal, mapped", "0.6,0.45,0.2,1", "1", "1", R"(,"metallicRoughnessTexture":{"index":0})"},
    };
    const size_t count = sizeof spheres / sizeof spheres[0];
    source.write("mr.png", solidPng(200, 64, 255));
    GltfFiles::Writer w;
    w.texture("mr.png");
    const float radius = 0.4f;
    auto centre = [&](size_t i) { return vec3(-1.8f + 0.9f * (float)i, 0, 0); };
    for (size_t i = 0; i < count; i++)
        w.draw(GltfFiles::sphere(centre(i).x, 0, 0, radius),
               w.material(std::string(R"({"pbrMetallicRoughness":{"baseColorFactor":[)") + spheres[i].baseColor +
                          "],\"metallicFactor\":" + spheres[i].metallic + ",\"roughnessFactor\":" +
                          spheres[i].roughness + spheres[i].extra + "}}"));
    // No lights: the headlight from the eye lights them.
    viewFile(w.write(source, "spheres"));
    renderFromFront();

    Disc discs[count];
    for (size_t i = 0; i < count; i++) {
        vec2 c = window(centre(i));
        float r = (window(centre(i) + vec3(radius, 0, 0)).x - c.x) * 0.9f;
        for (int y = (int)(c.y - r); y <= (int)(c.y + r); y++)
            for (int x = (int)(c.x - r); x <= (int)(c.x + r); x++)
                if ((x + 0.5f - c.x) * (x + 0.5f - c.x) + (y + 0.5f - c.y) * (y + 0.5f - c.y) < r * r)
                    discs[i].pixels.push_back(pixel(x, y));
        ASSERT_GT(discs[i].pixels.size(), 700u) << spheres[i].name;
    }
    const Disc &smoothMetal = discs[0], &roughDielectric = discs[1], &roughMetal = discs[2], &black = discs[3];
    // A smooth metal's highlight is brighter and smaller than a rough
    // dielectric's broad diffuse light.
    EXPECT_GT(Disc::luminance(smoothMetal.brightest()), Disc::luminance(roughDielectric.brightest()) + 20);
    EXPECT_LT(smoothMetal.brightShare() * 3, roughDielectric.brightShare())
        << smoothMetal.brightShare() << " " << roughDielectric.brightShare();
    // A metal reflects the light in its base colour; a dielectric in the
    // light's own, as the black one shows where it has nothing else.
    std::array<int, 4> tinted = roughMetal.brightest(), grey = black.brightest();
    EXPECT_GT(tinted[0], 200);
    EXPECT_GT(tinted[1], tinted[0] * 0.5);
    EXPECT_LT(tinted[1], tinted[0] * 0.9);
    EXPECT_LT(tinted[2], tinted[0] * 0.5);
    EXPECT_GT(grey[0], 20);
    EXPECT_TRUE(near(grey, {grey[0], grey[0], grey[0], grey[3]}, 2));
    // The map's channels light it as the factors did.
    const Disc& mapped = discs[4];
    EXPECT_TRUE(near(mapped.brightest(), smoothMetal.brightest(), 3));
    EXPECT_NEAR(mapped.brightShare(), smoothMetal.brightShare(), 0.01);
}

TEST_F(MetalRoughView, OneSidedMaterialsLoseTheirBackFacesOnly) {
    struct SideCase {
        const char* name;
        const char* material;
        const char* node; // further fields of the panel's node
        bool drawn;
    };
    const char* oneSided = R"({"pbrMetallicRoughness":{"metallicFactor":0}})";
    const char* twoSided = R"({"pbrMetallicRoughness":{"metallicFactor":0},"doubleSided":true})";
    // Not metal-rough: says nothing of its sides.
    const char* phong = R"({"extensions":{"KHR_materials_pbrSpecularGlossiness":{"diffuseFactor":[1,1,1,1]}}})";
    const char* turned = R"("rotation":[0,1,0,0])";
    const SideCase cases[] = {
        {"front", oneSided, "", true},
        {"back", oneSided, turned, false},
        {"back, double-sided", twoSided, turned, true},
        {"front, mirrored", oneSided, R"("scale":[-1,1,1])", true},
        {"back, mirrored", oneSided, R"("rotation":[0,1,0,0],"scale":[-1,1,1])", false},
        {"back, Phong", phong, turned, true},
    };
    const size_t count = sizeof cases / sizeof cases[0];
    GltfFiles::Writer w;
    w.uses("KHR_materials_pbrSpecularGlossiness");
    auto x = [&](size_t i) { return -1.75f + 0.7f * (float)i; };
    for (size_t i = 0; i < count; i++) {
        std::string node = "\"translation\":[" + std::to_string(x(i)) + ",0,0]";
        if (*cases[i].node)
            node += std::string(",") + cases[i].node;
        w.draw(GltfFiles::panel(-0.3f, -0.3f, 0.3f, 0.3f), w.material(cases[i].material), node);
    }
    viewFile(w.write(source, "sides"));
    renderFromFront();
    for (size_t i = 0; i < count; i++)
        EXPECT_EQ(!near(pixelAt(vec3(x(i), 0, 0)), backgroundPixel(), 1), cases[i].drawn) << cases[i].name;
    // Culling is left off, counter-clockwise faces in front, as it was.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);
}
