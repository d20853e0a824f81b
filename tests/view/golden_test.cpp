// Frames of imported sample models checked against what the test computes
// itself from the scene's vertices and the viewer's camera: the textured
// box shows its texture's colours on its faces, and the duck's silhouette
// is the projection of its triangles.
#include <algorithm>
#include <cmath>

#include "qel/assets/bitmap2d_asset.h"
#include "scene_geometry.h"
#include "view_fixture.h"

using namespace QEL;

namespace {

// A triangle projected to window coordinates (GL's, from the bottom left),
// with what perspective-correct interpolation needs at its corners.
struct Projected {
    // Corners in window pixels. A corner at (0, 0) is the bottom-left pixel's corner, so pixel x,
    // y has its centre at x + 0.5, y + 0.5, as coverOf tests it.
    vec2 p[3];
    // 1 / clip w at each corner. uvAt weights the texture coordinates by it to interpolate them
    // with perspective.
    float invW[3];
    // NDC depth, which is -1 at the near plane and 1 at the far one. coverOf compares it to pick
    // the nearest triangle.
    float depth[3];
    vec2 uv[3];
    // False when any corner has clip w at or below 0, that is at or behind the eye. project drops
    // such triangles whole rather than clipping them.
    bool inFront;
    vec2 low, high; // bounding box

    // A cheap bounding-box test run before weights. The margin widens the box so that the
    // silhouette check also reaches pixels whose centre lies just outside a triangle.
    bool mayCover(vec2 q, float margin = 0) const {
        return q.x >= low.x - margin && q.x <= high.x + margin && q.y >= low.y - margin && q.y <= high.y + margin;
    }

    // Barycentric coordinates of the window point, from screen-space weights.
    bool weights(vec2 q, float w[3]) const {
        // Twice the signed area. Dividing each weight by it makes the weights positive inside,
        // whichever way the corners wind. A near-zero area, as for an edge-on or collapsed
        // triangle, counts as covering nothing.
        float area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        if (std::fabs(area) < 1e-9f)
            return false;
        for (int k = 0; k < 3; k++) {
            const vec2 &a = p[(k + 1) % 3], &b = p[(k + 2) % 3];
            // The weight of corner k is the signed area of q with the opposite edge, over the
            // whole. For corners (0,0), (4,0), (0,4) and q (1,1): area 16, weights 8/16, 4/16 and
            // 4/16, that is 0.5, 0.25 and 0.25.
            w[k] = ((b.x - a.x) * (q.y - a.y) - (q.x - a.x) * (b.y - a.y)) / area;
        }
        // A point exactly on an edge has a zero weight and still counts as covered, so two
        // neighbouring triangles may both claim it. coverOf then keeps the nearer one.
        return w[0] >= 0 && w[1] >= 0 && w[2] >= 0;
    }
    // Pixels from q to the nearest edge.
    float edgeDistance(vec2 q) const {
        float best = 1e9f;
        for (int k = 0; k < 3; k++) {
            vec2 a = p[k], b = p[(k + 1) % 3], ab = b - a;
            // t is q projected onto the edge and clamped to 0..1, so the distance is to the
            // segment, not to the infinite line. The 1e-12 floor keeps a collapsed edge from
            // dividing by zero.
            float t = std::max(0.0f, std::min(1.0f, ((q - a).x * ab.x + (q - a).y * ab.y) / std::max(1e-12f, ab.x * ab.x + ab.y * ab.y)));
            best = std::min(best, (a + ab * t - q).length());
        }
        return best;
    }
    // Interpolates u/w, v/w and 1/w linearly in window space, then divides. Halfway between a
    // corner with uv 0 and invW 1 and one with uv 1 and invW 0.5: s is 0.75 and u is 0.25, giving
    // 1/3 rather than 0.5.
    vec2 uvAt(const float w[3]) const {
        float s = 0, u = 0, v = 0;
        for (int k = 0; k < 3; k++) {
            s += w[k] * invW[k];
            u += w[k] * invW[k] * uv[k].x;
            v += w[k] * invW[k] * uv[k].y;
        }
        return vec2(u / s, v / s);
    }
    // Plain screen-space interpolation is enough here, because NDC depth varies linearly across
    // the window, unlike uv.
    float depthAt(const float w[3]) const { return w[0] * depth[0] + w[1] * depth[1] + w[2] * depth[2]; }
};

std::vector<Projected> project(const std::vector<WorldTriangle>& triangles, const mat4& viewProjection, unsigned width,
                               unsigned height) {
    std::vector<Projected> out;
    for (const WorldTriangle& t : triangles) {
        Projected q;
        q.inFront = true;
        for (int k = 0; k < 3; k++) {
            const vec3& v = t.corners[k].position;
            // The same clip transform the renderer applies when it is given projection * view.
            vec4 c = viewProjection * vec4(v.x, v.y, v.z, 1.0f);
            q.inFront = q.inFront && c.w > 0;
            q.invW[k] = 1 / c.w;
            // The viewport transform from NDC -1..1 to 0..width and 0..height.
            q.p[k] = vec2((c.x / c.w + 1) * 0.5f * width, (c.y / c.w + 1) * 0.5f * height);
            q.depth[k] = c.z / c.w;
            q.uv[k] = t.corners[k].uv;
        }
        // Bounds are filled for every triangle, though only those wholly in front are kept.
        q.low = vec2(std::min({q.p[0].x, q.p[1].x, q.p[2].x}), std::min({q.p[0].y, q.p[1].y, q.p[2].y}));
        q.high = vec2(std::max({q.p[0].x, q.p[1].x, q.p[2].x}), std::max({q.p[0].y, q.p[1].y, q.p[2].y}));
        if (q.inFront)
            out.push_back(q);
    }
    return out;
}

// The nearest triangle covering the centre of pixel x, y, or -1.
int coverOf(const std::vector<Projected>& triangles, int x, int y, float w[3]) {
    vec2 centre(x + 0.5f, y + 0.5f);
    int found = -1;
    // Starts above the far plane's NDC depth of 1, so any covering triangle within the depth range
    // wins. With equal depths the earlier triangle stays, since the < is strict.
    float nearest = 2;
    for (size_t i = 0; i < triangles.size(); i++) {
        float b[3];
        if (!triangles[i].mayCover(centre) || !triangles[i].weights(centre, b))
            continue;
        float d = triangles[i].depthAt(b);
        if (d < nearest) {
            nearest = d;
            found = (int)i;
            // Weights are handed back for the winning triangle only, for uvAt and depthAt.
            std::copy(b, b + 3, w);
        }
    }
    return found;
}

bool background(const unsigned char* p) {
    // A pixel is background when each of its RGB channels is within 2 of the background colour
    // scaled to bytes and rounded. p points into the RGB frame, so there is no alpha to check.
    for (int c = 0; c < 3; c++)
        if (std::abs(p[c] - (int)std::lround(QelView::BACKGROUND[c] * 255)) > 2)
            return false;
    return true;
}

class Golden : public ViewFixture {};

// The texture's mean colour over the footprint of one pixel around uv,
// repeated beyond 0 to 1 as the textures wrap: what a mipmapped lookup
// gives, near enough.
std::array<float, 3> textureColour(Bitmap2DAsset* b, vec2 uv, float footprint) {
    // Reads 3 bytes per texel in packed rows, so it needs a GL_RGB bitmap. The box test asserts
    // that format before calling it.
    const unsigned char* pixels = static_cast<const unsigned char*>(b->getPixels());
    int w = (int)b->getWidth(), h = (int)b->getHeight();
    // Wraps uv into 0..1 and moves to texel-centre coordinates. Texel i has its centre at i + 0.5,
    // hence the - 0.5 before rounding.
    float cx = (uv.x - std::floor(uv.x)) * w - 0.5f, cy = (uv.y - std::floor(uv.y)) * h - 0.5f;
    // The box's half-width in texels. A footprint of 3.4 gives r 1 and a 3 x 3 box of 9 texels.
    // Anything under 2 gives the single nearest texel.
    int r = std::max(0, (int)std::floor(footprint / 2));
    std::array<float, 3> sum = {0, 0, 0};
    int n = 0;
    for (int dy = -r; dy <= r; dy++)
        for (int dx = -r; dx <= r; dx++) {
            // The double modulo keeps negative indices in range: -1 on a 4-wide texture becomes 3.
            int x = (((int)std::lround(cx) + dx) % w + w) % w;
            int y = (((int)std::lround(cy) + dy) % h + h) % h;
            for (int c = 0; c < 3; c++)
                sum[c] += pixels[(y * w + x) * 3 + c];
            n++;
        }
    for (float& s : sum)
        s /= n;
    return sum;
}

} // namespace

TEST_F(Golden, TexturedBoxShowsItsTexturesColoursWhereItsFacesAre) {
    QelView::ViewSettings unlit;
    unlit.unlit = true;
    // Unlit, so the frame shows texture colours with no lighting on them to undo.
    QelView::ViewerScene& v = viewModel("glTF2/BoxTextured-glTF/BoxTextured.gltf", unlit);
    // The last camera. In the Viewer tests, where a scene has one camera of its own, that last
    // index is the orbit.
    v.selectCamera(v.getCameraCount() - 1);
    v.render(0);
    std::vector<unsigned char> image = frame();
    // The first bitmap asset is taken as the box's texture.
    auto* bitmap = static_cast<Bitmap2DAsset*>(v.scene->getAsset(ASSET_BITMAP2D, 0u));
    ASSERT_EQ(bitmap->getPixelFormat(), (GLenum)GL_RGB);
    // Uses the same scene time that render(0) drew, so the triangles are where the frame shows
    // them.
    std::vector<Projected> triangles = project(worldTriangles(v.scene, v.sceneTime(0)), v.projection * v.view, WIDTH, HEIGHT);
    // Six faces of two triangles each, all in front of the eye.
    ASSERT_EQ(triangles.size(), 12u);

    unsigned inside = 0, matching = 0, matchingFlipped = 0;
    double difference = 0;
    // Stops one short of the last row and column so that the neighbours at x + 1 and y + 1 exist.
    for (int y = 0; y + 1 < (int)HEIGHT; y++)
        for (int x = 0; x + 1 < (int)WIDTH; x++) {
            float w[3], wx[3], wy[3];
            int t = coverOf(triangles, x, y, w);
            // Pixels within 2.5 of an edge mix texels of neighbouring faces or the background, so
            // only face interiors are compared.
            if (t < 0 || triangles[t].edgeDistance(vec2(x + 0.5f, y + 0.5f)) < 2.5f)
                continue;
            // When both neighbours lie on the same triangle, their uv gives the step per pixel
            // along x and y.
            if (coverOf(triangles, x + 1, y, wx) != t || coverOf(triangles, x, y + 1, wy) != t)
                continue;
            vec2 uv = triangles[t].uvAt(w);
            vec2 du = triangles[t].uvAt(wx) - uv, dv = triangles[t].uvAt(wy) - uv;
            // The footprint in texels is the larger per-pixel uv step times the texture width. It
            // is used for both axes.
            float footprint = std::max(du.length(), dv.length()) * bitmap->getWidth();
            std::array<float, 3> expected = textureColour(bitmap, uv, footprint);
            // A texture upside down would show other colours there.
            std::array<float, 3> flipped = textureColour(bitmap, vec2(uv.x, 1 - uv.y), footprint);
            const unsigned char* got = &image[((size_t)y * WIDTH + x) * 3];
            float worst = 0, worstFlipped = 0;
            for (int c = 0; c < 3; c++) {
                worst = std::max(worst, std::fabs(got[c] - expected[c]));
                worstFlipped = std::max(worstFlipped, std::fabs(got[c] - flipped[c]));
                difference += std::fabs(got[c] - expected[c]) / 3;
            }
            inside++;
            // A pixel matches when every channel is within 40 of the expected mean.
            matching += worst <= 40 ? 1 : 0;
            matchingFlipped += worstFlipped <= 40 ? 1 : 0;
        }
    ASSERT_GT(inside, 5000u) << "the box should fill a good part of the frame";
    RecordProperty("matching", std::to_string(matching) + " of " + std::to_string(inside) + ", mirrored " +
                                   std::to_string(matchingFlipped) + ", mean difference " +
                                   std::to_string(difference / inside));
    // Filtering blurs the logo's sharp edges a little differently from the
    // box average here; 96 % matched when this was written.
    EXPECT_GE(matching, inside * 92 / 100) << matching << " of " << inside;
    // The mean absolute difference per channel over the compared pixels must stay under 10.
    EXPECT_LT(difference / inside, 10.0);
    EXPECT_LT(matchingFlipped, inside * 80 / 100) << "the check must tell the texture from its mirror image";
}

TEST_F(Golden, SilhouetteIsTheProjectionOfTheModelsTriangles) {
    // Default settings, so the duck is lit. Only coverage is compared here, not colour.
    QelView::ViewerScene& v = viewModel("Collada/duck.dae");
    v.selectCamera(v.getCameraCount() - 1);
    v.render(0);
    std::vector<unsigned char> image = frame();
    std::vector<Projected> triangles = project(worldTriangles(v.scene, v.sceneTime(0)), v.projection * v.view, WIDTH, HEIGHT);
    unsigned covered = 0, wrong = 0;
    // Every pixel is checked, edges included, unlike in the box test.
    for (int y = 0; y < (int)HEIGHT; y++)
        for (int x = 0; x < (int)WIDTH; x++) {
            float w[3];
            int t = coverOf(triangles, x, y, w);
            // Any colour outside the background's tolerance counts as drawn, however the lighting
            // shades it.
            bool drawn = !background(&image[((size_t)y * WIDTH + x) * 3]);
            // Coverage by the test's own projection, used to show that the duck fills a fair part
            // of the frame.
            covered += t >= 0 ? 1 : 0;
            if (drawn == (t >= 0))
                continue;
            // Pixels whose centre lies within a pixel of an edge may go
            // either way.
            bool nearEdge = false;
            vec2 centre(x + 0.5f, y + 0.5f);
            for (const Projected& p : triangles)
                if (p.mayCover(centre, 1.0f) && p.edgeDistance(centre) <= 1.0f) {
                    nearEdge = true;
                    break;
                }
            wrong += nearEdge ? 0 : 1;
        }
    EXPECT_GT(covered, 3000u);
    // Any disagreement away from every edge fails the test.
    EXPECT_EQ(wrong, 0u);
}
