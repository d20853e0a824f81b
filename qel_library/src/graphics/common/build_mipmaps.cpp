#include "graphics/common/build_mipmaps.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

unsigned mipmapBytesPerPixel(GLenum pixelFormat) {
    switch (pixelFormat) {
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    default:
        return 0;
    }
}

// The rounded-down average of four bytes in every byte lane of a word,
// without carries between lanes: the top six bits of each byte are summed
// apart from the low two, floor((a+b+c+d)/4) being
// (a>>2)+(b>>2)+(c>>2)+(d>>2) + (((a&3)+(b&3)+(c&3)+(d&3))>>2), and no
// partial sum leaves its lane. W is a 32- or 64-bit word, or a vector of them.
template <class W> inline W averageOfFour(W a, W b, W c, W d, W highBits, W lowBits) {
    W high = ((a >> 2) & highBits) + ((b >> 2) & highBits) + ((c >> 2) & highBits) + ((d >> 2) & highBits);
    W low = (a & lowBits) + (b & lowBits) + (c & lowBits) + (d & lowBits);
    return high + ((low >> 2) & lowBits);
}

// One destination pixel from source pixels p, p + dx, p + dx + dy and
// p + dy (byte offsets): an RGBA pixel as one word, an RGB pixel byte by
// byte (three-byte words cost more to gather than the bytes themselves).
template <unsigned BPP>
inline void averagePixel(const uint8_t* p, size_t dx, size_t dy, uint8_t* dst) {
    if (BPP == 4) {
        uint32_t a, b, c, d;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + dx, 4);
        std::memcpy(&c, p + dx + dy, 4);
        std::memcpy(&d, p + dy, 4);
        uint32_t v = averageOfFour<uint32_t>(a, b, c, d, 0x3F3F3F3Fu, 0x03030303u);
        std::memcpy(dst, &v, 4);
        return;
    }
    for (unsigned c = 0; c < BPP; c++)
        dst[c] = (uint8_t)(((unsigned)p[c] + p[dx + c] + p[dx + dy + c] + p[dy + c]) >> 2);
}

#if defined(__GNUC__)
// Four destination RGBA pixels a step: eight source pixels of each row, the
// even ones and the odd ones gathered into lanes, averaged lane by lane.
// GCC's and Clang's vector types give SSE2 on x86-64 and NEON on ARM.
typedef uint32_t Pixels4 __attribute__((vector_size(16)));

// Lanes first, first + 2, first + 4 and first + 6 of a followed by b.
template <unsigned first> inline Pixels4 everyOther(Pixels4 a, Pixels4 b) {
#if defined(__clang__)
    return __builtin_shufflevector(a, b, first, first + 2, first + 4, first + 6);
#else
    return __builtin_shuffle(a, b, Pixels4{first, first + 2, first + 4, first + 6});
#endif
}
inline Pixels4 evens(Pixels4 a, Pixels4 b) { return everyOther<0>(a, b); }
inline Pixels4 odds(Pixels4 a, Pixels4 b) { return everyOther<1>(a, b); }

// Returns the destination pixels done: all but the last few of a row.
inline unsigned averageRowRGBA(const uint8_t* top, const uint8_t* bottom, uint8_t* dst, unsigned newWidth) {
    const Pixels4 highBits = {0x3F3F3F3Fu, 0x3F3F3F3Fu, 0x3F3F3F3Fu, 0x3F3F3F3Fu};
    const Pixels4 lowBits = {0x03030303u, 0x03030303u, 0x03030303u, 0x03030303u};
    auto step = [&](const uint8_t* t, const uint8_t* b, uint8_t* d) {
        Pixels4 t0, t1, b0, b1;
        std::memcpy(&t0, t, 16);
        std::memcpy(&t1, t + 16, 16);
        std::memcpy(&b0, b, 16);
        std::memcpy(&b1, b + 16, 16);
        Pixels4 average = averageOfFour(evens(t0, t1), odds(t0, t1), odds(b0, b1), evens(b0, b1), highBits, lowBits);
        std::memcpy(d, &average, 16);
    };
    unsigned x = 0;
    // Two steps a turn keep more loads in flight.
    for (; x + 8 <= newWidth; x += 8, top += 64, bottom += 64, dst += 32) {
        step(top, bottom, dst);
        step(top + 32, bottom + 32, dst + 16);
    }
    for (; x + 4 <= newWidth; x += 4, top += 32, bottom += 32, dst += 16)
        step(top, bottom, dst);
    return x;
}
#else
inline unsigned averageRowRGBA(const uint8_t*, const uint8_t*, uint8_t*, unsigned) { return 0; }
#endif

template <unsigned BPP>
static void averageLevel(const uint8_t* src, unsigned oldWidth, unsigned oldHeight, uint8_t* dst, unsigned newWidth,
                         unsigned newHeight) {
    const size_t dx = oldWidth > 1 ? BPP : 0;
    const size_t dy = oldHeight > 1 ? (size_t)oldWidth * BPP : 0;
    for (unsigned y = 0; y < newHeight; y++) {
        const uint8_t* row = src + (size_t)2 * y * oldWidth * BPP;
        unsigned x = 0;
        // The vector steps read pixels 2x and 2x + 1, so only where the
        // source is wider than one pixel.
        if (BPP == 4 && dx != 0)
            x = averageRowRGBA(row, row + dy, dst, newWidth);
        for (; x < newWidth; x++)
            averagePixel<BPP>(row + (size_t)2 * x * BPP, dx, dy, dst + (size_t)x * BPP);
        dst += (size_t)newWidth * BPP;
    }
}

void build_mipmap(unsigned& width, unsigned& height, GLenum pixelFormat, void*& data) {
    const unsigned bpp = mipmapBytesPerPixel(pixelFormat);
    if (bpp == 0)
        throw Exception("Can only build mipmaps for GL_RGB and GL_RGBA textures");
    if (width == 0 || height == 0)
        throw Exception("Can not build mipmaps for an empty image");
    unsigned newWidth = width >> 1 ? width >> 1 : 1;
    unsigned newHeight = height >> 1 ? height >> 1 : 1;
    // Both halves are below 2^31, so only the byte count can overflow.
    size_t pixels = (size_t)newWidth * newHeight;
    if (pixels > SIZE_MAX / bpp)
        throw Exception("Out of memory while allocating memory for mipmap");
    uint8_t* level = new (std::nothrow) uint8_t[pixels * bpp];
    if (!level)
        throw Exception("Out of memory while allocating memory for mipmap");
    const uint8_t* source = static_cast<const uint8_t*>(data);
    if (bpp == 3)
        averageLevel<3>(source, width, height, level, newWidth, newHeight);
    else
        averageLevel<4>(source, width, height, level, newWidth, newHeight);
    width = newWidth;
    height = newHeight;
    data = level;
}

void upload_mipmap_chain(unsigned mipLevel, unsigned width, unsigned height, GLenum pixelFormat, const void* data,
                         const std::function<void(unsigned, unsigned, unsigned, const void*)>& upload) {
    upload(mipLevel, width, height, data);
    std::unique_ptr<uint8_t[]> generated;
    void* current = const_cast<void*>(data); // read only: build_mipmap never writes its source
    while (width != 1 || height != 1) {
        mipLevel++;
        build_mipmap(width, height, pixelFormat, current);
        generated.reset(static_cast<uint8_t*>(current)); // frees the level before it
        upload(mipLevel, width, height, current);
    }
}

} // namespace QELImpl
