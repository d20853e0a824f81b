#ifndef QEL_ASSETS_LOADERS_JPEG_LOADER_H
#define QEL_ASSETS_LOADERS_JPEG_LOADER_H

#include "qel/assets/loaders/loader.h"

namespace QEL {

// Decodes the rest of the stream as a JPEG image into a GL_RGB bitmap
// (greyscale images are expanded). Data it cannot decode, or decodes only
// with libjpeg's corrupt-data warnings (entropy data cut short, say), gives
// null with the stream back where it was; CMYK images throw.
class JPEGBitmap2DLoader : public Loader {
public:
    static JPEGBitmap2DLoader* create();
    String getClassName() const override;
    bool canLoad(int type) override;
    using Loader::loadAsset;
    Asset* loadAsset(int type, InputStream* stream, Proxy* proxy) override;
};

} // namespace QEL

#endif
