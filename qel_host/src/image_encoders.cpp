/*
 * Encodes and decodes test images in memory through libpng, libjpeg and, when built with it, the
 * ETC1 codec. Each encoder returns the complete file as a std::string; the PNG decoder fills a
 * PngImage with 8-bit RGB or RGBA rows.
 */
#include "qel/host/image_encoders.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#ifdef QEL_HAVE_ETC1
#include <ETC1/etc1.h>
#endif
#include <jpeglib.h>
#include <png.h>

// libpng hands the output here in pieces; the std::string given to png_set_write_fn collects them.
static void appendPng(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

static void flushPng(png_structp) {}

std::string makePng(const PngImage& picture) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendPng, flushPng);
    // A negative compression keeps libpng's default level.
    if (picture.compression >= 0)
        png_set_compression_level(png, picture.compression);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colorType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // The palette is flat RGB triplets, and trailing bytes that do not make a full triplet are
    // ignored: 7 bytes give 2 entries.
    for (size_t i = 0; i + 2 < picture.palette.size(); i += 3)
        palette.push_back(png_color{picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), (int)palette.size());
    png_write_info(png, info);
    // Rows are assumed tightly packed and equal in size: 36 bytes of pixels over 3 rows give 12
    // bytes per row.
    size_t rowBytes = picture.rows.size() / picture.height;
    std::vector<png_bytep> rows;
    for (unsigned y = 0; y < picture.height; y++)
        rows.push_back(const_cast<png_bytep>(picture.rows.data() + y * rowBytes));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

bool decodePng(const std::string& file, PngImage& picture, std::string& error) {
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) {
        error = png.message;
        return false;
    }
    // Beyond what any decoder of the engine accepts; refused before the
    // pixels are allocated.
    if (png.width > 16384 || png.height > 16384) {
        error = "larger than 16384 pixels on a side";
        png_image_free(&png);
        return false;
    }
    // The output is always 8-bit RGB or RGBA, chosen by whether the source has alpha, so palettes
    // and grey are expanded.
    bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    picture = PngImage();
    picture.width = png.width;
    picture.height = png.height;
    picture.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    picture.rows.resize(PNG_IMAGE_SIZE(png));
    // A row stride of 0 asks libpng for tightly packed rows, matching the buffer sized by
    // PNG_IMAGE_SIZE.
    if (!png_image_finish_read(&png, nullptr, picture.rows.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

std::string makeJpeg(unsigned width, unsigned height, int components, const std::vector<uint8_t>& pixels,
                     int quality) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer itself; it is copied out and released with free after
    // compression.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    // 3 components are RGB, 1 is greyscale, and any other count is CMYK.
    cinfo.in_color_space = components == 3 ? JCS_RGB : components == 1 ? JCS_GRAYSCALE : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&cinfo, quality, TRUE);
    // No chroma subsampling, so flat blocks come back nearly exact.
    for (int i = 0; i < cinfo.num_components; i++)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Source rows are tightly packed: row y starts at y × width × components.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + cinfo.next_scanline * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

#ifdef QEL_HAVE_ETC1
std::string makePkm(unsigned width, unsigned height, const std::vector<uint8_t>& rgb) {
    // The buffer is the PKM header plus the encoded blocks, both written in place.
    std::string out(ETC_PKM_HEADER_SIZE + etc1_get_encoded_data_size(width, height), '\0');
    etc1_byte* bytes = reinterpret_cast<etc1_byte*>(&out[0]);
    etc1_pkm_format_header(bytes, width, height);
    // A non-zero result from the encoder means failure.
    if (etc1_encode_image(rgb.data(), width, height, 3, width * 3, bytes + ETC_PKM_HEADER_SIZE))
        throw std::runtime_error("etc1_encode_image failed");
    return out;
}

// The header is skipped unread; the size comes from width and height, and rgb is returned tightly
// packed at 3 bytes per pixel.
std::vector<uint8_t> decodePkmBlocks(const std::string& pkm, unsigned width, unsigned height) {
    std::vector<uint8_t> rgb(width * height * 3);
    etc1_decode_image(reinterpret_cast<const etc1_byte*>(pkm.data()) + ETC_PKM_HEADER_SIZE, rgb.data(), width,
                      height, 3, width * 3);
    return rgb;
}
#endif
