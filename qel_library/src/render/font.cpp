/*
 * Loads a font file through a proxy's file system, opens it with FreeType at one pixel size and
 * draws UTF-8 text with a small shader of its own. Glyphs are rasterised on first use into
 * alpha-only texture pages and cached by glyph index, blank ones included. They are packed in rows
 * from a pen position that glyph and newPage share. layout turns text into per-glyph pixel quads
 * for both measure, which only sizes the text, and draw, which batches the quads by page into one
 * vertex buffer. load runs open before any of these, and a GL context must be current, since even
 * measure may upload glyphs.
 */
#include "qel/render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <string>

#include "assets/descriptor.h"
#include "qel/exceptions/exception.h"
#include "qel/graphics/gl_check.h"
#include "qel/system/input_stream.h"
#include "qel/templates/ref.h"

namespace QEL {

namespace {

const char* const FILE_TEXT = "font.cpp";
// 32 << 20 bytes is 32 MiB.
const unsigned MAX_FONT_BYTES = 32u << 20;
// Pages a font may fill before it stops adding glyphs; beyond them a glyph
// draws as blank space.
const unsigned MAX_PAGES = 64;
const unsigned REPLACEMENT_CHARACTER = 0xFFFD;

// Each vertex carries a pixel position and an atlas coordinate. The fragment shader takes colour
// from the uniform and only alpha, the glyph's coverage, from the page.
const char* const VERTEX_SHADER =
    "attribute vec2 POSITION;\n"
    "attribute vec2 TEXCOORD0;\n"
    "uniform mat4 PROJECTION;\n"
    "varying vec2 uv;\n"
    "void main() { uv = TEXCOORD0; gl_Position = PROJECTION * vec4(POSITION, 0.0, 1.0); }\n";
const char* const FRAGMENT_SHADER =
    "precision mediump float;\n"
    "uniform sampler2D atlas;\n"
    "uniform vec4 color;\n"
    "varying vec2 uv;\n"
    "void main() { gl_FragColor = vec4(color.rgb, color.a * texture2D(atlas, uv).a); }\n";

FT_Face faceOf(void* f) { return static_cast<FT_Face>(f); }

// The next code point of UTF-8 text, advancing p; REPLACEMENT_CHARACTER for
// a malformed, overlong or surrogate sequence, which consumes one byte.
unsigned nextCodePoint(const unsigned char*& p) {
    // Example: C3 A9 gives extra 1 and lead bits 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9. A
    // terminating zero byte fails the continuation test, so decoding never reads past the end of
    // the text.
    unsigned c = *p++;
    if (c < 0x80)
        return c;
    // Leads C0 and C1 could only start overlong forms, and F5 upward would exceed 0x10FFFF, so
    // both get -1. A stray continuation byte from 80 to BF also falls through to -1.
    int extra = c >= 0xF0 && c < 0xF5 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
    if (extra < 0)
        return REPLACEMENT_CHARACTER;
    // 0x3F >> extra keeps 5, 4 or 3 payload bits of the lead byte for 1, 2 or 3 continuation
    // bytes.
    unsigned value = c & (0x3F >> extra);
    for (int i = 0; i < extra; i++) {
        if ((p[i] & 0xC0) != 0x80)
            return REPLACEMENT_CHARACTER;
        value = (value << 6) | (p[i] & 0x3F);
    }
    static const unsigned smallest[4] = {0, 0x80, 0x800, 0x10000};
    // smallest[extra] is the least value that needs that many bytes, so an overlong form such as
    // E0 80 80 fails. Surrogates D800 to DFFF are rejected as well.
    if (value < smallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
        return REPLACEMENT_CHARACTER;
    // p has already passed the lead byte; the continuation bytes are consumed only once the whole
    // sequence is accepted.
    p += extra;
    return value;
}

std::vector<unsigned char> readFont(Proxy* proxy, const SearchDescriptor& where) {
    FileSystem* files = proxy->getFileSystem();
    InputStream* stream = nullptr;
    std::string tried;
    // The bare name is tried before each search path joined with '/', and the first stream that
    // opens wins. Every name that failed is listed in the error.
    std::vector<String> candidates = {where.name};
    for (unsigned i = 0; i < where.searchPaths.getSize(); i++)
        candidates.push_back(where.searchPaths[i] + "/" + where.name);
    for (const String& name : candidates) {
        try {
            stream = files->createInputStream(name);
            break;
        } catch (const Exception&) {
            tried += std::string(tried.empty() ? "" : ", ") + name.getCharString();
        }
    }
    if (!stream)
        throw Exception(("Font file not found: " + tried).c_str());
    unsigned length = stream->getLength();
    // The stream is released on every path after it opens, the throws included.
    if (length > MAX_FONT_BYTES) {
        stream->release();
        throw Exception(("Font file larger than 32 MiB: " + std::string(where.name.getCharString())).c_str());
    }
    std::vector<unsigned char> bytes(length);
    // A zero-length file skips the read and yields an empty vector, which open then rejects.
    unsigned got = length ? stream->read(bytes.data(), 1, length) : 0;
    stream->release();
    if (got != length)
        throw Exception(("Font file could not be read whole: " + std::string(where.name.getCharString())).c_str());
    return bytes;
}

} // namespace

Font* Font::load(Proxy* proxy, String descriptor, unsigned pageSize) {
    if (!proxy)
        throw Exception("Font::load(): the proxy was null");
    if (pageSize < 16 || pageSize > 4096)
        throw Exception("Font::load(): the page size must be from 16 to 4096");
    // The font descriptor's file replaces the name to search for, and its pixel size goes to open.
    SearchDescriptor where = parseSearchPaths(descriptor);
    FontDescriptor font = parseFontDescriptor(where.name);
    where.name = font.file;
    std::vector<unsigned char> bytes = readFont(proxy, where);
    // Once the font exists, a failure in open releases it before rethrowing, so load either
    // returns an opened font or throws.
    Font* f = new Font(proxy->getContext(), pageSize);
    try {
        f->open(bytes, font.pixelSize);
    } catch (...) {
        f->release();
        throw;
    }
    return f;
}

// The font holds a reference to the context for its whole life and drops it last in the
// destructor.
Font::Font(Context* ctx, unsigned size) : context(ctx), pageSize(size) { context->addRef(); }

Font::~Font() {
    // The face is released before the FreeType library it was created from.
    if (face)
        FT_Done_Face(faceOf(face));
    if (library)
        FT_Done_FreeType(static_cast<FT_Library>(library));
    if (!pages.empty())
        glDeleteTextures((GLsizei)pages.size(), pages.data());
    for (Object* o : std::initializer_list<Object*>{program, declaration, vertices})
        if (o)
            o->release();
    context->release();
}

void Font::open(std::vector<unsigned char>& bytes, unsigned size) {
    // The bytes are kept as a member because FreeType reads a memory face in place for as long as
    // the face lives. After the swap, the caller's vector holds the previous contents of
    // fontBytes.
    fontBytes.swap(bytes);
    FT_Library ft = nullptr;
    if (FT_Init_FreeType(&ft) != 0)
        throw Exception("Font: FreeType could not start");
    library = ft;
    FT_Face f = nullptr;
    if (fontBytes.empty() || FT_New_Memory_Face(ft, fontBytes.data(), (FT_Long)fontBytes.size(), 0, &f) != 0)
        throw Exception("Font: not a font FreeType reads");
    face = f;
    if (!FT_IS_SCALABLE(f) || FT_Set_Pixel_Sizes(f, 0, size) != 0)
        throw Exception(("Font: the font cannot be drawn at " + std::to_string(size) + " pixels").c_str());
    pixelSize = size;
    // FreeType size metrics are 26.6 fixed point, so >> 6 gives whole pixels. Example at 16
    // pixels: a height from 1 to 63 is used as is, and any other height gives 16 + 4 + 1 = 21.
    long height = f->size->metrics.height >> 6, ascent = f->size->metrics.ascender >> 6;
    // A hostile or odd font's metrics are kept within the size's reach.
    lineHeight = height > 0 && height < 4 * (long long)size ? (unsigned)height : size + size / 4 + 1;
    // An ascender outside 1 to lineHeight falls back to the pixel size. The ascender sets how far
    // below the text's top the first baseline lies.
    ascender = ascent > 0 && ascent <= (long)lineHeight ? (int)ascent : (int)size;
    kerning = FT_HAS_KERNING(f);
    // FT_Get_Char_Index gives 0 when the font lacks U+FFFD, so unknown characters then use glyph
    // 0.
    replacement = FT_Get_Char_Index(f, REPLACEMENT_CHARACTER);

    // The program keeps its own references to the shaders.
    Ref<Shader> vs = Ref<Shader>::adopt(context->createShader(GL_VERTEX_SHADER, VERTEX_SHADER));
    Ref<Shader> fs = Ref<Shader>::adopt(context->createShader(GL_FRAGMENT_SHADER, FRAGMENT_SHADER));
    program = context->createProgram(vs, fs);
    // Each vertex is four floats, 16 bytes, as draw packs them: the position, then the texture
    // coordinate 8 bytes in.
    VertexElement elements[2] = {{POSITION, GL_FLOAT, 2, 0, 0, false}, {TEXCOORD0, GL_FLOAT, 2, 8, 0, false}};
    declaration = context->createVertexDeclaration(elements, 2);
}

void Font::newPage() {
    GLuint name = 0;
    glGenTextures(1, &name);
    pages.push_back(name);
    // A zeroed page leaves every unused texel fully transparent, so no quad picks up stray
    // coverage from around its glyph.
    std::vector<unsigned char> clear((size_t)pageSize * pageSize, 0);
    glBindTexture(GL_TEXTURE_2D, name);
    // Alignment 1 is needed because a row of one-byte alpha texels need not be a multiple of 4
    // bytes long.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, (GLsizei)pageSize, (GLsizei)pageSize, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
                 clear.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    checkGLError("Font::newPage", FILE_TEXT, __LINE__);
    // Packing restarts at (1, 1) on the new page, leaving a one-texel gutter along its edges.
    // Earlier pages are never filled further.
    penX = penY = 1;
    rowHeight = 0;
}

const Font::Glyph& Font::glyph(unsigned index) {
    auto found = glyphs.find(index);
    if (found != glyphs.end())
        return found->second;
    // A glyph that fails to load keeps all these zeros, its advance included. One that loads but
    // cannot be placed keeps only its advance. Either way it is cached, so it is not tried again.
    Glyph g = {0, 0, 0, 0, 0, 0, 0, 0};
    FT_Face f = faceOf(face);
    if (FT_Load_Glyph(f, index, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP) == 0) {
        FT_GlyphSlot slot = f->glyph;
        // Rounds the 26.6 advance to the nearest pixel: 600 gives (600 + 32) >> 6 = 9. Any result
        // not above 0 and below 8 × pixelSize becomes 0.
        long advance = (slot->advance.x + 32) >> 6;
        g.advance = advance > 0 && advance < 8 * (long long)pixelSize ? (int)advance : 0;
        const FT_Bitmap& b = slot->bitmap;
        int w = (int)b.width, h = (int)b.rows;
        // A glyph that cannot fit a page, or beyond the last page, is blank.
        bool fits = b.pixel_mode == FT_PIXEL_MODE_GRAY && w > 0 && h > 0 && w + 2 <= (int)pageSize &&
                    h + 2 <= (int)pageSize && b.buffer;
        if (fits) {
            if (pages.empty())
                newPage();
            // Example on a 256 page: at penX 240 a 20-wide glyph needs 240 + 20 + 1 = 261. So the
            // pen starts a new row one texel below the tallest glyph of the current row.
            if (penX + w + 1 > (int)pageSize) {
                penX = 1;
                penY += rowHeight + 1;
                rowHeight = 0;
            }
            // A glyph too tall for the rest of the page starts a fresh page while there are fewer
            // than MAX_PAGES. After that it stays blank, and the last page keeps its pen.
            if (penY + h + 1 > (int)pageSize) {
                if (pages.size() < MAX_PAGES)
                    newPage();
                else
                    fits = false;
            }
        }
        if (fits) {
            std::vector<unsigned char> rows((size_t)w * h);
            for (int y = 0; y < h; y++) {
                // A negative pitch means FreeType stored the rows bottom-up, so they are read from
                // the end. That way rows are copied top-down and tightly packed.
                const unsigned char* source = b.pitch >= 0 ? b.buffer + (size_t)y * b.pitch
                                                           : b.buffer + (size_t)(h - 1 - y) * (size_t)(-b.pitch);
                std::memcpy(&rows[(size_t)y * w], source, (size_t)w);
            }
            glBindTexture(GL_TEXTURE_2D, pages.back());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, penX, penY, w, h, GL_ALPHA, GL_UNSIGNED_BYTE, rows.data());
            checkGLError("Font::glyph", FILE_TEXT, __LINE__);
            g.page = (unsigned)pages.size() - 1;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = w;
            g.height = h;
            g.atlasX = penX;
            g.atlasY = penY;
            penX += w + 1;
            rowHeight = std::max(rowHeight, h);
        }
    }
    return glyphs.emplace(index, g).first->second;
}

vec2 Font::layout(const char* utf8, float x, float y, std::vector<Quad>* quads) {
    FT_Face f = faceOf(face);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
    // x, y is the text's top-left corner. The first baseline lies ascender pixels below it, and
    // each newline moves the baseline down by lineHeight.
    float penLeft = x, baseline = y + (float)ascender, widest = 0;
    // A null or empty string counts no lines and measures (0, 0). A trailing newline adds one line
    // of height.
    unsigned lines = *p ? 1 : 0, previous = 0;
    float page = 1.0f / (float)pageSize;
    while (*p) {
        unsigned c = nextCodePoint(p);
        if (c == '\n') {
            widest = std::max(widest, penLeft - x);
            penLeft = x;
            baseline += (float)lineHeight;
            lines++;
            previous = 0;
            continue;
        }
        unsigned index = FT_Get_Char_Index(f, c);
        if (index == 0)
            index = replacement;
        // previous is reset to 0 at each newline, so no kerning applies across lines.
        if (kerning && previous) {
            FT_Vector delta;
            // Kerning comes in 26.6 units. A pair beyond 1024 pixels either way is ignored, and
            // the rest are rounded to whole pixels.
            if (FT_Get_Kerning(f, previous, index, FT_KERNING_DEFAULT, &delta) == 0 && delta.x > -(64L << 10) &&
                delta.x < (64L << 10))
                penLeft += (float)((delta.x + 32) >> 6);
        }
        previous = index;
        // glyph runs even when only measuring, so measure fills the atlas too.
        const Glyph& g = glyph(index);
        // Blank glyphs add no quad but still move the pen by their advance.
        if (quads && g.width > 0) {
            Quad q;
            q.page = g.page;
            q.x0 = penLeft + (float)g.left;
            q.y0 = baseline - (float)g.top;
            q.x1 = q.x0 + (float)g.width;
            q.y1 = q.y0 + (float)g.height;
            // Atlas texels become texture coordinates by 1 / pageSize: a glyph 10 wide at atlasX 1
            // on a 256 page spans u from 1/256 to 11/256.
            q.u0 = (float)g.atlasX * page;
            q.v0 = (float)g.atlasY * page;
            q.u1 = (float)(g.atlasX + g.width) * page;
            q.v1 = (float)(g.atlasY + g.height) * page;
            quads->push_back(q);
        }
        penLeft += (float)g.advance;
    }
    widest = std::max(widest, penLeft - x);
    // The width is the longest line's pen travel, kerning included; the height is the number of
    // lines times lineHeight.
    return vec2(widest, (float)(lines * lineHeight));
}

vec2 Font::measure(const char* utf8) { return layout(utf8, 0, 0, nullptr); }

void Font::draw(const char* utf8, float x, float y, const vec4& color) {
    std::vector<Quad> quads;
    layout(utf8, x, y, &quads);
    if (quads.empty())
        return;
    // One run of vertices per page, pages in order.
    std::stable_sort(quads.begin(), quads.end(), [](const Quad& a, const Quad& b) { return a.page < b.page; });
    std::vector<float> data;
    // Each quad is two triangles of three vertices with four floats each, 24 floats in all.
    data.reserve(quads.size() * 24);
    for (const Quad& q : quads) {
        const float corners[6][4] = {{q.x0, q.y0, q.u0, q.v0}, {q.x1, q.y0, q.u1, q.v0}, {q.x1, q.y1, q.u1, q.v1},
                                     {q.x0, q.y0, q.u0, q.v0}, {q.x1, q.y1, q.u1, q.v1}, {q.x0, q.y1, q.u0, q.v1}};
        for (const auto& c : corners)
            data.insert(data.end(), c, c + 4);
    }
    unsigned bytes = (unsigned)(data.size() * sizeof(float));
    // The buffer is replaced only when it is too small, and never made smaller than 4096 bytes, so
    // short texts reuse it from call to call.
    if (!vertices || vertices->getSizeInBytes() < bytes) {
        if (vertices)
            vertices->release();
        vertices = nullptr;
        vertices = context->createBuffer(GL_ARRAY_BUFFER, std::max(bytes, 4096u), 16);
    }
    vertices->setData(0, bytes, data.data());

    // The projection maps pixels, y down, to clip space. On an 800-wide target, x = 400 gives 400
    // × 2 / 800 - 1 = 0, and y = 0 gives +1, the top edge. A zero size counts as 1.
    float w = (float)std::max(1u, context->getWidth()), h = (float)std::max(1u, context->getHeight());
    mat4 projection;
    projection.identity();
    projection.m[0] = 2 / w;
    projection.m[5] = -2 / h;
    projection.m[12] = -1;
    projection.m[13] = 1;
    // Depth testing and blending are switched for the text, and their on or off state is put back
    // as found afterwards.
    GLboolean depth = glIsEnabled(GL_DEPTH_TEST), blend = glIsEnabled(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    context->setProgram(program);
    context->setUniformMatrix("PROJECTION", projection);
    context->setUniform("color", color);
    context->setVertexDeclaration(declaration);
    context->setVertexBuffer(0, vertices);
    // The quads are sorted by page, so each page is one contiguous run and its atlas is bound once
    // per run.
    size_t first = 0;
    while (first < quads.size()) {
        size_t end = first;
        while (end < quads.size() && quads[end].page == quads[first].page)
            end++;
        context->setUniformSampler("atlas", GL_TEXTURE_2D, pages[quads[first].page]);
        // drawArrays counts primitives: two triangles a glyph.
        context->drawArrays(GL_TRIANGLES, (unsigned)(first * 6), (unsigned)((end - first) * 2));
        first = end;
    }
    if (depth)
        glEnable(GL_DEPTH_TEST);
    if (!blend)
        glDisable(GL_BLEND);
    checkGLError("Font::draw", FILE_TEXT, __LINE__);
}

} // namespace QEL
