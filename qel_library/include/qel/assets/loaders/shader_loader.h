#ifndef QEL_ASSETS_LOADERS_SHADER_LOADER_H
#define QEL_ASSETS_LOADERS_SHADER_LOADER_H

#include "qel/assets/loaders/loader.h"

namespace QEL {

// Compiles the TEXT asset of the same descriptor into a vertex (type 4) or
// fragment (type 5) shader; the kind comes from the type asked for.
class ShaderLoader : public Loader {
public:
    static ShaderLoader* create();
    String getClassName() const override;
    bool canLoad(int type) override;
    using Loader::loadAsset;
    Asset* loadAsset(int type, String descriptor, Proxy* proxy) override;
};

} // namespace QEL

#endif
