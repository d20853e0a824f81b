#ifndef QEL_ASSETS_BITMAP2D_ASSET_H
#define QEL_ASSETS_BITMAP2D_ASSET_H

#include "qel/assets/asset.h"
#include "qel/graphics/gl.h"

namespace QEL {

// A block of pixels in main memory (type 1). GL_RGB, GL_RGBA and
// GL_LUMINANCE rows are tightly packed, top row first, channels in GL order;
// GL_ETC1_RGB8_OES holds 8-byte blocks of 4x4 pixels. The bitmap owns its
// buffer; size and format never change after create().
class Bitmap2DAsset : public Asset {
public:
    // The largest side and pixel buffer a bitmap may have. Image sizes come
    // from untrusted file headers, so loaders check them with
    // isWithinLimits() before they allocate anything.
    static const unsigned MAX_SIDE = 16384;
    static const unsigned long long MAX_DATA_SIZE = 256ull * 1024 * 1024;

    // Data size from the format: ETC1 rounds both sides up to 4 and takes 8
    // bytes per block; the others width x height x bits / 8. Throws "Unknown
    // pixel format" before allocating, and "Out of memory when allocating
    // memory for bitmap" when the buffer is beyond the limits or cannot be had.
    static Bitmap2DAsset* create(unsigned width, unsigned height, GLenum pixelFormat);
    // Exactly dataSize bytes; the format is stored unchecked.
    static Bitmap2DAsset* create(unsigned width, unsigned height, unsigned dataSize, GLenum pixelFormat);

    // The data size create(width, height, pixelFormat) would use, in 64 bits
    // so that no header can make it wrap. Throws "Unknown pixel format".
    static unsigned long long computeDataSize(unsigned width, unsigned height, GLenum pixelFormat);
    // Whether both sides are at most MAX_SIDE and dataSize at most MAX_DATA_SIZE.
    static bool isWithinLimits(unsigned width, unsigned height, unsigned long long dataSize);

    // Bits per pixel: 24, 32, 8, and 4 for ETC1; "Unknown pixel format" otherwise.
    static unsigned getBitSizeOfPixelFormat(GLenum pixelFormat);
    // Bytes per pixel; ETC1 and unknown formats throw.
    static unsigned getByteSizeOfPixelFormat(GLenum pixelFormat);

    String getClassName() const override;
    int getType() const override;
    unsigned getWidth() const;
    unsigned getHeight() const;
    unsigned getDataSize() const;
    GLenum getPixelFormat() const;
    // The buffer itself, writable, getDataSize() bytes.
    void* getPixels() const;
    // Copies getDataSize() bytes from newPixels.
    void setData(const void* newPixels);
    // Turns the rows upside down; not for ETC1.
    void flipY();

private:
    Bitmap2DAsset(unsigned width, unsigned height, unsigned dataSize, GLenum pixelFormat, unsigned char* pixels);
    ~Bitmap2DAsset() override;
    static Bitmap2DAsset* allocate(unsigned width, unsigned height, unsigned long long dataSize, GLenum pixelFormat);

    unsigned width;
    unsigned height;
    unsigned dataSize;
    GLenum pixelFormat;
    unsigned char* pixels;
};

} // namespace QEL

#endif
