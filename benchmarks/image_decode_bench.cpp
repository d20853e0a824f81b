// Decoding through the engine's loaders (file stream, bitmap, error
// handling) against the bare libraries decoding the same bytes from memory.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "image_files.h"
#include "qel/assets/bitmap2d_asset.h"
#include "qel/assets/loaders/jpeg_loader.h"
#include "qel/assets/loaders/png_loader.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"

using namespace QEL;

// Every image is 512 x 512, 262,144 pixels.
static const unsigned SIDE = 512;

// The loaders read from a file, so the encoded bytes are written to a fixed path under /tmp, which
// each run overwrites.
static std::string writeTemp(const std::string& name, const std::string& bytes) {
    std::string path = "/tmp/qel-bench-" + name;
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

// Encoded once, on the first call, and shared by both PNG benchmarks, so both decode the same
// four-channel bytes.
static const std::string& pngBytes() {
    static std::string bytes = [] {
        PngImage picture;
        picture.width = picture.height = SIDE;
        picture.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        picture.rows = patternPixels(SIDE, SIDE, 4);
        return makePng(picture);
    }();
    return bytes;
}

// Made once, from the same pattern with three channels, and shared by both JPEG benchmarks.
static const std::string& jpegBytes() {
    static std::string bytes = makeJpeg(SIDE, SIDE, 3, patternPixels(SIDE, SIDE, 3), 90);
    return bytes;
}

// Each iteration opens a new stream, so opening and reading the file are timed along with the
// decoding; every bitmap is released in the loop, and the loader is released after it.
static void loaderDecode(benchmark::State& state, Loader* loader, const std::string& path) {
    for (auto _ : state) {
        Managed<InputStream> stream(new QELImpl::LIBCInputStream(path.c_str()));
        Asset* bitmap = loader->loadAsset(ASSET_BITMAP2D, (InputStream*)stream, nullptr);
        benchmark::DoNotOptimize(bitmap);
        bitmap->release();
    }
    loader->release();
}

static void BM_PngLoader(benchmark::State& state) {
    loaderDecode(state, PNGBitmap2DLoader::create(), writeTemp("a.png", pngBytes()));
}

// The pixel buffer is allocated once; the version must be set before the read begins, and the
// format is set after it, because starting the read replaces it with the file's own format.
static void BM_PngBareLibpng(benchmark::State& state) {
    std::vector<uint8_t> pixels(SIDE * SIDE * 4);
    for (auto _ : state) {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, pngBytes().data(), pngBytes().size());
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

static void BM_JpegLoader(benchmark::State& state) {
    loaderDecode(state, JPEGBitmap2DLoader::create(), writeTemp("a.jpg", jpegBytes()));
}

// Creating and destroying the decompressor inside the loop times its setup, as the loader's timing
// does; each scanline goes to its row, for example row 10 at 10 * 512 * 3 = 15,360 bytes.
static void BM_JpegBareLibjpeg(benchmark::State& state) {
    std::vector<uint8_t> pixels(SIDE * SIDE * 3);
    for (auto _ : state) {
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, (const unsigned char*)jpegBytes().data(), jpegBytes().size());
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels.data() + cinfo.output_scanline * SIDE * 3;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
}

BENCHMARK(BM_PngLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngBareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegBareLibjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
