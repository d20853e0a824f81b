/*
 * ShaderAsset holds a reference to a compiled Shader and, optionally, to the TextAsset it was
 * built from. Its asset type is read from the shader's GL type on every call, so one class serves
 * both vertex and fragment shader assets.
 */
#include "qel/assets/shader_asset.h"

#include "qel/exceptions/exception.h"

namespace QEL {

ShaderAsset::ShaderAsset(Shader* s, TextAsset* src) : shader(s), source(src) {
    shader->addRef();
    if (source)
        source->addRef();
}

ShaderAsset::~ShaderAsset() {
    shader->release();
    if (source)
        source->release();
}

ShaderAsset* ShaderAsset::create(Shader* shader, TextAsset* source) {
    if (!shader)
        throw Exception("ShaderAsset::create(): shader was NULL");
    return new ShaderAsset(shader, source);
}

String ShaderAsset::getClassName() const { return "ShaderAsset"; }

// Any GL shader type other than vertex or fragment throws instead of returning a type code.
int ShaderAsset::getType() const {
    switch (shader->getType()) {
    case GL_VERTEX_SHADER:
        return ASSET_VERTEX_SHADER;
    case GL_FRAGMENT_SHADER:
        return ASSET_FRAGMENT_SHADER;
    default:
        throw Exception("ShaderAsset in invalid state (should not happen)");
    }
}

Shader* ShaderAsset::getShader() const { return shader; }

TextAsset* ShaderAsset::getSource() const { return source; }

} // namespace QEL
