#ifndef QEL_ASSETS_LOADERS_EKB_LOADER_H
#define QEL_ASSETS_LOADERS_EKB_LOADER_H

#include "qel/assets/loaders/loader.h"

namespace QEL {

// Loads EKB scene files (type 9) into a SceneAsset that owns everything of
// the file; bitmaps, 2D textures and shader source texts named by the file
// come through the proxy and are shared with its cache. Embedded images are
// cached under "sceneId.bitmapId".
//
// The file is untrusted: a field cut short, a count or size beyond the
// bytes left, an index past the vertices, a node nesting deeper than
// MAX_NODE_DEPTH, or any refused code ends the load with an Exception, and
// everything built so far is released.
//
// A descriptor "file;path1;path2" loads file with the search paths
// {path1;path2} through the proxy; braces are refused in that form.
class EKBLoader : public Loader {
public:
    static const unsigned MAX_NODE_DEPTH = 1000;

    static EKBLoader* create();
    String getClassName() const override;
    bool canLoad(int type) override;
    Asset* loadAsset(int type, InputStream* stream, Proxy* proxy) override;
    Asset* loadAsset(int type, String descriptor, Proxy* proxy) override;
};

} // namespace QEL

#endif
