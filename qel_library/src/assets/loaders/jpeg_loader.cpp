#include "qel/assets/loaders/jpeg_loader.h"

#include <new>
#include <setjmp.h>
#include <stdio.h>

#include <jpeglib.h>

#include "qel/assets/bitmap2d_asset.h"
#include "qel/exceptions/exception.h"

// libjpeg reports errors through error_exit, which jumps back into the
// decode that owns the error manager. The functions that call setjmp below
// keep no C++ object with a destructor alive across it, and everything they
// change before a jump lives in the caller's JpegDecode.

static_assert(JPEG_LIB_VERSION == 62, "built for the libjpeg 6b interface (library version 62)");

namespace QEL {

namespace {

// One per decode, so decodes do not share a jump target.
struct JpegErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
    bool corrupt;
};

struct JpegSource {
    jpeg_source_mgr base;
    bool exhausted;
};

struct JpegDecode {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    JpegSource source;
};

enum StartResult { START_FAILED, START_CMYK, START_TOO_LARGE, START_OK };

} // namespace

static void jpegErrorExit(j_common_ptr cinfo) { longjmp(((JpegErrorManager*)cinfo->err)->jump, 1); }

// Corrupt-data warnings (level -1) abandon the decode, as libpng's do.
// libjpeg carries on past them: entropy data that stops at a marker decodes
// as a whole image of the header's size, grey below the cut, so a few
// hundred bytes could make a full-size texture. Nothing goes to stderr.
static void jpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0)
        ((JpegErrorManager*)cinfo->err)->corrupt = true;
}

// The whole image is in memory from the start. When the decoder asks for
// more, the data is cut short: it gets an end-of-image marker, so it always
// comes to an end (a source that only reports failure makes libjpeg-turbo
// ask again for ever), and the decode is marked as failed.
static const JOCTET FAKE_END_OF_IMAGE[2] = {0xFF, JPEG_EOI};

static void sourceInit(j_decompress_ptr) {}

static boolean sourceFill(j_decompress_ptr cinfo) {
    JpegSource* source = (JpegSource*)cinfo->src;
    source->exhausted = true;
    source->base.next_input_byte = FAKE_END_OF_IMAGE;
    source->base.bytes_in_buffer = sizeof FAKE_END_OF_IMAGE;
    return TRUE;
}

static void sourceSkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    size_t skip = (size_t)count < cinfo->src->bytes_in_buffer ? (size_t)count : cinfo->src->bytes_in_buffer;
    cinfo->src->next_input_byte += skip;
    cinfo->src->bytes_in_buffer -= skip;
}

static void sourceTerm(j_decompress_ptr) {}

static StartResult startDecode(JpegDecode* d, const unsigned char* data, size_t size) {
    d->cinfo.err = jpeg_std_error(&d->error.base);
    d->error.base.error_exit = jpegErrorExit;
    d->error.base.emit_message = jpegEmitMessage;
    d->error.corrupt = false;
    if (setjmp(d->error.jump))
        return START_FAILED;
    jpeg_create_decompress(&d->cinfo);
    d->source.base.next_input_byte = data;
    d->source.base.bytes_in_buffer = size;
    d->source.base.init_source = sourceInit;
    d->source.base.fill_input_buffer = sourceFill;
    d->source.base.skip_input_data = sourceSkip;
    d->source.base.resync_to_restart = jpeg_resync_to_restart;
    d->source.base.term_source = sourceTerm;
    d->source.exhausted = false;
    d->cinfo.src = &d->source.base;
    if (jpeg_read_header(&d->cinfo, TRUE) != JPEG_HEADER_OK || d->source.exhausted || d->error.corrupt)
        return START_FAILED;
    if (d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK)
        return START_CMYK;
    // Refused before the decoder sizes its own buffers from the header.
    if (!Bitmap2DAsset::isWithinLimits(d->cinfo.image_width, d->cinfo.image_height,
                                       3ull * d->cinfo.image_width * d->cinfo.image_height))
        return START_TOO_LARGE;
    // Greyscale images are expanded too: bitmaps are always GL_RGB.
    d->cinfo.out_color_space = JCS_RGB;
    if (!jpeg_start_decompress(&d->cinfo) || d->source.exhausted || d->error.corrupt)
        return START_FAILED;
    return START_OK;
}

static bool readRows(JpegDecode* d, unsigned char* pixels, size_t rowBytes) {
    if (setjmp(d->error.jump))
        return false;
    while (d->cinfo.output_scanline < d->cinfo.output_height) {
        JSAMPROW row = pixels + d->cinfo.output_scanline * rowBytes;
        if (jpeg_read_scanlines(&d->cinfo, &row, 1) != 1 || d->source.exhausted || d->error.corrupt)
            return false;
    }
    jpeg_finish_decompress(&d->cinfo);
    return !d->source.exhausted && !d->error.corrupt;
}

JPEGBitmap2DLoader* JPEGBitmap2DLoader::create() { return new JPEGBitmap2DLoader(); }

String JPEGBitmap2DLoader::getClassName() const { return "JPEGBitmap2DLoader"; }

bool JPEGBitmap2DLoader::canLoad(int type) { return type == ASSET_BITMAP2D; }

Asset* JPEGBitmap2DLoader::loadAsset(int type, InputStream* stream, Proxy*) {
    if (type != ASSET_BITMAP2D)
        return nullptr;
    unsigned start = stream->getPosition();
    unsigned length = stream->getLength();
    // A JPEG file is smaller than the pixels it decodes to.
    unsigned char* data =
        length <= Bitmap2DAsset::MAX_DATA_SIZE ? new (std::nothrow) unsigned char[length ? length : 1] : nullptr;
    if (!data)
        throw Exception("Out of memory when loading bitmap from JPEG data");
    unsigned size = 0;
    try {
        size = stream->read(data, 1, length);
    } catch (...) {
        delete[] data;
        throw;
    }

    JpegDecode* d = new (std::nothrow) JpegDecode();
    if (!d) {
        delete[] data;
        throw Exception("Out of memory when loading bitmap from JPEG data");
    }
    auto finish = [&]() {
        jpeg_destroy_decompress(&d->cinfo);
        delete d;
        delete[] data;
    };

    StartResult started = startDecode(d, data, size);
    if (started == START_CMYK) {
        finish();
        stream->setPosition(start);
        throw Exception("Unsupported JPEG color space: CMYK");
    }
    unsigned width = d->cinfo.output_width, height = d->cinfo.output_height;
    if (started == START_TOO_LARGE || !Bitmap2DAsset::isWithinLimits(width, height, 3ull * width * height)) {
        finish();
        stream->setPosition(start);
        throw Exception("Out of memory when loading bitmap from JPEG data");
    }
    if (started != START_OK || d->cinfo.output_components != 3) {
        finish();
        stream->setPosition(start);
        return nullptr;
    }
    Bitmap2DAsset* bitmap = nullptr;
    try {
        bitmap = Bitmap2DAsset::create(width, height, GL_RGB);
    } catch (const Exception&) {
        finish();
        stream->setPosition(start);
        throw Exception("Out of memory when loading bitmap from JPEG data");
    }
    if (!readRows(d, (unsigned char*)bitmap->getPixels(), 3ull * width)) {
        bitmap->release();
        finish();
        stream->setPosition(start);
        return nullptr;
    }
    finish();
    return bitmap;
}

} // namespace QEL
