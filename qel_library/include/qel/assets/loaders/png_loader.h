#ifndef QEL_ASSETS_LOADERS_PNG_LOADER_H
#define QEL_ASSETS_LOADERS_PNG_LOADER_H

#include "qel/assets/loaders/loader.h"

namespace QEL {

// Decodes RGB and RGBA PNG images (16-bit reduced to 8, interlaced ones
// too) into GL_RGB / GL_RGBA bitmaps. Data it cannot decode gives null with
// the stream back where it was; unsupported colour types throw.
class PNGBitmap2DLoader : public Loader {
public:
    static PNGBitmap2DLoader* create();
    String getClassName() const override;
    bool canLoad(int type) override;
    using Loader::loadAsset;
    Asset* loadAsset(int type, InputStream* stream, Proxy* proxy) override;

    // Premultiplies every later RGBA image by its alpha (c * a >> 8).
    static bool PremultiplyAlpha;
};

} // namespace QEL

#endif
