/*
 * Decoder tests for the PNG, JPEG and PKM loaders. Each one runs on bytes written to a temporary
 * file and read back through a LIBC input stream, which may start at an offset. Images come from
 * the image_files generators or from hand-built headers. decode collects the bitmap or the
 * exception text together with the stream position. The tests compare these against expected
 * pixels and refusals, and against a rewind to the starting offset whenever a decoder gives up.
 * The fixture makes one loader of each kind per test. On tear-down it releases them, resets the
 * static premultiply switch and checks that no object survives.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <vector>

#include "image_files.h"
#include "qel/assets/bitmap2d_asset.h"
#include "qel/assets/loaders/etc_loader.h"
#include "qel/assets/loaders/jpeg_loader.h"
#include "qel/assets/loaders/png_loader.h"
#include "qel/exceptions/exception.h"
#include "qel/system/object_monitor.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"
#include "test_support.h"

using namespace QEL;

namespace {

// One decode through a real file stream: the bitmap (owned by the caller),
// or null with the exception text, and where the stream was left.
struct Outcome {
    Bitmap2DAsset* bitmap = nullptr;
    bool threw = false;
    std::string message;
    // Stream position read after the decode, whether it returned a bitmap, threw or gave null.
    unsigned position = 0;
};

// Seeking to offset stands for an image embedded inside a larger file. A null return without an
// exception counts as the loader declining the data.
Outcome decode(Loader* loader, const std::string& path, unsigned offset = 0) {
    Outcome out;
    Managed<InputStream> stream(new QELImpl::LIBCInputStream(path.c_str()));
    stream->setPosition(offset);
    try {
        Asset* asset = loader->loadAsset(ASSET_BITMAP2D, (InputStream*)stream, nullptr);
        out.bitmap = static_cast<Bitmap2DAsset*>(asset);
    } catch (const Exception& e) {
        out.threw = true;
        out.message = e.getMessage().getCharString();
    }
    out.position = stream->getPosition();
    return out;
}

class Decoders : public ::testing::Test {
protected:
    // PremultiplyAlpha is static, so it is reset here; otherwise a test that set it would change
    // every later decode. The alive check catches any bitmap a test did not release.
    void TearDown() override {
        jpeg->release();
        png->release();
        etc->release();
        PNGBitmap2DLoader::PremultiplyAlpha = false;
        EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
    }
    // Writes the bytes into this test's temporary directory and returns the path to read.
    std::string file(const std::string& name, const std::string& bytes) { return dir.write(name, bytes); }

    TempDir dir;
    Loader* jpeg = JPEGBitmap2DLoader::create();
    Loader* png = PNGBitmap2DLoader::create();
    Loader* etc = ETCBitmap2DLoader::create();
};

// Copies exactly getDataSize bytes, so a size mismatch shows up as a difference in vector length.
std::vector<uint8_t> pixelsOf(Bitmap2DAsset* b) {
    const uint8_t* p = (const uint8_t*)b->getPixels();
    return std::vector<uint8_t>(p, p + b->getDataSize());
}

// Samples of 8-bit pixels widened to 16 bits, big-endian, high byte = the pixel.
std::vector<uint8_t> widen16(const std::vector<uint8_t>& p) {
    // The low byte is 255 - v so that it differs from the high byte. For example, 200 becomes 200,
    // 55, and a rounded 8-bit conversion would give 199; matching the 8-bit pattern therefore
    // proves that the decoder keeps the high byte.
    std::vector<uint8_t> out;
    for (uint8_t v : p) {
        out.push_back(v);
        out.push_back((uint8_t)(255 - v));
    }
    return out;
}

} // namespace

TEST_F(Decoders, PngColourImagesDecodeToTheirPixels) {
    struct Case {
        const char* name;
        int colorType;
        int bitDepth;
        bool interlaced;
        unsigned channels;
        GLenum format;
    };
    const Case cases[] = {
        {"rgb", PNG_COLOR_TYPE_RGB, 8, false, 3, GL_RGB},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, 4, GL_RGBA},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, false, 3, GL_RGB},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, 4, GL_RGBA},
        {"rgb-interlaced", PNG_COLOR_TYPE_RGB, 8, true, 3, GL_RGB},
        {"rgba16-interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 16, true, 4, GL_RGBA},
    };
    // Every case must decode to the same 8-bit pattern. The 16-bit cases feed its widened form,
    // and the interlaced cases go through all Adam7 passes.
    for (const Case& c : cases) {
        // Odd sizes leave some Adam7 passes partly empty.
        const unsigned w = 13, h = 11;
        std::vector<uint8_t> expected = patternPixels(w, h, c.channels);
        PngImage picture;
        picture.width = w;
        picture.height = h;
        picture.colorType = c.colorType;
        picture.bitDepth = c.bitDepth;
        picture.interlaced = c.interlaced;
        picture.rows = c.bitDepth == 16 ? widen16(expected) : expected;
        Outcome o = decode(png, file(std::string(c.name) + ".png", makePng(picture)));
        ASSERT_TRUE(o.bitmap) << c.name << ": " << o.message;
        EXPECT_EQ(o.bitmap->getWidth(), w) << c.name;
        EXPECT_EQ(o.bitmap->getHeight(), h) << c.name;
        EXPECT_EQ(o.bitmap->getPixelFormat(), c.format) << c.name;
        EXPECT_EQ(pixelsOf(o.bitmap), expected) << c.name;
        o.bitmap->release();
    }
}

TEST_F(Decoders, PngWithoutColourChannelsIsRefused) {
    struct Case {
        int colorType;
        unsigned channels;
        const char* message;
    };
    const Case cases[] = {
        {PNG_COLOR_TYPE_GRAY, 1, "Unsupported format: PNG_COLOR_TYPE_GRAY"},
        {PNG_COLOR_TYPE_GRAY_ALPHA, 2, "Unsupported format: PNG_COLOR_TYPE_GRAY_ALPHA"},
        {PNG_COLOR_TYPE_PALETTE, 1, "Unsupported format: PNG_COLOR_TYPE_PALETTE"},
    };
    // Grey, grey-with-alpha and palette images are refused by name, and the stream is left back at
    // offset 0. The palette case needs a PLTE chunk to form a valid file.
    for (const Case& c : cases) {
        PngImage picture;
        picture.width = 4;
        picture.height = 4;
        picture.colorType = c.colorType;
        picture.rows = std::vector<uint8_t>(16 * c.channels, 1);
        if (c.colorType == PNG_COLOR_TYPE_PALETTE)
            picture.palette = {255, 0, 0, 0, 255, 0};
        Outcome o = decode(png, file("x.png", makePng(picture)), 0);
        EXPECT_FALSE(o.bitmap);
        EXPECT_TRUE(o.threw);
        EXPECT_EQ(o.message, c.message);
        EXPECT_EQ(o.position, 0u);
    }
}

TEST_F(Decoders, PremultiplyAlphaDividesBy256) {
    PngImage picture;
    picture.width = 2;
    picture.height = 1;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.rows = {255, 128, 0, 128, 200, 100, 50, 255};
    std::string path = file("a.png", makePng(picture));
    PNGBitmap2DLoader::PremultiplyAlpha = true;
    Outcome o = decode(png, path);
    ASSERT_TRUE(o.bitmap) << o.message;
    EXPECT_EQ(pixelsOf(o.bitmap), (std::vector<uint8_t>{127, 64, 0, 128, 199, 99, 49, 255}));
    o.bitmap->release();
    // RGB images have nothing to premultiply by.
    picture.colorType = PNG_COLOR_TYPE_RGB;
    picture.rows = {255, 128, 7, 9, 8, 7};
    o = decode(png, file("b.png", makePng(picture)));
    ASSERT_TRUE(o.bitmap);
    EXPECT_EQ(pixelsOf(o.bitmap), picture.rows);
    o.bitmap->release();
}

TEST_F(Decoders, PngAfterTheJpegDecoderIsReadFromWhereItStarts) {
    PngImage picture;
    picture.width = 5;
    picture.height = 3;
    picture.colorType = PNG_COLOR_TYPE_RGB;
    picture.rows = patternPixels(5, 3, 3);
    std::string image = makePng(picture);
    // Embedded like an image inside a scene file: something before and after.
    std::string path = file("embedded.bin", "leading bytes" + image + "trailing bytes");
    // 13 is the length of the leading bytes. The JPEG loader must decline the PNG without throwing
    // and leave the stream at 13, so the PNG loader can start there. The PNG loader must then stop
    // right after the PNG's last byte, before the trailing bytes.
    const unsigned offset = 13;

    Outcome first = decode(jpeg, path, offset);
    EXPECT_FALSE(first.bitmap);
    EXPECT_FALSE(first.threw) << first.message;
    EXPECT_EQ(first.position, offset);

    Outcome second = decode(png, path, offset);
    ASSERT_TRUE(second.bitmap) << second.message;
    EXPECT_EQ(pixelsOf(second.bitmap), picture.rows);
    EXPECT_EQ(second.position, offset + image.size());
    second.bitmap->release();
}

TEST_F(Decoders, JpegColourAndGreyscaleBecomeRgb) {
    // The block index (y / 8) * 2 + x / 8 picks one flat colour or grey level per 8x8 quadrant.
    // Colour bytes must come back within 6. Grey values must come back within 2 and expanded to
    // three equal channels in GL_RGB.
    const unsigned w = 16, h = 16;
    std::vector<uint8_t> rgb(w * h * 3), grey(w * h);
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++) {
            // Flat 8x8 blocks survive JPEG almost unchanged.
            unsigned block = (y / 8) * 2 + x / 8;
            const uint8_t colours[4][3] = {{200, 30, 40}, {20, 180, 60}, {30, 40, 210}, {240, 240, 240}};
            memcpy(&rgb[(y * w + x) * 3], colours[block], 3);
            grey[y * w + x] = (uint8_t)(40 + 60 * block);
        }
    Outcome colour = decode(jpeg, file("c.jpg", makeJpeg(w, h, 3, rgb)));
    ASSERT_TRUE(colour.bitmap) << colour.message;
    EXPECT_EQ(colour.bitmap->getPixelFormat(), (GLenum)GL_RGB);
    EXPECT_EQ(colour.bitmap->getWidth(), w);
    EXPECT_EQ(colour.bitmap->getHeight(), h);
    std::vector<uint8_t> got = pixelsOf(colour.bitmap);
    ASSERT_EQ(got.size(), rgb.size());
    for (size_t i = 0; i < got.size(); i++)
        ASSERT_NEAR(got[i], rgb[i], 6) << "byte " << i;
    colour.bitmap->release();

    Outcome g = decode(jpeg, file("g.jpg", makeJpeg(w, h, 1, grey)));
    ASSERT_TRUE(g.bitmap) << g.message;
    EXPECT_EQ(g.bitmap->getPixelFormat(), (GLenum)GL_RGB);
    got = pixelsOf(g.bitmap);
    ASSERT_EQ(got.size(), grey.size() * 3);
    for (size_t i = 0; i < grey.size(); i++) {
        ASSERT_NEAR(got[i * 3], grey[i], 2) << "pixel " << i;
        ASSERT_EQ(got[i * 3 + 1], got[i * 3]);
        ASSERT_EQ(got[i * 3 + 2], got[i * 3]);
    }
    g.bitmap->release();
}

TEST_F(Decoders, CmykJpegIsRefused) {
    // A four-component JPEG is refused with a message naming CMYK, and the stream is rewound to
    // its start.
    std::vector<uint8_t> cmyk(8 * 8 * 4, 100);
    std::string path = file("k.jpg", makeJpeg(8, 8, 4, cmyk));
    Outcome o = decode(jpeg, path);
    EXPECT_FALSE(o.bitmap);
    EXPECT_EQ(o.message, "Unsupported JPEG color space: CMYK");
    EXPECT_EQ(o.position, 0u);
}

#ifdef QEL_HAVE_ETC1
TEST_F(Decoders, PkmKeepsItsBlocks) {
    // 6x6 rounds up to 2x2 blocks of 8 bytes, giving 32 bytes after the 16-byte PKM header. The
    // blocks are copied unchanged, and the stream ends at the end of the file.
    std::vector<uint8_t> rgb = patternPixels(6, 6, 3);
    std::string pkm = makePkm(6, 6, rgb);
    ASSERT_EQ(pkm.size(), 16u + 32u);
    Outcome o = decode(etc, file("x.pkm", pkm));
    ASSERT_TRUE(o.bitmap) << o.message;
    EXPECT_EQ(o.bitmap->getWidth(), 6u);
    EXPECT_EQ(o.bitmap->getHeight(), 6u);
    EXPECT_EQ(o.bitmap->getDataSize(), 32u);
    EXPECT_EQ(o.bitmap->getPixelFormat(), (GLenum)GL_ETC1_RGB8_OES);
    EXPECT_EQ(memcmp(o.bitmap->getPixels(), pkm.data() + 16, 32), 0);
    EXPECT_EQ(o.position, pkm.size());
    o.bitmap->release();
}
#endif

// A PNG header chunk with a correct checksum, for crafted sizes.
static std::string pngWithHeader(uint32_t width, uint32_t height, uint8_t colorType) {
    // The IHDR body holds width and height as big-endian 32-bit values, then bit depth 8, the
    // colour type, and zero compression, filter and interlace bytes. The CRC covers the chunk type
    // and body, and the length 13 is written before them.
    std::string ihdr = "IHDR";
    for (uint32_t v : {width, height})
        for (int s = 24; s >= 0; s -= 8)
            ihdr += (char)(v >> s);
    ihdr += std::string{8, (char)colorType, 0, 0, 0};
    uint32_t crc = (uint32_t)crc32(0, (const Bytef*)ihdr.data(), (uInt)ihdr.size());
    std::string out = "\x89PNG\r\n\x1a\n";
    out += std::string("\0\0\0\x0d", 4) + ihdr;
    for (int s = 24; s >= 0; s -= 8)
        out += (char)(crc >> s);
    // png_read_info stops at the first image data chunk.
    return out + std::string("\0\0\0\x10IDAT", 8) + std::string(20, '\0');
}

static std::string pkmHeader(const char* magic, const char* version, unsigned dataType, unsigned extW,
                             unsigned extH, unsigned w, unsigned h) {
    // Writes the 4-byte magic and 2-byte version, then data type, extended width and height, and
    // width and height as big-endian 16-bit values: 16 bytes in all.
    std::string out = std::string(magic, 4) + std::string(version, 2);
    for (unsigned v : {dataType, extW, extH, w, h}) {
        out += (char)(v >> 8);
        out += (char)v;
    }
    return out;
}

// Each header sits after three filler bytes at offset 3, and every refusal must leave the stream
// at 3 having created nothing but the stream. For example, 65536 x 65536 x 4 wraps to 0 in 32
// bits, and 20000 x 2 is small yet too wide. Extended sizes below or far above the real size are
// refused. An 8x8 PKM needs 2x2 blocks of 8 bytes, so 31 bytes is one short.
TEST_F(Decoders, CraftedHeadersAreRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        std::string bytes;
        Loader* loader;
        const char* message; // nullptr: the decoder returns null
    };
    std::string jpegBase = makeJpeg(8, 8, 3, std::vector<uint8_t>(8 * 8 * 3, 90));
    // Patch the frame header's height and width (after FFC0, length, precision).
    auto jpegSized = [&](unsigned w, unsigned h) {
        std::string j = jpegBase;
        // From the marker, height sits at offsets 5-6 and width at 7-8, after the 2-byte length
        // and the 1-byte precision; both are big-endian.
        size_t sof = j.find("\xff\xc0");
        j[sof + 5] = (char)(h >> 8);
        j[sof + 6] = (char)h;
        j[sof + 7] = (char)(w >> 8);
        j[sof + 8] = (char)w;
        return j;
    };
    const Case cases[] = {
        {"png huge", pngWithHeader(100000, 100000, 6), png,
         "Out of memory when creating bitmap from .png"},
        {"png wide", pngWithHeader(20000, 2, 2), png, "Out of memory when creating bitmap from .png"},
        {"png wrapping", pngWithHeader(65536, 65536, 6), png,
         "Out of memory when creating bitmap from .png"},
        {"png beyond libpng", pngWithHeader(0x7fffffff, 0x7fffffff, 6), png, nullptr},
        {"png zero", pngWithHeader(0, 5, 2), png, nullptr},
        {"png bad magic", "\x89PNX" + pngWithHeader(4, 4, 2).substr(4), png, nullptr},
        {"jpeg huge", jpegSized(65000, 65000), jpeg, "Out of memory when loading bitmap from JPEG data"},
        {"jpeg wide", jpegSized(16400, 8), jpeg, "Out of memory when loading bitmap from JPEG data"},
        {"jpeg zero", jpegSized(0, 8), jpeg, nullptr},
        {"jpeg bad magic", "\xff\xd9" + jpegBase.substr(2), jpeg, nullptr},
        {"pkm bad magic", pkmHeader("PKN ", "10", 0, 8, 8, 8, 8), etc, "Not a valid PKM file"},
        {"pkm version 20", pkmHeader("PKM ", "20", 0, 8, 8, 8, 8), etc, "Wrong ETC version"},
        {"pkm mipmapped", pkmHeader("PKM ", "10", 1, 8, 8, 8, 8), etc,
         "Mipmaped ETC textures not supported"},
        {"pkm huge", pkmHeader("PKM ", "10", 0, 65532, 65532, 65532, 65530), etc,
         "Out of memory while creating bitmap for ETC texture"},
        {"pkm extended too small", pkmHeader("PKM ", "10", 0, 4, 4, 64, 64), etc,
         "Not a valid PKM file"},
        {"pkm extended too large", pkmHeader("PKM ", "10", 0, 4096, 4096, 4, 4) + std::string(64, 'x'),
         etc, "Not a valid PKM file"},
        {"pkm without blocks", pkmHeader("PKM ", "10", 0, 8, 8, 8, 8) + std::string(31, 'x'), etc,
         "Unexpected end of PKM data"},
    };
    for (const Case& c : cases) {
        unsigned created = ObjectMonitor::getCreatedObjectCount();
        const unsigned offset = 3;
        Outcome o = decode(c.loader, file("crafted.bin", "abc" + c.bytes), offset);
        EXPECT_FALSE(o.bitmap) << c.name;
        if (c.message)
            EXPECT_EQ(o.message, c.message) << c.name;
        else
            EXPECT_FALSE(o.threw) << c.name << ": " << o.message;
        EXPECT_EQ(o.position, offset) << c.name;
        EXPECT_EQ(ObjectMonitor::getCreatedObjectCount(), created + 1) << c.name << ": only the stream was made";
        if (o.bitmap)
            o.bitmap->release();
    }
}

TEST_F(Decoders, JpegWhoseDataStopsAtAMarkerIsRefused) {
    const std::string whole = makeJpeg(64, 64, 3, patternPixels(64, 64, 3), 90);
    const size_t scan = whole.find("\xff\xda");
    ASSERT_NE(scan, std::string::npos);
    // The scan header's length field counts its own two bytes, so marker + 2 + length is the first
    // entropy-coded byte.
    const size_t dataStart = scan + 2 + ((unsigned char)whole[scan + 2] << 8 | (unsigned char)whole[scan + 3]);
    const std::string endOfImage = "\xff\xd9";
    // Entropy data cut short and closed with an end-of-image marker: libjpeg
    // only warns and fills the rest of the frame with grey, so a header that
    // claims 4096 x 10000 pixels over a few hundred bytes made a 120 MB texture.
    const std::string files[] = {whole.substr(0, dataStart + (whole.size() - dataStart) / 2) + endOfImage,
                                 whole.substr(0, dataStart + 3) + endOfImage};
    // Both cut files must be refused without an exception and with the stream rewound, while the
    // uncut file still decodes.
    for (const std::string& bytes : files) {
        Outcome o = decode(jpeg, file("cut.jpg", bytes));
        EXPECT_FALSE(o.bitmap) << o.bitmap->getWidth() << "x" << o.bitmap->getHeight() << " from " << bytes.size();
        EXPECT_FALSE(o.threw) << o.message;
        EXPECT_EQ(o.position, 0u);
        if (o.bitmap)
            o.bitmap->release();
    }
    Outcome o = decode(jpeg, file("whole.jpg", whole));
    ASSERT_TRUE(o.bitmap);
    o.bitmap->release();
}

TEST_F(Decoders, EveryTruncatedFileEndsCleanly) {
    PngImage picture;
    picture.width = 9;
    picture.height = 7;
    picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    picture.interlaced = true;
    picture.rows = patternPixels(9, 7, 4);
    const std::string files[] = {
        makePng(picture),
        makeJpeg(16, 16, 3, patternPixels(16, 16, 3), 90),
#ifdef QEL_HAVE_ETC1
        makePkm(8, 8, patternPixels(8, 8, 3)),
#endif
    };
    Loader* decoders[] = {jpeg, png, etc};
    for (const std::string& whole : files) {
        // Every prefix shorter than the whole file goes to all three decoders, including those for
        // other formats. None may return a bitmap, and any decoder that declines without throwing
        // must leave the stream at 0.
        for (size_t length = 0; length < whole.size(); length++) {
            std::string path = file("cut.bin", whole.substr(0, length));
            for (Loader* decoder : decoders) {
                Outcome o = decode(decoder, path);
                EXPECT_FALSE(o.bitmap) << "prefix of " << length;
                if (o.bitmap) {
                    o.bitmap->release();
                } else if (!o.threw) {
                    EXPECT_EQ(o.position, 0u);
                }
            }
        }
    }
}
