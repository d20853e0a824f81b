#ifndef QEL_ASSETS_ASSET_H
#define QEL_ASSETS_ASSET_H

#include "qel/system/object.h"

namespace QEL {

// Asset type codes. Plain ints: they are stored in scene files.
enum AssetTypeCode {
    ASSET_UNKNOWN = 0,
    ASSET_BITMAP2D = 1,
    ASSET_TEXTURE2D = 2,
    ASSET_TEXT = 3,
    ASSET_VERTEX_SHADER = 4,
    ASSET_FRAGMENT_SHADER = 5,
    ASSET_PROGRAM = 6,
    ASSET_CAMERA = 7,
    ASSET_LIGHT = 8,
    ASSET_SCENE = 9,
    ASSET_GEOMETRY = 10,
    ASSET_TEXTURE_CUBE = 11,
    ASSET_MATERIAL = 12,
    ASSET_NODE = 13
};

// Anything loaded or built from data. Objects made by a create() start with
// one reference owned by the caller; an asset retains what it points to and
// releases it when destroyed. Getters return borrowed pointers.
class Asset : public Object {
public:
    String getClassName() const override;
    virtual int getType() const = 0;

    // "UNKNOWN" to "NODE"; a "Bad Type value" text for anything else.
    static String textOfType(int type);

    String name;
    String id;
    String descriptor;
};

} // namespace QEL

#endif
