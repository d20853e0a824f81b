#ifndef QEL_ASSETS_LOADERS_LOADER_H
#define QEL_ASSETS_LOADERS_LOADER_H

#include "qel/assets/asset.h"
#include "qel/system/input_stream.h"

namespace QEL {

class Proxy;

// Builds assets for the Proxy. A load returns a new asset whose one
// reference passes to the proxy, null when this loader cannot load it, or
// throws an Exception saying why.
class Loader : public Object {
public:
    virtual bool canLoad(int type) = 0;
    // Loads from the stream's current position. Default: null.
    virtual Asset* loadAsset(int type, InputStream* stream, Proxy* proxy);
    // Default: opens the descriptor in the proxy's file system and loads
    // from that stream, which is released again.
    virtual Asset* loadAsset(int type, String descriptor, Proxy* proxy);
};

} // namespace QEL

#endif
