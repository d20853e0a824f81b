/*
 * A 2D bitmap in RGB, RGBA, luminance or ETC1 form that owns its pixel buffer. It can be sized
 * from its dimensions and format or from an explicit byte count. Sizes are computed in 64 bits and
 * checked against the class limits before the unsigned size is stored. Allocation failures become
 * Exception rather than std::bad_alloc. setData and flipY work on the stored byte count.
 */
#include "qel/assets/bitmap2d_asset.h"

#include <new>
#include <string.h>

#include "qel/exceptions/exception.h"

namespace QEL {

Bitmap2DAsset::Bitmap2DAsset(unsigned w, unsigned h, unsigned size, GLenum format, unsigned char* data)
    : width(w), height(h), dataSize(size), pixelFormat(format), pixels(data) {}

Bitmap2DAsset::~Bitmap2DAsset() { delete[] pixels; }

Bitmap2DAsset* Bitmap2DAsset::allocate(unsigned w, unsigned h, unsigned long long size, GLenum format) {
    // Checked before the narrowing cast to unsigned, so an oversized 64-bit size cannot wrap into
    // a small one.
    if (size > MAX_DATA_SIZE)
        throw Exception("Out of memory when allocating memory for bitmap");
    // A zero size still gets one byte, so pixels is never null.
    unsigned char* data = new (std::nothrow) unsigned char[size ? size : 1];
    if (!data)
        throw Exception("Out of memory when allocating memory for bitmap");
    Bitmap2DAsset* bitmap = new (std::nothrow) Bitmap2DAsset(w, h, (unsigned)size, format, data);
    // The pixel buffer is freed here because no bitmap exists yet to own it.
    if (!bitmap) {
        delete[] data;
        throw Exception("Out of memory when allocating memory for bitmap");
    }
    return bitmap;
}

Bitmap2DAsset* Bitmap2DAsset::create(unsigned w, unsigned h, GLenum format) {
    unsigned long long size = computeDataSize(w, h, format);
    if (!isWithinLimits(w, h, size))
        throw Exception("Out of memory when allocating memory for bitmap");
    return allocate(w, h, size, format);
}

// The explicit size is not checked against w, h and format. flipY later guards against too small a
// buffer.
Bitmap2DAsset* Bitmap2DAsset::create(unsigned w, unsigned h, unsigned size, GLenum format) {
    return allocate(w, h, size, format);
}

unsigned long long Bitmap2DAsset::computeDataSize(unsigned w, unsigned h, GLenum format) {
    if (format == GL_ETC1_RGB8_OES) {
        // ETC1 packs 4x4 pixel blocks of 8 bytes, rounding each side up. For example, 5x5 gives
        // 2x2 blocks and 32 bytes.
        unsigned long long blocksX = ((unsigned long long)w + 3) / 4;
        unsigned long long blocksY = ((unsigned long long)h + 3) / 4;
        return blocksX * blocksY * 8;
    }
    // Bits are summed in 64 bits and then turned into bytes. For example, 3x2 RGB gives 6 * 24 / 8
    // = 18. An unknown format throws inside getBitSizeOfPixelFormat.
    return ((unsigned long long)w * h * getBitSizeOfPixelFormat(format)) >> 3;
}

bool Bitmap2DAsset::isWithinLimits(unsigned w, unsigned h, unsigned long long size) {
    return w <= MAX_SIDE && h <= MAX_SIDE && size <= MAX_DATA_SIZE;
}

unsigned Bitmap2DAsset::getBitSizeOfPixelFormat(GLenum format) {
    switch (format) {
    case GL_RGB:
        return 24;
    case GL_RGBA:
        return 32;
    case GL_LUMINANCE:
        return 8;
    case GL_ETC1_RGB8_OES:
        return 4;
    default:
        throw Exception("Unknown pixel format");
    }
}

unsigned Bitmap2DAsset::getByteSizeOfPixelFormat(GLenum format) {
    switch (format) {
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    case GL_LUMINANCE:
        return 1;
    case GL_ETC1_RGB8_OES:
        throw Exception("Bitmap2DAsset::getByteSizeOfPixelFormat: Pixel format does not align on byte boundaries");
    default:
        throw Exception("Unknown pixel format");
    }
}

String Bitmap2DAsset::getClassName() const { return "Bitmap2DAsset"; }

int Bitmap2DAsset::getType() const { return ASSET_BITMAP2D; }

unsigned Bitmap2DAsset::getWidth() const { return width; }

unsigned Bitmap2DAsset::getHeight() const { return height; }

unsigned Bitmap2DAsset::getDataSize() const { return dataSize; }

GLenum Bitmap2DAsset::getPixelFormat() const { return pixelFormat; }

void* Bitmap2DAsset::getPixels() const { return pixels; }

void Bitmap2DAsset::setData(const void* newPixels) {
    if (!newPixels)
        throw Exception("setData(): newPixels was NULL");
    // Copies dataSize bytes, so newPixels must point to at least that many.
    memcpy(pixels, newPixels, dataSize);
}

void Bitmap2DAsset::flipY() {
    if (pixelFormat == GL_ETC1_RGB8_OES)
        throw Exception("Bitmap2DAsset::flipY() not supported for ETC bitmaps");
    unsigned long long rowSize = (unsigned long long)width * getByteSizeOfPixelFormat(pixelFormat);
    // A bitmap made with an explicit data size may hold fewer bytes than its rows.
    if (rowSize * height > dataSize)
        throw Exception("Bitmap2DAsset::flipY(): data is smaller than width x height pixels");
    // Swaps row i with row height-1-i. With an odd height the middle row stays put.
    for (unsigned i = 0; i < height / 2; i++) {
        unsigned char* top = pixels + i * rowSize;
        unsigned char* bottom = pixels + (unsigned long long)(height - 1 - i) * rowSize;
        for (unsigned long long b = 0; b < rowSize; b++) {
            unsigned char t = top[b];
            top[b] = bottom[b];
            bottom[b] = t;
        }
    }
}

} // namespace QEL
