/*
 * Decodes PNG data from an InputStream into an RGB or RGBA Bitmap2DAsset through libpng.
 * readHeader reads the header and sets the transforms; loadAsset then picks the format from the
 * colour type and checks the size limits; readRows decodes straight into the bitmap through a
 * table of row pointers. Decode failures return null, and unsupported colour types or allocation
 * failures throw, all with the stream left where loading began. PremultiplyAlpha, shared by all
 * loads, scales RGBA colour by alpha after decoding.
 */
#include "qel/assets/loaders/png_loader.h"

#include <limits.h>
#include <new>
#include <png.h>

#include "qel/assets/bitmap2d_asset.h"
#include "qel/exceptions/exception.h"

// libpng reports errors by longjmp. The functions that call setjmp below
// keep no C++ object with a destructor alive across it, and everything they
// change before a jump lives in the caller's PngDecode.

namespace QEL {

// Starts off and is read by each RGBA load, so a change affects later loads.
bool PNGBitmap2DLoader::PremultiplyAlpha = false;

namespace {

// Everything one decode changes before a possible longjmp, kept in the caller's frame so it
// survives the jump; readHeader fills width, height, colorType and rowBytes.
struct PngDecode {
    png_structp png;
    png_infop info;
    InputStream* stream;
    png_uint_32 width;
    png_uint_32 height;
    int colorType;
    png_size_t rowBytes;
};

} // namespace

// Errors and warnings alike abandon the decode.
static void pngAbandon(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Feeds libpng from the stream. A length over UINT_MAX, a short read or an exception from the
// stream ends the decode through png_error, which jumps to the active setjmp.
static void pngRead(png_structp png, png_bytep data, png_size_t length) {
    InputStream* stream = (InputStream*)png_get_io_ptr(png);
    bool complete = false;
    try {
        complete = length <= UINT_MAX && stream->read(data, 1, (unsigned)length) == length;
    } catch (...) {
        // Never unwind through libpng; fails below as a short read.
    }
    if (!complete)
        png_error(png, "Read error");
}

static bool readHeader(PngDecode* d) {
    if (setjmp(png_jmpbuf(d->png)))
        return false;
    png_set_read_fn(d->png, d->stream, pngRead);
    png_read_info(d->png, d->info);
    int bitDepth = 0;
    png_get_IHDR(d->png, d->info, &d->width, &d->height, &bitDepth, &d->colorType, nullptr, nullptr, nullptr);
    // Reduces 16-bit samples to 8, so each channel takes the one byte that the size computation
    // assumes.
    if (bitDepth == 16)
        png_set_strip_16(d->png);
    if (d->colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(d->png);
    // Without it png_read_image would deliver only the first pass of an
    // interlaced image.
    png_set_interlace_handling(d->png);
    png_read_update_info(d->png, d->info);
    d->rowBytes = png_get_rowbytes(d->png, d->info);
    return true;
}

// Sets its own jump target, because the one set in readHeader belonged to a frame that has already
// returned.
static bool readRows(PngDecode* d, png_bytepp rows) {
    if (setjmp(png_jmpbuf(d->png)))
        return false;
    png_read_image(d->png, rows);
    // Leaves the stream after the end of the PNG data.
    png_read_end(d->png, nullptr);
    return true;
}

PNGBitmap2DLoader* PNGBitmap2DLoader::create() { return new PNGBitmap2DLoader(); }

String PNGBitmap2DLoader::getClassName() const { return "PNGBitmap2DLoader"; }

bool PNGBitmap2DLoader::canLoad(int type) { return type == ASSET_BITMAP2D; }

// Scales the colour of each RGBA pixel by its alpha, using >>8 in place of a divide: colour 200 at
// alpha 128 gives 200*128>>8 = 100.
static void premultiply(Bitmap2DAsset* bitmap) {
    unsigned char* p = (unsigned char*)bitmap->getPixels();
    unsigned long long count = (unsigned long long)bitmap->getWidth() * bitmap->getHeight();
    for (unsigned long long i = 0; i < count; i++, p += 4) {
        unsigned a = p[3];
        p[0] = (unsigned char)((p[0] * a) >> 8);
        p[1] = (unsigned char)((p[1] * a) >> 8);
        p[2] = (unsigned char)((p[2] * a) >> 8);
    }
}

Asset* PNGBitmap2DLoader::loadAsset(int type, InputStream* stream, Proxy*) {
    if (type != ASSET_BITMAP2D)
        return nullptr;
    unsigned start = stream->getPosition();
    PngDecode d = {};
    d.stream = stream;
    // Both the error and the warning handler jump out, so a libpng warning fails the load too.
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngAbandon, pngAbandon);
    if (!d.png)
        throw Exception("Unable to initialize libpng");
    d.info = png_create_info_struct(d.png);
    if (!d.info) {
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        throw Exception("Unable to initialize libpng info struct");
    }
    auto giveUp = [&]() {
        png_destroy_read_struct(&d.png, &d.info, nullptr);
        stream->setPosition(start);
    };

    if (!readHeader(&d)) {
        giveUp();
        return nullptr;
    }
    GLenum format;
    switch (d.colorType) {
    case PNG_COLOR_TYPE_RGB:
        format = GL_RGB;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        format = GL_RGBA;
        break;
    case PNG_COLOR_TYPE_GRAY:
        giveUp();
        throw Exception("Unsupported format: PNG_COLOR_TYPE_GRAY");
    case PNG_COLOR_TYPE_PALETTE:
        giveUp();
        throw Exception("Unsupported format: PNG_COLOR_TYPE_PALETTE");
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        giveUp();
        throw Exception("Unsupported format: PNG_COLOR_TYPE_GRAY_ALPHA");
    default:
        giveUp();
        throw Exception("Unsupported color format: unknown format");
    }

    unsigned long long bytesPerPixel = format == GL_RGBA ? 4 : 3;
    // 64-bit, so 4 * width * height cannot wrap: 5000 x 5000 RGBA gives 100,000,000 bytes for
    // isWithinLimits to judge.
    unsigned long long size = bytesPerPixel * d.width * d.height;
    if (!Bitmap2DAsset::isWithinLimits(d.width, d.height, size)) {
        giveUp();
        throw Exception("Out of memory when creating bitmap from .png");
    }
    // libpng must write exactly the rows the bitmap holds.
    if (d.rowBytes != bytesPerPixel * d.width) {
        giveUp();
        return nullptr;
    }
    Bitmap2DAsset* bitmap = nullptr;
    try {
        bitmap = Bitmap2DAsset::create(d.width, d.height, format);
    } catch (const Exception&) {
        giveUp();
        throw Exception("Out of memory when creating bitmap from .png");
    }
    png_bytepp rows = new (std::nothrow) png_bytep[d.height ? d.height : 1];
    if (!rows) {
        bitmap->release();
        giveUp();
        throw Exception("Out of memory when creating bitmap from .png");
    }
    unsigned char* pixels = (unsigned char*)bitmap->getPixels();
    for (png_uint_32 r = 0; r < d.height; r++)
        rows[r] = pixels + r * d.rowBytes;

    bool decoded = readRows(&d, rows);
    delete[] rows;
    if (!decoded) {
        bitmap->release();
        giveUp();
        return nullptr;
    }
    // The success path frees libpng without rewinding, which leaves the stream after the PNG data.
    png_destroy_read_struct(&d.png, &d.info, nullptr);

    if (PremultiplyAlpha && format == GL_RGBA)
        premultiply(bitmap);
    return bitmap;
}

} // namespace QEL
