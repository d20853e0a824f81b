/*
 * Builds a Texture2DAsset from a descriptor listing mipmap levels, taking each level's bitmap from
 * the proxy. ETC1 bitmaps are uploaded as compressed data at their level, other levels before the
 * last are uploaded as given, and an uncompressed last level goes through buildMipmaps. When
 * buildMipmaps was not used and the given levels stop short of 1x1, filtering falls back to plain
 * linear.
 */
#include "qel/assets/loaders/texture_loader.h"

#include "assets/descriptor.h"
#include "qel/assets/proxy.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"

namespace QEL {

Texture2DLoader* Texture2DLoader::create() { return new Texture2DLoader(); }

String Texture2DLoader::getClassName() const { return "Texture2DLoader"; }

bool Texture2DLoader::canLoad(int type) { return type == ASSET_TEXTURE2D; }

// For an optional level, the plain descriptor is tried first and its failure is swallowed; the
// descriptor as written is then requested, and a failure there propagates.
static Bitmap2DAsset* levelBitmap(Proxy* proxy, const TextureLevel& level) {
    Bitmap2DAsset* bitmap = nullptr;
    if (level.optional) {
        try {
            bitmap = proxy->getBitmap2DAsset(level.plain);
        } catch (const Exception&) {
            // An optional level: fall through to the request as written.
        }
    }
    // The proxy throws its report rather than give no bitmap.
    if (!bitmap)
        bitmap = proxy->getBitmap2DAsset(level.descriptor);
    return bitmap;
}

// Whether levels 0..count-1 of sides width x height reach the 1x1 level.
static bool isFullChain(unsigned width, unsigned height, unsigned count) {
    // Counts the levels down to 1x1 by halving each side until it reaches 1: 8x2 goes 8x2, 4x1,
    // 2x1, 1x1, so it needs 4.
    unsigned needed = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width >> 1 : 1;
        height = height > 1 ? height >> 1 : 1;
        needed++;
    }
    return count >= needed;
}

Asset* Texture2DLoader::loadAsset(int type, String descriptor, Proxy* proxy) {
    if (type != ASSET_TEXTURE2D)
        return nullptr;
    Array<TextureLevel> levels = parseTextureLevels(descriptor);
    Managed<Texture2D> texture(proxy->getContext()->createTexture2D());
    bool mipmapsBuilt = false;
    unsigned baseWidth = 0, baseHeight = 0;
    for (unsigned i = 0; i < levels.getSize(); i++) {
        Bitmap2DAsset* bitmap = levelBitmap(proxy, levels[i]);
        if (i == 0) {
            baseWidth = bitmap->getWidth();
            baseHeight = bitmap->getHeight();
        }
        // Compressed levels never take the buildMipmaps path, so an ETC1 last level leaves
        // mipmapsBuilt false.
        if (bitmap->getPixelFormat() == GL_ETC1_RGB8_OES) {
            texture->setCompressedData((int)i, bitmap->getWidth(), bitmap->getHeight(), GL_ETC1_RGB8_OES,
                                       bitmap->getDataSize(), bitmap->getPixels());
        } else if (i + 1 < levels.getSize()) {
            texture->setData(i, bitmap->getWidth(), bitmap->getHeight(), bitmap->getPixelFormat(),
                             bitmap->getPixels());
        } else {
            texture->buildMipmaps(i, bitmap->getWidth(), bitmap->getHeight(), bitmap->getPixelFormat(),
                                  bitmap->getPixels());
            mipmapsBuilt = true;
        }
    }
    // Mipmapped minification would leave a texture without every level
    // incomplete, sampling black.
    if (!mipmapsBuilt && !isFullChain(baseWidth, baseHeight, levels.getSize()))
        texture->setFilterMode(GL_LINEAR, GL_LINEAR);
    return Texture2DAsset::create(texture);
}

} // namespace QEL
