/*
 * Builds complete PNG, JPEG and PKM files in memory from tightly packed 8-bit RGB pixels, and
 * solid() makes such pixel buffers. Each maker returns a std::vector that owns the encoded bytes.
 * The input must hold at least w*h*3 bytes, since rows are read at fixed offsets.
 */
#ifndef QEL_TEST_IMAGE_BYTES_H
#define QEL_TEST_IMAGE_BYTES_H

// Whole image files in memory, made with libpng, libjpeg and libETC1, for
// embedding in scene files.

#include <cstdio>
#include <cstring>
#include <vector>

#include <ETC1/etc1.h>
#include <jpeglib.h>
#include <png.h>

namespace QELTest {

// RGB pixels, row after row, top row first.
inline std::vector<unsigned char> makePng(unsigned w, unsigned h, const std::vector<unsigned char>& rgb) {
    std::vector<unsigned char> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng calls this captureless lambda for each piece of output, and it appends the piece to
    // out through the io pointer; the flush callback is null.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (unsigned y = 0; y < h; y++)
        png_write_row(png, const_cast<png_bytep>(&rgb[y * w * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline std::vector<unsigned char> makeJpeg(unsigned w, unsigned h, const std::vector<unsigned char>& rgb) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows mem itself and sets size once compression finishes, so the
    // bytes are copied only after jpeg_finish_compress and then freed.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Quality 100 keeps the decoded colour close enough for the tests' tolerance of 3.
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    for (unsigned y = 0; y < h; y++) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[y * w * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<unsigned char> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

inline std::vector<unsigned char> makePkm(unsigned w, unsigned h, const std::vector<unsigned char>& rgb) {
    // Header plus encoded blocks; for 8x8 that is 16 + 32 = 48 bytes.
    std::vector<unsigned char> out(ETC_PKM_HEADER_SIZE + etc1_get_encoded_data_size(w, h));
    etc1_pkm_format_header(out.data(), w, h);
    // A pixel size of 3 and a stride of w*3 match the packed RGB layout.
    etc1_encode_image(rgb.data(), w, h, 3, w * 3, out.data() + ETC_PKM_HEADER_SIZE);
    return out;
}

inline std::vector<unsigned char> solid(unsigned w, unsigned h, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> p;
    // Repeats the same r, g, b triple once per pixel, w*h times.
    for (unsigned i = 0; i < w * h; i++) {
        p.push_back(r);
        p.push_back(g);
        p.push_back(b);
    }
    return p;
}

} // namespace QELTest

#endif
