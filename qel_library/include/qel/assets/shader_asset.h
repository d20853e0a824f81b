#ifndef QEL_ASSETS_SHADER_ASSET_H
#define QEL_ASSETS_SHADER_ASSET_H

#include "qel/assets/text_asset.h"
#include "qel/graphics/shader.h"

namespace QEL {

// Type 4 for a vertex shader, 5 for a fragment shader.
class ShaderAsset : public Asset {
public:
    // source may be null.
    static ShaderAsset* create(Shader* shader, TextAsset* source);
    String getClassName() const override;
    int getType() const override;
    Shader* getShader() const;
    TextAsset* getSource() const;

private:
    ShaderAsset(Shader* shader, TextAsset* source);
    ~ShaderAsset() override;
    Shader* shader;
    TextAsset* source;
};

} // namespace QEL

#endif
