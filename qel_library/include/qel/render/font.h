#ifndef QEL_RENDER_FONT_H
#define QEL_RENDER_FONT_H

// Text on screen: a TrueType or OpenType font at one pixel size, its glyphs
// rasterised by FreeType into atlas pages (alpha textures of pageSize
// squared; a full page starts another), and UTF-8 text laid out left to
// right with the font's kerning, a line per "\n".
//
// Font::load returns a new font with one reference, the caller's; release()
// gives it back. The font holds a reference to the proxy's context and no
// reference to the proxy, which is only read while loading. A character the
// font lacks, and a byte sequence that is not UTF-8, is drawn as the font's
// replacement glyph (U+FFFD where the font has it, else its glyph 0).

#include <unordered_map>
#include <vector>

#include "qel/assets/proxy.h"
#include "qel/graphics/context.h"
#include "qel/system/object.h"
#include "qel/vecmath/vecmath.h"

namespace QEL {

class Font : public Object {
public:
    // descriptor: "file.ttf;SIZE", the size in pixels (1 to 1024), with the
    // proxy's search folders in braces where wanted:
    // "DejaVuSans.ttf;16{/usr/share/fonts/truetype/dejavu}". The file is
    // read through the proxy's file system. Throws Exception for a
    // descriptor of another form, a file that is not found, larger than
    // 32 MiB or not a font FreeType reads, or a size the font cannot take.
    static Font* load(Proxy* proxy, String descriptor, unsigned pageSize = 512);

    // The size in pixels of the text's box: the widest line's advance, and
    // the line height times the number of lines.
    vec2 measure(const char* utf8);
    // Draws the text in one batch per atlas page, its first line's top-left
    // corner at x, y in pixels from the context's top-left corner, blended
    // in colour (rgb and opacity). Leaves depth testing and blending as it
    // found them and the program of the next draw unset.
    void draw(const char* utf8, float x, float y, const vec4& color);

    unsigned getPixelSize() const { return pixelSize; }
    // From one baseline to the next, in pixels.
    unsigned getLineHeight() const { return lineHeight; }
    unsigned getPageCount() const { return (unsigned)pages.size(); }

    String getClassName() const override { return "Font"; }

private:
    struct Glyph {
        unsigned page;
        int left, top, width, height; // bitmap placement from the pen on the baseline
        int atlasX, atlasY;
        int advance;
    };
    struct Quad {
        unsigned page;
        float x0, y0, x1, y1;
        float u0, v0, u1, v1;
    };

    Font(Context* context, unsigned pageSize);
    ~Font() override;
    void open(std::vector<unsigned char>& bytes, unsigned pixelSize);
    const Glyph& glyph(unsigned index);
    // Positions the glyphs of the text; returns the box's size.
    vec2 layout(const char* utf8, float x, float y, std::vector<Quad>* quads);
    void newPage();

    Context* context;
    unsigned pageSize;
    unsigned pixelSize = 0;
    unsigned lineHeight = 1;
    int ascender = 0;
    unsigned replacement = 0;
    bool kerning = false;
    std::vector<unsigned char> fontBytes; // FreeType reads the face from these
    void* library = nullptr;              // FT_Library
    void* face = nullptr;                 // FT_Face
    std::unordered_map<unsigned, Glyph> glyphs;
    std::vector<unsigned> pages; // GL texture names
    int penX = 0, penY = 0, rowHeight = 0;
    Program* program = nullptr;
    VertexDeclaration* declaration = nullptr;
    Buffer* vertices = nullptr;
};

} // namespace QEL

#endif
