/*
 * Draws the heads-up panel. The constructor loads the font through a file system and proxy and
 * builds a flat-colour program and vertex layout. drawPanel queues the panel, the graph bars and
 * the 60 Hz mark as quads, and drawRects uploads and draws them in pixel coordinates before the
 * text is drawn over them. releaseAll frees everything, both on a failed construction and on
 * destruction.
 */
#include "overlay.h"

#include <algorithm>
#include <cstdio>

#include "qel/exceptions/exception.h"
#include "qel/graphics/gl_check.h"
#include "qel/templates/ref.h"

using namespace QEL;

const char* const Overlay::FONT_FOLDER = "/usr/share/fonts/truetype/dejavu";

namespace {

const char* const VERTEX_SHADER = "attribute vec2 POSITION;\n"
                                  "attribute vec4 COLOR;\n"
                                  "uniform mat4 PROJECTION;\n"
                                  "varying vec4 color;\n"
                                  "void main() { color = COLOR; gl_Position = PROJECTION * vec4(POSITION, 0.0, 1.0); }\n";
const char* const FRAGMENT_SHADER = "precision mediump float;\n"
                                    "varying vec4 color;\n"
                                    "void main() { gl_FragColor = color; }\n";

// Intervals the graph shows, one bar of BAR pixels each; GRAPH_SPAN seconds
// fill its height, with a mark at a 60 Hz frame.
const unsigned GRAPH_FRAMES = 90;
const float BAR = 2, GRAPH_HEIGHT = 40, GRAPH_SPAN = 0.05f, MARGIN = 6;

const vec4 PANEL(0.0f, 0.0f, 0.0f, 0.6f), TEXT(1.0f, 1.0f, 1.0f, 1.0f), BAR_COLOR(0.3f, 0.9f, 0.4f, 1.0f),
    SLOW_BAR(1.0f, 0.35f, 0.3f, 1.0f), MARK(1.0f, 1.0f, 1.0f, 0.5f);

} // namespace

Overlay::Overlay(System* system, Context* ctx, unsigned pixelSize) : context(ctx) {
    // Taken first so that the release in releaseAll stays balanced even when a later step throws.
    context->addRef();
    try {
        fonts = system->createFileSystem(FONT_FOLDER);
        proxy = new Proxy(fonts, context);
        font = Font::load(proxy, ("DejaVuSans.ttf;" + std::to_string(pixelSize)).c_str());
        // The program keeps its own references to the shaders.
        Ref<Shader> vs = Ref<Shader>::adopt(context->createShader(GL_VERTEX_SHADER, VERTEX_SHADER));
        Ref<Shader> fs = Ref<Shader>::adopt(context->createShader(GL_FRAGMENT_SHADER, FRAGMENT_SHADER));
        program = context->createProgram(vs, fs);
        // The colour starts 8 bytes in, after the two position floats, giving six floats (24
        // bytes) per vertex, as rects holds them.
        VertexElement elements[2] = {{POSITION, GL_FLOAT, 2, 0, 0, false}, {COLOR, GL_FLOAT, 4, 8, 0, false}};
        declaration = context->createVertexDeclaration(elements, 2);
    } catch (...) {
        releaseAll();
        throw;
    }
}

Overlay::~Overlay() { releaseAll(); }

void Overlay::releaseAll() {
    // The context goes last, after everything made from it; the pointers are nulled so that a
    // second call releases nothing twice.
    for (Object* o : std::initializer_list<Object*>{font, program, declaration, vertices})
        if (o)
            o->release();
    font = nullptr;
    program = nullptr;
    declaration = nullptr;
    vertices = nullptr;
    delete proxy;
    proxy = nullptr;
    if (fonts)
        fonts->release();
    fonts = nullptr;
    if (context)
        context->release();
    context = nullptr;
}

std::string Overlay::rateLine(const FrameTiming* timing) {
    if (!timing || timing->getCount() < 2)
        return "- fps";
    // Summarizes over GRAPH_FRAMES + 1 records, the count from which the graph draws its 90
    // intervals.
    FrameTimingSummary s = timing->summarize(0, GRAPH_FRAMES + 1);
    char line[64];
    snprintf(line, sizeof line, "%.1f fps  %.1f ms", s.rate, s.meanInterval * 1000);
    return line;
}

void Overlay::addRect(float x, float y, float w, float h, const vec4& c) {
    const float corners[6][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y}, {x + w, y + h}, {x, y + h}};
    for (const auto& p : corners)
        rects.insert(rects.end(), {p[0], p[1], c.x, c.y, c.z, c.w});
}

void Overlay::drawRects() {
    unsigned bytes = (unsigned)(rects.size() * sizeof(float));
    // The buffer is kept across frames and remade only when too small, at no less than 8192 bytes;
    // a panel with a full graph is 92 rectangles, or 13248 bytes.
    if (!vertices || vertices->getSizeInBytes() < bytes) {
        if (vertices)
            vertices->release();
        // Nulled before creating, so a throwing createBuffer leaves no already-released buffer for
        // releaseAll.
        vertices = nullptr;
        vertices = context->createBuffer(GL_ARRAY_BUFFER, std::max(bytes, 8192u), 24);
    }
    vertices->setData(0, bytes, rects.data());
    float w = (float)std::max(1u, context->getWidth()), h = (float)std::max(1u, context->getHeight());
    mat4 projection;
    projection.identity();
    // Maps pixels to clip space with y running downwards: on an 800-pixel-wide frame x = 400 lands
    // at 0, and y = 0 lands at the top edge, 1.
    projection.m[0] = 2 / w;
    projection.m[5] = -2 / h;
    projection.m[12] = -1;
    projection.m[13] = 1;
    context->setProgram(program);
    context->setUniformMatrix("PROJECTION", projection);
    context->setVertexDeclaration(declaration);
    context->setVertexBuffer(0, vertices);
    // drawArrays counts primitives: two triangles a rectangle.
    context->drawArrays(GL_TRIANGLES, 0, (unsigned)(rects.size() / 18));
    rects.clear();
}

void Overlay::drawPanel(const std::vector<std::string>& lines, const FrameTiming* timing) {
    // At least as wide as the graph, 180 pixels, and as wide as the widest line.
    float width = GRAPH_FRAMES * BAR, height = 0, lineHeight = (float)font->getLineHeight();
    for (const std::string& line : lines)
        width = std::max(width, font->measure(line.c_str()).x);
    height = lineHeight * (float)lines.size() + (timing ? GRAPH_HEIGHT + MARGIN : 0);
    addRect(0, 0, width + 2 * MARGIN, height + 2 * MARGIN, PANEL);
    if (timing) {
        float base = MARGIN + lineHeight * (float)lines.size() + MARGIN + GRAPH_HEIGHT;
        // Only the newest GRAPH_FRAMES + 1 records are used: with 200 kept, first is 109 and bars
        // run for i = 110 to 199, which is 90 bars; with 5 kept, there are four bars.
        unsigned count = timing->getCount(), first = count > GRAPH_FRAMES + 1 ? count - GRAPH_FRAMES - 1 : 0;
        FrameTimingSummary s = timing->summarize(0, GRAPH_FRAMES + 1);
        for (unsigned i = first + 1; i < count; i++) {
            float interval = (float)(timing->get(i).presentedAt - timing->get(i - 1).presentedAt);
            // Clamped to 0..GRAPH_SPAN: a 25 ms interval draws 20 of the 40 pixels, and anything
            // from 50 ms up draws the full height.
            float bar = std::min(std::max(interval, 0.0f) / GRAPH_SPAN, 1.0f) * GRAPH_HEIGHT;
            // A bar is red when its interval is over 1.5 times the median, so above 25 ms at a
            // 16.7 ms median.
            bool slow = s.medianInterval > 0 && interval > 1.5 * s.medianInterval;
            addRect(MARGIN + (float)(i - first - 1) * BAR, base - bar, BAR - 0.5f, bar, slow ? SLOW_BAR : BAR_COLOR);
        }
        // The mark sits 40 × (1/60) / 0.05 ≈ 13.3 pixels above the graph's base.
        addRect(MARGIN, base - GRAPH_HEIGHT * (1.0f / 60) / GRAPH_SPAN, GRAPH_FRAMES * BAR, 1, MARK);
    }
    // Read before changing, so the caller's depth and blend settings can be put back afterwards.
    GLboolean depth = glIsEnabled(GL_DEPTH_TEST), blend = glIsEnabled(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    drawRects();
    for (size_t i = 0; i < lines.size(); i++)
        font->draw(lines[i].c_str(), MARGIN, MARGIN + lineHeight * (float)i, TEXT);
    if (depth)
        glEnable(GL_DEPTH_TEST);
    if (!blend)
        glDisable(GL_BLEND);
    checkGLError("Overlay::drawPanel", "overlay.cpp", __LINE__);
}
