// A font from one fuzzed file: FreeType opens the face through the engine's
// font path, and text with accents, kerning pairs, Cyrillic, an emoji and
// a stray byte is laid out, its glyphs rasterised into small atlas pages on
// the real context. It is not drawn: the context keeps the last program and
// buffers it was given, which would count as objects left alive.

#include "fuzz_harness.h"
#include "qel/render/font.h"

using namespace QEL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QELFuzz::files()->setFile("fuzz.ttf", std::string((const char*)data, size));
    QELFuzz::runInput([&](Proxy* proxy) {
        // Small pages fill quickly, so a run also starts new ones.
        Font* font = Font::load(proxy, "fuzz.ttf;14", 64);
        const char* text = "AVATAR Wa fi \xC3\xA9\xC3\xA5\xC3\x91 \xD0\x96\xD1\x8F\n\xE2\x82\xAC\xF0\x9F\x98\x80 \xFF";
        vec2 box = font->measure(text);
        if (!(box.x >= 0) || !(box.y >= 0))
            QELFuzz::fail("the text's box has a negative or NaN size");
        font->release();
    });
    return 0;
}
