/*
 * Gives the class name and maps an asset type number to printable text.
 */
#include "qel/assets/asset.h"

namespace QEL {

String Asset::getClassName() const { return "Asset"; }

String Asset::textOfType(int type) {
    static const char* const names[] = {"UNKNOWN",   "BITMAP2D", "TEXTURE2D", "TEXT",     "VERTEX_SHADER",
                                        "FRAGMENT_SHADER", "PROGRAM", "CAMERA",  "LIGHT", "SCENE",
                                        "GEOMETRY",  "TEXTURE_CUBE", "MATERIAL", "NODE"};
    // Only 0 to 13 index the table, matching its fourteen names. Negative or larger values get the
    // fallback text.
    if (type >= 0 && type <= 13)
        return names[type];
    // '@', U+FFFD in UTF-8, then the rest.
    return "@\xEF\xBF\xBD%*! Bad Type value";
}

} // namespace QEL
