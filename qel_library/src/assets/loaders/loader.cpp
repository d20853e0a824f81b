/*
 * The stream form loads nothing; the descriptor form opens the descriptor through the proxy's file
 * system and passes that stream to it.
 */
#include "qel/assets/loaders/loader.h"

#include "qel/assets/proxy.h"
#include "qel/system/file_system.h"
#include "qel/templates/managed.h"

namespace QEL {

Asset* Loader::loadAsset(int, InputStream*, Proxy*) { return nullptr; }

Asset* Loader::loadAsset(int type, String descriptor, Proxy* proxy) {
    Managed<InputStream> stream(proxy->getFileSystem()->createInputStream(descriptor));
    return loadAsset(type, (InputStream*)stream, proxy);
}

} // namespace QEL
