/*
 * Compiles a vertex or fragment shader from the text asset that the proxy returns for the
 * descriptor. It wraps that shader, with its text, in a ShaderAsset that remembers the descriptor.
 */
#include "qel/assets/loaders/shader_loader.h"

#include "qel/assets/proxy.h"
#include "qel/assets/shader_asset.h"
#include "qel/templates/managed.h"

namespace QEL {

ShaderLoader* ShaderLoader::create() { return new ShaderLoader(); }

String ShaderLoader::getClassName() const { return "ShaderLoader"; }

bool ShaderLoader::canLoad(int type) { return type == ASSET_VERTEX_SHADER || type == ASSET_FRAGMENT_SHADER; }

Asset* ShaderLoader::loadAsset(int type, String descriptor, Proxy* proxy) {
    if (!canLoad(type))
        return nullptr;
    TextAsset* text = proxy->getTextAsset(descriptor);
    // Once canLoad has passed, any type other than fragment is vertex.
    GLenum kind = type == ASSET_FRAGMENT_SHADER ? GL_FRAGMENT_SHADER : GL_VERTEX_SHADER;
    Managed<Shader> shader(proxy->getContext()->createShader(kind, text->getString()));
    ShaderAsset* asset = ShaderAsset::create(shader, text);
    asset->descriptor = descriptor;
    return asset;
}

} // namespace QEL
