// Text with FreeType on a real context: a known string in DejaVu Sans at
// two sizes against a committed reference, UTF-8 with accents and missing
// glyphs, line layout, atlas pages that fill up, and hostile fonts and
// descriptors that end in an Exception.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gl_fixture.h"
#include "qel/assets/proxy.h"
#include "qel/exceptions/exception.h"
#include "qel/host/image_encoders.h"
#include "qel/render/font.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"
#include "test_support.h"

using namespace QEL;

namespace {

// Fonts are opened from here both through the proxy and directly by readFile.
const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu";

class Text : public GLFixture {
protected:
    static const unsigned WIDTH = 256, HEIGHT = 64;
    void SetUp() override {
        GLFixture::SetUp();
        // The base context is swapped for one of WIDTH by HEIGHT, and the viewport is matched to
        // it so that drawing and glReadPixels cover the same area.
        context->release();
        context = system->createContext(WIDTH, HEIGHT, 0);
        glViewport(0, 0, WIDTH, HEIGHT);
        fonts = new QELImpl::LIBCFileSystem(DEJAVU);
        scratch = new QELImpl::LIBCFileSystem(dir.path().c_str());
        // Descriptors can then name either a DejaVu file or one a test wrote into dir.
        both = new FileSystemUnion();
        both->addFileSystem(fonts);
        both->addFileSystem(scratch);
        proxy = new Proxy(both, context);
    }
    // The union is released before the two file systems it holds.
    void TearDown() override {
        delete proxy;
        both->release();
        scratch->release();
        fonts->release();
        GLFixture::TearDown();
    }
    void clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // RGBA, top row first.
    std::vector<uint8_t> frame() {
        std::vector<uint8_t> rgba(WIDTH * HEIGHT * 4), flipped(rgba.size());
        // With alignment 1, GL pads no rows, so the read fills exactly WIDTH*HEIGHT*4 bytes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        // GL returns the bottom row first; output row y takes GL row HEIGHT-1-y, so row 0 comes
        // from row 63.
        for (unsigned y = 0; y < HEIGHT; y++)
            std::copy(rgba.begin() + (HEIGHT - 1 - y) * WIDTH * 4, rgba.begin() + (HEIGHT - y) * WIDTH * 4,
                      flipped.begin() + y * WIDTH * 4);
        return flipped;
    }
    // Counts pixels whose red channel is above 64, out of 256*64.
    unsigned litPixels() {
        unsigned n = 0;
        std::vector<uint8_t> f = frame();
        for (size_t i = 0; i < f.size(); i += 4)
            n += f[i] > 64 ? 1 : 0;
        return n;
    }
    // A font that loads is released at once, and "<loaded>" is returned in place of a message.
    std::string failure(const std::string& descriptor) {
        try {
            Font* f = Font::load(proxy, descriptor.c_str());
            f->release();
        } catch (const Exception& e) {
            return e.getMessage().getCharString();
        }
        return "<loaded>";
    }

    TempDir dir;
    FileSystem* fonts = nullptr;
    FileSystem* scratch = nullptr;
    FileSystemUnion* both = nullptr;
    Proxy* proxy = nullptr;
};

} // namespace

TEST_F(Text, KnownStringAtTwoSizesMatchesItsReference) {
    Managed<Font> small(Font::load(proxy, "DejaVuSans.ttf;14"));
    Managed<Font> large(Font::load(proxy, "DejaVuSans.ttf;28"));
    clear();
    small->draw("Hello, QEL! 0123 AVA", 4, 4, vec4(1, 1, 1, 1));
    large->draw("Wave Tö 42", 4, 24, vec4(1, 0.8f, 0.2f, 1));
    std::vector<uint8_t> actual = frame();
    PngImage reference;
    std::string error;
    std::string referencePath = std::string(TEXT_REFERENCE_DIR) + "/dejavu-two-sizes.png";
    bool loaded = decodePng(readFile(referencePath), reference, error);
    unsigned far = 0;
    // Only a decoded RGBA PNG (colour type 6) of the same size is compared, channel by channel,
    // counting channels that are more than 24 apart.
    if (loaded && reference.width == WIDTH && reference.height == HEIGHT && reference.colorType == 6) {
        for (size_t i = 0; i < actual.size(); i++)
            far += std::abs((int)actual[i] - (int)reference.rows[i]) > 24 ? 1 : 0;
    }
    // The test fails when the reference will not decode or more than 40 channels differ; the
    // current frame is written out either way.
    if (!loaded || far > 40) {
        // The evidence, and the file scripts/promote_text_reference.sh makes the reference.
        PngImage picture;
        picture.width = WIDTH;
        picture.height = HEIGHT;
        picture.colorType = 6;
        picture.rows = actual;
        std::string out = std::string(TEXT_OUTPUT_DIR);
        writeFile(out + "/actual-dejavu-two-sizes.png", makePng(picture));
        if (loaded && reference.rows.size() == actual.size()) {
            for (size_t i = 0; i < actual.size(); i++)
                picture.rows[i] = i % 4 == 3 ? 255 : (uint8_t)std::min(255, 4 * std::abs(actual[i] - reference.rows[i]));
            writeFile(out + "/diff-dejavu-two-sizes.png", makePng(picture));
        }
        ADD_FAILURE() << (loaded ? "" : error) << " " << far << " channels off by more than 24; see " << out;
    }
}

TEST_F(Text, AccentsLinesAndMissingGlyphsAreLaidOut) {
    Managed<Font> font(Font::load(proxy, "DejaVuSans.ttf;20"));
    EXPECT_EQ(font->getPixelSize(), 20u);
    vec2 plain = font->measure("e"), accented = font->measure("\xC3\xA9"); // é
    EXPECT_GT(plain.x, 0);
    // é is expected to advance exactly as far as e.
    EXPECT_EQ(plain.x, accented.x);
    EXPECT_EQ(plain.y, (float)font->getLineHeight());
    // Two lines: the wider line's width, twice the height.
    vec2 two = font->measure("ab\nabc");
    EXPECT_EQ(two.x, font->measure("abc").x);
    EXPECT_EQ(two.y, 2.0f * font->getLineHeight());
    EXPECT_EQ(font->measure("").x, 0);
    // A character DejaVu lacks, and bytes that are not UTF-8, take the
    // replacement glyph's place.
    float replacement = font->measure("\xEF\xBF\xBD").x;
    EXPECT_GT(replacement, 0);
    // U+10FFFD is a private-use code point with no DejaVu glyph.
    EXPECT_EQ(font->measure("\xF4\x8F\xBF\xBD").x, replacement); // U+10FFFD
    // 0xFF never occurs in UTF-8, and 0xC3 is a lead byte with no continuation byte after it.
    EXPECT_EQ(font->measure("\xFF").x, replacement);
    EXPECT_EQ(font->measure("\xC3").x, replacement);
    clear();
    font->draw("\xF4\x8F\xBF\xBD", 10, 10, vec4(1, 1, 1, 1));
    EXPECT_GT(litPixels(), 10u);
    // Kerning pulls A and V together.
    EXPECT_LT(font->measure("AV").x, font->measure("A").x + font->measure("V").x);
}

TEST_F(Text, AFullAtlasStartsAnotherPage) {
    // With 40-pixel glyphs and 64 as the third argument, the 26 capitals are expected to need more
    // than three pages.
    Managed<Font> font(Font::load(proxy, "DejaVuSans.ttf;40", 64));
    std::string letters;
    for (char c = 'A'; c <= 'Z'; c++)
        letters += c;
    clear();
    font->draw(letters.c_str(), 0, 0, vec4(1, 1, 1, 1));
    EXPECT_GT(font->getPageCount(), 3u);
    EXPECT_GT(litPixels(), 100u);
}

TEST_F(Text, HostileFontsAndDescriptorsEndInAnException) {
    // These cover a missing size, a zero size, a size too large for the parser, and trailing junk
    // after the number.
    EXPECT_NE(failure("DejaVuSans.ttf").find("Invalid font descriptor"), std::string::npos);
    EXPECT_NE(failure("DejaVuSans.ttf;0").find("Invalid font descriptor"), std::string::npos);
    EXPECT_NE(failure("DejaVuSans.ttf;99999999999").find("Invalid font descriptor"), std::string::npos);
    EXPECT_NE(failure("DejaVuSans.ttf;12x").find("Invalid font descriptor"), std::string::npos);
    EXPECT_NE(failure("nowhere.ttf;12").find("Font file not found"), std::string::npos);
    dir.write("empty.ttf", "");
    EXPECT_EQ(failure("empty.ttf;12"), "Font: not a font FreeType reads");
    dir.write("text.ttf", "this is not a font at all, only words");
    EXPECT_EQ(failure("text.ttf;12"), "Font: not a font FreeType reads");
    // Truncated and corrupted copies of a real font load cleanly or fail
    // with an Exception, and what loads draws.
    std::string real = readFile(std::string(DEJAVU) + "/DejaVuSans.ttf");
    // The cuts range from a header fragment to a large part of the file, so loading fails at
    // different stages.
    for (size_t cut : {12u, 200u, 5000u, 60000u}) {
        std::string damaged = real.substr(0, cut);
        // Every 97th byte from 0 is XORed with 0x5A, so the 12-byte cut has only byte 0 changed.
        for (size_t i = 0; i < damaged.size(); i += 97)
            damaged[i] = (char)(damaged[i] ^ 0x5A);
        dir.write("damaged.ttf", damaged);
        // Any Exception is accepted; the point is that loading and drawing damaged data ends
        // either in a font or an Exception.
        try {
            Managed<Font> f(Font::load(proxy, "damaged.ttf;16"));
            f->draw("Hello \xC3\xA9", 0, 0, vec4(1, 1, 1, 1));
        } catch (const Exception&) {
        }
    }
}
