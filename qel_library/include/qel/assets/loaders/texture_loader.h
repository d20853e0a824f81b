#ifndef QEL_ASSETS_LOADERS_TEXTURE_LOADER_H
#define QEL_ASSETS_LOADERS_TEXTURE_LOADER_H

#include "qel/assets/loaders/loader.h"

namespace QEL {

// Builds a TEXTURE2D (type 2) from bitmap descriptors separated by ";",
// level 0 first. Uncompressed: every level but the last is uploaded as it
// is, and the last generates the rest of the mipmap chain. ETC1 levels are
// uploaded as they are; a texture left without a full chain gets mipmap-free
// minification. A level descriptor ending in "?" is first asked for without
// the "?", quietly.
class Texture2DLoader : public Loader {
public:
    static Texture2DLoader* create();
    String getClassName() const override;
    bool canLoad(int type) override;
    using Loader::loadAsset;
    Asset* loadAsset(int type, String descriptor, Proxy* proxy) override;
};

} // namespace QEL

#endif
