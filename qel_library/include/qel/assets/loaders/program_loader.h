#ifndef QEL_ASSETS_LOADERS_PROGRAM_LOADER_H
#define QEL_ASSETS_LOADERS_PROGRAM_LOADER_H

#include "qel/assets/loaders/loader.h"

namespace QEL {

// Links a PROGRAM (type 6) from a descriptor "vertex;fragment": the two
// shaders come from the proxy, so shared shader files compile once.
class ProgramLoader : public Loader {
public:
    static ProgramLoader* create();
    String getClassName() const override;
    bool canLoad(int type) override;
    using Loader::loadAsset;
    Asset* loadAsset(int type, String descriptor, Proxy* proxy) override;
};

} // namespace QEL

#endif
