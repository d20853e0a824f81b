#include "system/linux_compatible/framebuffer_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qel/exceptions/exception.h"

using namespace QEL;

namespace QELImpl {

static uint32_t fieldMask(const PixelField& field) {
    return field.length == 0 ? 0u : ((field.length >= 32 ? 0xffffffffu : ((1u << field.length) - 1u)) << field.offset);
}

void checkFramebufferLayout(const FramebufferLayout& layout) {
    if (layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32)
    {
        char message[64];
        snprintf(message, sizeof message, "Unsupported framebuffer depth of %u bits per pixel", layout.bitsPerPixel);
        throw Exception(message);
    }
    const PixelField* fields[] = {&layout.red, &layout.green, &layout.blue, &layout.transp};
    uint32_t used = 0;
    for (const PixelField* field : fields) {
        if (field->length > 8 || field->offset >= layout.bitsPerPixel ||
            field->offset + field->length > layout.bitsPerPixel)
            throw Exception("Unsupported framebuffer pixel layout");
        uint32_t mask = fieldMask(*field);
        if (used & mask)
            throw Exception("Unsupported framebuffer pixel layout");
        used |= mask;
    }
    if ((uint64_t)layout.lineLength * 8 < (uint64_t)(layout.xOffset + (uint64_t)layout.visibleWidth) * layout.bitsPerPixel)
        throw Exception("Framebuffer rows are shorter than its visible width");
}

namespace {

// One channel's path from an 8-bit value to its field, without branches:
// an absent field keeps no bits.
struct Channel {
    uint32_t keep;
    unsigned dropBits;
    unsigned offset;
    Channel(const PixelField& field)
        : keep(field.length ? 0xFFu : 0u), dropBits(field.length ? 8 - field.length : 0), offset(field.offset) {}
    uint32_t operator()(unsigned char value) const { return ((value & keep) >> dropBits) << offset; }
};

// Converts one row; Bytes is the pixel size, so each depth gets a loop of
// its own.
template <unsigned Bytes>
void convertRow(const unsigned char* in, unsigned char* out, unsigned columns, const Channel& red,
                const Channel& green, const Channel& blue, uint32_t opaque) {
    for (unsigned x = 0; x < columns; x++, in += 4, out += Bytes) {
        uint32_t pixel = red(in[0]) | green(in[1]) | blue(in[2]) | opaque;
        // Framebuffer memory holds pixels in the machine's byte order.
        if (Bytes == 2) {
            uint16_t value = (uint16_t)pixel;
            memcpy(out, &value, 2);
        } else if (Bytes == 4) {
            memcpy(out, &pixel, 4);
        } else {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            out[0] = (unsigned char)(pixel >> 16);
            out[1] = (unsigned char)(pixel >> 8);
            out[2] = (unsigned char)pixel;
#else
            out[0] = (unsigned char)pixel;
            out[1] = (unsigned char)(pixel >> 8);
            out[2] = (unsigned char)(pixel >> 16);
#endif
        }
    }
}

} // namespace

void copyFrameToFramebuffer(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight,
                            const FramebufferLayout& layout, unsigned char* fb, size_t fbSize) {
    const size_t bytesPerPixel = layout.bitsPerPixel / 8;
    const unsigned columns = std::min(frameWidth, layout.visibleWidth);
    const unsigned rows = std::min(frameHeight, layout.visibleHeight);
    const Channel red(layout.red), green(layout.green), blue(layout.blue);
    const uint32_t opaque = fieldMask(layout.transp);
    const size_t firstByte = (size_t)layout.yOffset * layout.lineLength + (size_t)layout.xOffset * bytesPerPixel;
    const size_t rowBytes = (size_t)columns * bytesPerPixel;
    for (unsigned y = 0; y < rows; y++) {
        size_t start = firstByte + (size_t)y * layout.lineLength;
        if (start > fbSize || fbSize - start < rowBytes)
            break;
        unsigned char* out = fb + start;
        const unsigned char* in = frame + (size_t)(frameHeight - 1 - y) * frameWidth * 4;
        if (bytesPerPixel == 2)
            convertRow<2>(in, out, columns, red, green, blue, opaque);
        else if (bytesPerPixel == 3)
            convertRow<3>(in, out, columns, red, green, blue, opaque);
        else
            convertRow<4>(in, out, columns, red, green, blue, opaque);
    }
}

} // namespace QELImpl
