#ifndef QEL_ASSETS_LOADERS_ETC_LOADER_H
#define QEL_ASSETS_LOADERS_ETC_LOADER_H

#include "qel/assets/loaders/loader.h"

namespace QEL {

// PKM data types; only ETC1_RGB_NO_MIPMAPS is read.
enum TextureTypes { ETC1_RGB_NO_MIPMAPS = 0 };

// Reads a PKM file into a GL_ETC1_RGB8_OES bitmap, blocks kept compressed.
// A foreign or malformed header throws with the stream back where it was.
class ETCBitmap2DLoader : public Loader {
public:
    static ETCBitmap2DLoader* create();
    String getClassName() const override;
    bool canLoad(int type) override;
    using Loader::loadAsset;
    Asset* loadAsset(int type, InputStream* stream, Proxy* proxy) override;
};

} // namespace QEL

#endif
