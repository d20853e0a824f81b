#include "graphics/common/build_mipmaps.h"

#include <cstddef>
#include <cstdint>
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

template <unsigned BPP>
static void averageLevel(const uint8_t* src, unsigned oldWidth, unsigned oldHeight, uint8_t* dst, unsigned newWidth,
                         unsigned newHeight) {
    const size_t dx = oldWidth > 1 ? BPP : 0;
    const size_t dy = oldHeight > 1 ? (size_t)oldWidth * BPP : 0;
    for (unsigned y = 0; y < newHeight; y++) {
        const uint8_t* row = src + (size_t)2 * y * oldWidth * BPP;
        for (unsigned x = 0; x < newWidth; x++) {
            const uint8_t* p = row + (size_t)2 * x * BPP;
            for (unsigned c = 0; c < BPP; c++)
                dst[c] = (uint8_t)(((unsigned)p[c] + p[dx + c] + p[dx + dy + c] + p[dy + c]) >> 2);
            dst += BPP;
        }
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
