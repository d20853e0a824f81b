/*
 * Texture2DAsset and TextureCubeAsset each hold a counted reference to one texture for their whole
 * lifetime. create rejects null, so the constructors and destructors use the pointer without
 * checking it. Each class exposes its texture both through the common Texture accessor and through
 * a typed one.
 */
#include "qel/assets/texture_asset.h"

#include "qel/exceptions/exception.h"

namespace QEL {

Texture2DAsset::Texture2DAsset(Texture2D* t) : texture(t) { texture->addRef(); }

Texture2DAsset::~Texture2DAsset() { texture->release(); }

Texture2DAsset* Texture2DAsset::create(Texture2D* texture) {
    if (!texture)
        throw Exception("Texture2DAsset::create(): texture was NULL");
    return new Texture2DAsset(texture);
}

String Texture2DAsset::getClassName() const { return "Texture2DAsset"; }

int Texture2DAsset::getType() const { return ASSET_TEXTURE2D; }

// Returns the same object as getTexture2D, seen through its base Texture type.
Texture* Texture2DAsset::getTexture() const { return texture; }

Texture2D* Texture2DAsset::getTexture2D() const { return texture; }

TextureCubeAsset::TextureCubeAsset(TextureCube* t) : tex(t) { tex->addRef(); }

TextureCubeAsset::~TextureCubeAsset() { tex->release(); }

TextureCubeAsset* TextureCubeAsset::create(TextureCube* tex) {
    if (!tex)
        throw Exception("TextureCubeAsset::create(): texture was NULL");
    return new TextureCubeAsset(tex);
}

String TextureCubeAsset::getClassName() const { return "TextureCubeAsset"; }

int TextureCubeAsset::getType() const { return ASSET_TEXTURE_CUBE; }

Texture* TextureCubeAsset::getTexture() const { return tex; }

TextureCube* TextureCubeAsset::getTextureCube() const { return tex; }

} // namespace QEL
