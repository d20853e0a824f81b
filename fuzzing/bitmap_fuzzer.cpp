// One image file of the decoder this harness is built for (BITMAP_FORMAT:
// png, jpeg or pkm; the seeds and the file name differ, the path does not):
// the proxy offers it to the JPEG, PNG and ETC1 decoders in turn, each of
// which must refuse foreign data and leave the stream where it found it.
// A bitmap that comes back must hold exactly the bytes its size and format
// call for.

#include "fuzz_harness.h"
#include "qel/assets/bitmap2d_asset.h"

#ifndef BITMAP_FORMAT
#error "BITMAP_FORMAT names the decoder: png, jpeg or pkm"
#endif

using namespace QEL;

namespace {

unsigned long long expectedSize(Bitmap2DAsset* b) {
    unsigned long long w = b->getWidth(), h = b->getHeight();
    switch (b->getPixelFormat()) {
    case GL_RGB:
        return w * h * 3;
    case GL_RGBA:
        return w * h * 4;
    case GL_ETC1_RGB8_OES:
        return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    default:
        QELFuzz::fail("a decoder made a bitmap of format " + std::to_string(b->getPixelFormat()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = std::string("fuzz.") + BITMAP_FORMAT;
    QELFuzz::files()->setFile(name, std::string((const char*)data, size));
    QELFuzz::runInput([&](Proxy* proxy) {
        Bitmap2DAsset* bitmap = proxy->getBitmap2DAsset(name.c_str());
        if (bitmap->getDataSize() != expectedSize(bitmap))
            QELFuzz::fail("a " + std::to_string(bitmap->getWidth()) + "x" + std::to_string(bitmap->getHeight()) +
                          " bitmap holds " + std::to_string(bitmap->getDataSize()) + " bytes");
        // Every byte is read, so one short of the size the bitmap claims shows.
        const unsigned char* p = (const unsigned char*)bitmap->getPixels();
        unsigned sum = 0;
        for (unsigned i = 0; i < bitmap->getDataSize(); i++)
            sum += p[i];
        volatile unsigned keep = sum;
        (void)keep;
    });
    return 0;
}
