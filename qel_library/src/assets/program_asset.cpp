/*
 * ProgramAsset wraps a linked Program together with the optional vertex and fragment ShaderAssets
 * it came from, and holds a reference to each non-null one for as long as it lives; create rejects
 * a null program so that the constructor and destructor can use it unchecked.
 */
#include "qel/assets/program_asset.h"

#include "qel/exceptions/exception.h"

namespace QEL {

// Expects p to be non-null, which create checks; either shader may be null.
ProgramAsset::ProgramAsset(Program* p, ShaderAsset* vs, ShaderAsset* fs)
    : program(p), vertexShader(vs), fragmentShader(fs) {
    program->addRef();
    if (vertexShader)
        vertexShader->addRef();
    if (fragmentShader)
        fragmentShader->addRef();
}

ProgramAsset::~ProgramAsset() {
    program->release();
    if (vertexShader)
        vertexShader->release();
    if (fragmentShader)
        fragmentShader->release();
}

ProgramAsset* ProgramAsset::create(Program* program, ShaderAsset* vertexShader, ShaderAsset* fragmentShader) {
    if (!program)
        throw Exception("Program was NULL");
    return new ProgramAsset(program, vertexShader, fragmentShader);
}

String ProgramAsset::getClassName() const { return "ProgramAsset"; }

int ProgramAsset::getType() const { return ASSET_PROGRAM; }

Program* ProgramAsset::getProgram() const { return program; }

ShaderAsset* ProgramAsset::getVertexShaderAsset() const { return vertexShader; }

ShaderAsset* ProgramAsset::getFragmentShaderAsset() const { return fragmentShader; }

} // namespace QEL
