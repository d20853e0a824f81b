/*
 * Wraps GPU textures as assets: TextureAsset lets callers reach any texture through getTexture(),
 * while Texture2DAsset and TextureCubeAsset each hold one texture of their kind and also return it
 * with its exact type. Both are built only by create(), and their private destructors keep callers
 * from deleting them directly.
 */
#ifndef QEL_ASSETS_TEXTURE_ASSET_H
#define QEL_ASSETS_TEXTURE_ASSET_H

#include "qel/assets/asset.h"
#include "qel/graphics/texture.h"
#include "qel/templates/array.h"

namespace QEL {

class TextureAsset : public Asset {
public:
    // Each subclass returns the same texture that its typed getter returns.
    virtual Texture* getTexture() const = 0;
};

class Texture2DAsset : public TextureAsset {
public:
    static Texture2DAsset* create(Texture2D* texture);
    String getClassName() const override;
    int getType() const override;
    Texture* getTexture() const override;
    Texture2D* getTexture2D() const;

private:
    // Only create() reaches this, so every instance comes from the factory.
    explicit Texture2DAsset(Texture2D* texture);
    ~Texture2DAsset() override;
    Texture2D* texture;
    Array<String> mipLevelIDS;
};

class TextureCubeAsset : public TextureAsset {
public:
    static TextureCubeAsset* create(TextureCube* tex);
    String getClassName() const override;
    int getType() const override;
    Texture* getTexture() const override;
    TextureCube* getTextureCube() const;

private:
    explicit TextureCubeAsset(TextureCube* tex);
    ~TextureCubeAsset() override;
    TextureCube* tex;
};

} // namespace QEL

#endif
