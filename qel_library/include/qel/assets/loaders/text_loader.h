#ifndef QEL_ASSETS_LOADERS_TEXT_LOADER_H
#define QEL_ASSETS_LOADERS_TEXT_LOADER_H

#include "qel/assets/loaders/loader.h"

namespace QEL {

// Reads a whole stream (from its current position) into a TextAsset
// (type 3); the text ends at the first zero byte.
class TextLoader : public Loader {
public:
    static TextLoader* create();
    String getClassName() const override;
    bool canLoad(int type) override;
    using Loader::loadAsset;
    Asset* loadAsset(int type, InputStream* stream, Proxy* proxy) override;
};

} // namespace QEL

#endif
