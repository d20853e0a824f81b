/*
 * Pairs a Program with the vertex and fragment shader assets it is tied to. Construction and
 * destruction are private, so instances come only from create. The getters hand back the pointers
 * stored at creation, and either shader pointer may be null.
 */
#ifndef QEL_ASSETS_PROGRAM_ASSET_H
#define QEL_ASSETS_PROGRAM_ASSET_H

#include "qel/assets/shader_asset.h"

namespace QEL {

class ProgramAsset : public Asset {
public:
    // The shader assets may be null.
    static ProgramAsset* create(Program* program, ShaderAsset* vertexShader, ShaderAsset* fragmentShader);
    String getClassName() const override;
    int getType() const override;
    Program* getProgram() const;
    ShaderAsset* getVertexShaderAsset() const;
    ShaderAsset* getFragmentShaderAsset() const;

private:
    ProgramAsset(Program* program, ShaderAsset* vertexShader, ShaderAsset* fragmentShader);
    ~ProgramAsset() override;
    Program* program;
    ShaderAsset* vertexShader;
    ShaderAsset* fragmentShader;
};

} // namespace QEL

#endif
