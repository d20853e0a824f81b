#include "system/linux_compatible/framebuffer_copy.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "qel/exceptions/exception.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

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

// A frame pixel is read as a little-endian 32-bit word p. Each channel's
// field is p masked where the channel's bits already sit at the field, or
// p shifted by a fixed amount and masked: (p >> n) & mask, (p << n) & mask.
// Channels that shift alike share one term, so a pixel is p & keep, at most
// three shifted terms and the opaque bits; a layout without shifted terms
// is a masked row copy.
struct Term {
    unsigned shift;
    uint32_t mask;
};

struct PixelPlan {
    uint32_t keep;
    Term right[3]; // (p >> shift) & mask
    Term left[3];  // (p << shift) & mask
    unsigned rightCount, leftCount;
    uint32_t opaque;
    // Where every present channel is a whole byte of the framebuffer pixel,
    // four frame pixels become four framebuffer pixels by one byte shuffle:
    // output byte i is input byte shuffle[i], or 0 where that is 0x80, then
    // the opaque bytes are added.
    bool byteAligned;
    unsigned char shuffle[16];
    unsigned char shuffleOpaque[16];
    bool inPlace() const { return rightCount == 0 && leftCount == 0; }
};

void addTerm(Term* terms, unsigned& count, unsigned shift, uint32_t mask) {
    for (unsigned i = 0; i < count; i++)
        if (terms[i].shift == shift) {
            terms[i].mask |= mask;
            return;
        }
    terms[count++] = Term{shift, mask};
}

PixelPlan planOf(const FramebufferLayout& layout, FrameChannelOrder order) {
    const PixelField* fields[3] = {&layout.red, &layout.green, &layout.blue};
    const unsigned bytes[3] = {order == FRAME_RGBA ? 0u : 2u, 1u, order == FRAME_RGBA ? 2u : 0u};
    PixelPlan plan{};
    plan.opaque = fieldMask(layout.transp);
    for (unsigned c = 0; c < 3; c++) {
        const PixelField& field = *fields[c];
        if (field.length == 0)
            continue;
        // The channel's top field.length bits start at bit `from` of p.
        const unsigned from = 8 * bytes[c] + 8 - field.length;
        const uint32_t mask = fieldMask(field);
        if (from == field.offset)
            plan.keep |= mask;
        else if (from > field.offset)
            addTerm(plan.right, plan.rightCount, from - field.offset, mask);
        else
            addTerm(plan.left, plan.leftCount, field.offset - from, mask);
    }
    // The byte shuffle, for 24- and 32-bit pixels stored little-endian.
    const unsigned size = layout.bitsPerPixel / 8;
    plan.byteAligned = size >= 3 && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    for (unsigned i = 0; i < 16; i++) {
        plan.shuffle[i] = 0x80;
        plan.shuffleOpaque[i] = 0;
    }
    for (unsigned c = 0; c < 3; c++) {
        const PixelField& field = *fields[c];
        if (field.length != 0 && (field.length != 8 || field.offset % 8 != 0))
            plan.byteAligned = false;
    }
    if (plan.byteAligned) {
        for (unsigned k = 0; k < 4; k++) {
            for (unsigned c = 0; c < 3; c++)
                if (fields[c]->length == 8)
                    plan.shuffle[k * size + fields[c]->offset / 8] = (unsigned char)(4 * k + bytes[c]);
            for (unsigned j = 0; j < size; j++)
                plan.shuffleOpaque[k * size + j] = (unsigned char)(plan.opaque >> (8 * j));
        }
    }
    return plan;
}

inline uint32_t wordAt(const unsigned char* in) {
    return (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

inline uint32_t convertPixel(uint32_t p, const PixelPlan& plan) {
    uint32_t out = (p & plan.keep) | plan.opaque;
    for (unsigned i = 0; i < plan.rightCount; i++)
        out |= (p >> plan.right[i].shift) & plan.right[i].mask;
    for (unsigned i = 0; i < plan.leftCount; i++)
        out |= (p << plan.left[i].shift) & plan.left[i].mask;
    return out;
}

// Framebuffer memory holds pixels in the machine's byte order.
template <unsigned Bytes> inline void storePixel(unsigned char* out, uint32_t pixel) {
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

template <unsigned Bytes>
void convertRowScalar(const unsigned char* in, unsigned char* out, unsigned columns, const PixelPlan& plan) {
    for (unsigned x = 0; x < columns; x++, in += 4, out += Bytes)
        storePixel<Bytes>(out, convertPixel(wordAt(in), plan));
}

typedef void (*RowConverter)(const unsigned char*, unsigned char*, unsigned, const PixelPlan&);

#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// GCC's and Clang's vector types: SSE2 on x86-64, NEON on ARM, from the
// same source. A step is four pixels, loaded as the scalar path reads them;
// a row goes sixteen pixels at a time, which keeps the loop's own cost
// below the memory traffic.
typedef uint32_t Words __attribute__((vector_size(16)));
typedef uint64_t Pairs __attribute__((vector_size(16)));
typedef uint16_t Halves __attribute__((vector_size(16)));

inline Words splat(uint32_t v) { return Words{v, v, v, v}; }

// Keep says whether the plan masks channels in place, Right and Left how
// many shifted terms it has.
template <bool Keep, unsigned Right, unsigned Left> struct VectorPixels {
    explicit VectorPixels(const PixelPlan& plan) : opaque(splat(plan.opaque)), keep(splat(plan.keep)) {
        for (unsigned i = 0; i < 3; i++) {
            rightShift[i] = plan.right[i].shift;
            rightMask[i] = splat(plan.right[i].mask);
            leftShift[i] = plan.left[i].shift;
            leftMask[i] = splat(plan.left[i].mask);
        }
    }
    Words operator()(const unsigned char* in) const {
        Words p;
        memcpy(&p, in, sizeof p);
        Words out = opaque;
        if (Keep)
            out |= p & keep;
        for (unsigned i = 0; i < Right; i++)
            out |= (p >> rightShift[i]) & rightMask[i];
        for (unsigned i = 0; i < Left; i++)
            out |= (p << leftShift[i]) & leftMask[i];
        return out;
    }
    Words opaque, keep;
    unsigned rightShift[3], leftShift[3];
    Words rightMask[3], leftMask[3];
};

template <class Pixels> inline void put32(unsigned char* out, const Pixels& convert, const unsigned char* in) {
    Words pixels = convert(in);
    memcpy(out, &pixels, 16);
}

template <class Pixels> inline void put16(unsigned char* out, const Pixels& convert, const unsigned char* in) {
    Halves low = (Halves)convert(in), high = (Halves)convert(in + 16);
#if defined(__clang__)
    Halves pixels = __builtin_shufflevector(low, high, 0, 2, 4, 6, 8, 10, 12, 14);
#else
    Halves pixels = __builtin_shuffle(low, high, Halves{0, 2, 4, 6, 8, 10, 12, 14});
#endif
    memcpy(out, &pixels, 16);
}

// Each 64-bit half packs its two pixels into its low six bytes; the two
// bytes after them are written over by the next store.
template <class Pixels> inline void put24(unsigned char* out, const Pixels& convert, const unsigned char* in) {
    Pairs pairs = (Pairs)convert(in);
    pairs = (pairs & 0xFFFFFFu) | ((pairs >> 8) & 0xFFFFFF000000u);
    uint64_t first = pairs[0], second = pairs[1];
    memcpy(out, &first, 8);
    memcpy(out + 6, &second, 8);
}

template <unsigned Bytes, bool Keep, unsigned Right, unsigned Left>
void convertRow(const unsigned char* in, unsigned char* out, unsigned columns, const PixelPlan& plan) {
    const VectorPixels<Keep, Right, Left> convert(plan);
    unsigned x = 0;
    if (Bytes == 4) {
        for (; x + 16 <= columns; x += 16, in += 64, out += 64) {
            put32(out, convert, in);
            put32(out + 16, convert, in + 16);
            put32(out + 32, convert, in + 32);
            put32(out + 48, convert, in + 48);
        }
        for (; x + 4 <= columns; x += 4, in += 16, out += 16)
            put32(out, convert, in);
    } else if (Bytes == 2) {
        for (; x + 16 <= columns; x += 16, in += 64, out += 32) {
            put16(out, convert, in);
            put16(out + 16, convert, in + 32);
        }
        for (; x + 8 <= columns; x += 8, in += 32, out += 16)
            put16(out, convert, in);
    } else {
        // The last store of a step writes two bytes past it: a pixel is
        // left for the scalar tail to write over them.
        for (; x + 17 <= columns; x += 16, in += 64, out += 48) {
            put24(out, convert, in);
            put24(out + 12, convert, in + 16);
            put24(out + 24, convert, in + 32);
            put24(out + 36, convert, in + 48);
        }
        for (; x + 5 <= columns; x += 4, in += 16, out += 12)
            put24(out, convert, in);
    }
    convertRowScalar<Bytes>(in, out, columns - x, plan);
}

#if defined(__x86_64__) || defined(__i386__)
// SSSE3's byte shuffle, chosen at run time: x86-64 promises only SSE2.
#define QEL_BYTE_SHUFFLE __attribute__((target("ssse3")))
typedef __m128i ShuffleBytes;
QEL_BYTE_SHUFFLE inline ShuffleBytes loadBytes(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
QEL_BYTE_SHUFFLE inline void storeBytes(unsigned char* p, ShuffleBytes v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
QEL_BYTE_SHUFFLE inline ShuffleBytes shuffleBytes(ShuffleBytes v, ShuffleBytes order, ShuffleBytes opaque) {
    return _mm_or_si128(_mm_shuffle_epi8(v, order), opaque);
}
bool byteShuffleAvailable() { return __builtin_cpu_supports("ssse3"); }
#elif defined(__aarch64__)
#define QEL_BYTE_SHUFFLE
typedef uint8x16_t ShuffleBytes;
inline ShuffleBytes loadBytes(const unsigned char* p) { return vld1q_u8(p); }
inline void storeBytes(unsigned char* p, ShuffleBytes v) { vst1q_u8(p, v); }
// TBL gives 0 for an index past the table, as 0x80 is.
inline ShuffleBytes shuffleBytes(ShuffleBytes v, ShuffleBytes order, ShuffleBytes opaque) {
    return vorrq_u8(vqtbl1q_u8(v, order), opaque);
}
bool byteShuffleAvailable() { return true; }
#endif

#ifdef QEL_BYTE_SHUFFLE
template <unsigned Bytes>
QEL_BYTE_SHUFFLE void shuffleRow(const unsigned char* in, unsigned char* out, unsigned columns, const PixelPlan& plan) {
    const ShuffleBytes order = loadBytes(plan.shuffle), opaque = loadBytes(plan.shuffleOpaque);
    unsigned x = 0;
    if (Bytes == 4) {
        for (; x + 16 <= columns; x += 16, in += 64, out += 64) {
            storeBytes(out, shuffleBytes(loadBytes(in), order, opaque));
            storeBytes(out + 16, shuffleBytes(loadBytes(in + 16), order, opaque));
            storeBytes(out + 32, shuffleBytes(loadBytes(in + 32), order, opaque));
            storeBytes(out + 48, shuffleBytes(loadBytes(in + 48), order, opaque));
        }
        for (; x + 4 <= columns; x += 4, in += 16, out += 16)
            storeBytes(out, shuffleBytes(loadBytes(in), order, opaque));
    } else {
        // Four pixels are 12 bytes of a 16-byte store; the four after them
        // are written over by the next store, so two pixels are always left.
        for (; x + 18 <= columns; x += 16, in += 64, out += 48) {
            storeBytes(out, shuffleBytes(loadBytes(in), order, opaque));
            storeBytes(out + 12, shuffleBytes(loadBytes(in + 16), order, opaque));
            storeBytes(out + 24, shuffleBytes(loadBytes(in + 32), order, opaque));
            storeBytes(out + 36, shuffleBytes(loadBytes(in + 48), order, opaque));
        }
        for (; x + 6 <= columns; x += 4, in += 16, out += 12)
            storeBytes(out, shuffleBytes(loadBytes(in), order, opaque));
    }
    convertRowScalar<Bytes>(in, out, columns - x, plan);
}
#endif

template <unsigned Bytes, bool Keep> RowConverter vectorRowOf(const PixelPlan& plan) {
    switch (plan.rightCount * 4 + plan.leftCount) {
    case 0: return convertRow<Bytes, Keep, 0, 0>;
    case 1: return convertRow<Bytes, Keep, 0, 1>;
    case 2: return convertRow<Bytes, Keep, 0, 2>;
    case 3: return convertRow<Bytes, Keep, 0, 3>;
    case 4: return convertRow<Bytes, Keep, 1, 0>;
    case 5: return convertRow<Bytes, Keep, 1, 1>;
    case 6: return convertRow<Bytes, Keep, 1, 2>;
    case 8: return convertRow<Bytes, Keep, 2, 0>;
    case 9: return convertRow<Bytes, Keep, 2, 1>;
    default: return convertRow<Bytes, Keep, 3, 0>;
    }
}

template <unsigned Bytes> RowConverter vectorRowOf(const PixelPlan& plan) {
#ifdef QEL_BYTE_SHUFFLE
    // A masked copy of 32-bit pixels is as fast without the shuffle; 24-bit
    // ones gain from it in any case, since it also packs them.
    if (Bytes >= 3 && plan.byteAligned && (Bytes == 3 || !plan.inPlace()) && byteShuffleAvailable())
        return shuffleRow<Bytes == 4 ? 4 : 3>;
#endif
    return plan.keep ? vectorRowOf<Bytes, true>(plan) : vectorRowOf<Bytes, false>(plan);
}

RowConverter rowConverterOf(unsigned bytesPerPixel, const PixelPlan& plan) {
    if (bytesPerPixel == 2)
        return vectorRowOf<2>(plan);
    if (bytesPerPixel == 3)
        return vectorRowOf<3>(plan);
    return vectorRowOf<4>(plan);
}
#else
RowConverter rowConverterOf(unsigned bytesPerPixel, const PixelPlan&) {
    if (bytesPerPixel == 2)
        return convertRowScalar<2>;
    if (bytesPerPixel == 3)
        return convertRowScalar<3>;
    return convertRowScalar<4>;
}
#endif

RowConverter scalarRowOf(unsigned bytesPerPixel) {
    if (bytesPerPixel == 2)
        return convertRowScalar<2>;
    if (bytesPerPixel == 3)
        return convertRowScalar<3>;
    return convertRowScalar<4>;
}

bool isRGB565(const FramebufferLayout& layout) {
    return layout.bitsPerPixel == 16 && layout.red.offset == 11 && layout.red.length == 5 && layout.green.offset == 5 &&
           layout.green.length == 6 && layout.blue.offset == 0 && layout.blue.length == 5 && layout.transp.length == 0;
}

void copyRow565(const unsigned char* in, unsigned char* out, unsigned columns, const PixelPlan&) {
    memcpy(out, in, (size_t)columns * 2);
}

// An RGB565 frame into another layout: each pixel widened to the word an
// RGBA read-back gives, then converted as such.
template <unsigned Bytes>
void convertRow565(const unsigned char* in, unsigned char* out, unsigned columns, const PixelPlan& plan) {
    for (unsigned x = 0; x < columns; x++, in += 2, out += Bytes) {
        uint16_t v;
        memcpy(&v, in, 2);
        const uint32_t r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        const uint32_t word = (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16 | 0xFFu << 24;
        storePixel<Bytes>(out, convertPixel(word, plan));
    }
}

void copyRows(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight, unsigned frameBytesPerPixel,
              const FramebufferLayout& layout, unsigned char* fb, size_t fbSize, const PixelPlan& plan,
              RowConverter convert) {
    const size_t bytesPerPixel = layout.bitsPerPixel / 8;
    const unsigned columns = std::min(frameWidth, layout.visibleWidth);
    const unsigned rows = std::min(frameHeight, layout.visibleHeight);
    const size_t firstByte = (size_t)layout.yOffset * layout.lineLength + (size_t)layout.xOffset * bytesPerPixel;
    const size_t rowBytes = (size_t)columns * bytesPerPixel;
    for (unsigned y = 0; y < rows; y++) {
        size_t start = firstByte + (size_t)y * layout.lineLength;
        if (start > fbSize || fbSize - start < rowBytes)
            break;
        convert(frame + (size_t)(frameHeight - 1 - y) * frameWidth * frameBytesPerPixel, fb + start, columns, plan);
    }
}

// The rows of a frame turned rotation degrees clockwise on the screen: each
// screen row is gathered from a column of the frame (90, 270) or a row read
// backwards (180) into one row in the frame's own order, then converted as
// an unturned row is.
void copyTurnedRows(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight, unsigned frameBytesPerPixel,
                    int rotation, const FramebufferLayout& layout, unsigned char* fb, size_t fbSize,
                    const PixelPlan& plan, RowConverter convert) {
    const bool sideways = rotation == 90 || rotation == 270;
    const unsigned screenWidth = sideways ? frameHeight : frameWidth;
    const unsigned screenHeight = sideways ? frameWidth : frameHeight;
    const size_t bytesPerPixel = layout.bitsPerPixel / 8;
    const unsigned columns = std::min(screenWidth, layout.visibleWidth);
    const unsigned rows = std::min(screenHeight, layout.visibleHeight);
    const size_t firstByte = (size_t)layout.yOffset * layout.lineLength + (size_t)layout.xOffset * bytesPerPixel;
    const size_t rowBytes = (size_t)columns * bytesPerPixel;
    if (columns == 0 || rows == 0)
        return;
    const size_t pixel = frameBytesPerPixel, frameRow = (size_t)frameWidth * pixel;
    std::vector<unsigned char> gathered((size_t)columns * pixel);
    for (unsigned y = 0; y < rows; y++) {
        size_t start = firstByte + (size_t)y * layout.lineLength;
        if (start > fbSize || fbSize - start < rowBytes)
            break;
        // The frame's first row is the picture's bottom one. Screen row y
        // shows, from its left: at 90 the picture's column y from the
        // bottom up, at 180 the picture's row y from the bottom, right to
        // left, at 270 the picture's column y from the right, top down.
        const unsigned char* from;
        ptrdiff_t step;
        if (rotation == 90) {
            from = frame + y * pixel;
            step = (ptrdiff_t)frameRow;
        } else if (rotation == 180) {
            from = frame + y * frameRow + (frameWidth - 1) * pixel;
            step = -(ptrdiff_t)pixel;
        } else {
            from = frame + (frameHeight - 1) * frameRow + (frameWidth - 1 - y) * pixel;
            step = -(ptrdiff_t)frameRow;
        }
        for (unsigned x = 0; x < columns; x++)
            memcpy(&gathered[x * pixel], from + (ptrdiff_t)x * step, pixel);
        convert(gathered.data(), fb + start, columns, plan);
    }
}

// How a frame's rows in the given order become the layout's: the plan, the
// row conversion and the frame's bytes a pixel.
struct FrameRows {
    PixelPlan plan;
    RowConverter convert;
    unsigned frameBytesPerPixel;
};

FrameRows frameRowsOf(FrameChannelOrder order, const FramebufferLayout& layout) {
    const unsigned bytesPerPixel = layout.bitsPerPixel / 8;
    if (order == FRAME_RGB565) {
        RowConverter convert = isRGB565(layout)     ? copyRow565
                               : bytesPerPixel == 2 ? convertRow565<2>
                               : bytesPerPixel == 3 ? convertRow565<3>
                                                    : convertRow565<4>;
        return FrameRows{planOf(layout, FRAME_RGBA), convert, 2};
    }
    const PixelPlan plan = planOf(layout, order);
    return FrameRows{plan, rowConverterOf(bytesPerPixel, plan), 4};
}

} // namespace

void copyFrameToFramebuffer(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight,
                            FrameChannelOrder order, const FramebufferLayout& layout, unsigned char* fb,
                            size_t fbSize) {
    const FrameRows rows = frameRowsOf(order, layout);
    copyRows(frame, frameWidth, frameHeight, rows.frameBytesPerPixel, layout, fb, fbSize, rows.plan, rows.convert);
}

void copyTurnedFrameToFramebuffer(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight,
                                  FrameChannelOrder order, int rotation, const FramebufferLayout& layout,
                                  unsigned char* fb, size_t fbSize) {
    if (rotation != 90 && rotation != 180 && rotation != 270) {
        copyFrameToFramebuffer(frame, frameWidth, frameHeight, order, layout, fb, fbSize);
        return;
    }
    const FrameRows rows = frameRowsOf(order, layout);
    copyTurnedRows(frame, frameWidth, frameHeight, rows.frameBytesPerPixel, rotation, layout, fb, fbSize, rows.plan,
                   rows.convert);
}

void copyFrameToFramebuffer(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight,
                            const FramebufferLayout& layout, unsigned char* fb, size_t fbSize) {
    copyFrameToFramebuffer(frame, frameWidth, frameHeight, FRAME_RGBA, layout, fb, fbSize);
}

namespace FramebufferCopyDetail {

void copyFrameScalar(const unsigned char* frame, unsigned frameWidth, unsigned frameHeight, FrameChannelOrder order,
                     const FramebufferLayout& layout, unsigned char* fb, size_t fbSize) {
    if (order == FRAME_RGB565) {
        copyFrameToFramebuffer(frame, frameWidth, frameHeight, order, layout, fb, fbSize);
        return;
    }
    copyRows(frame, frameWidth, frameHeight, 4, layout, fb, fbSize, planOf(layout, order),
             scalarRowOf(layout.bitsPerPixel / 8));
}

} // namespace FramebufferCopyDetail

bool isRowCopy(const FramebufferLayout& layout, FrameChannelOrder order) {
    return order == FRAME_RGB565 ? isRGB565(layout) : planOf(layout, order).inPlace();
}

} // namespace QELImpl
