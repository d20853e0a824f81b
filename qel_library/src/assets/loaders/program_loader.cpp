#include "qel/assets/loaders/program_loader.h"

#include "qel/assets/proxy.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"

namespace QEL {

ProgramLoader* ProgramLoader::create() { return new ProgramLoader(); }

String ProgramLoader::getClassName() const { return "ProgramLoader"; }

bool ProgramLoader::canLoad(int type) { return type == ASSET_PROGRAM; }

Asset* ProgramLoader::loadAsset(int type, String descriptor, Proxy* proxy) {
    if (type != ASSET_PROGRAM)
        throw Exception("Can't load this asset type");
    Array<String> pieces;
    descriptor.split(';', pieces);
    if (pieces.getSize() != 2)
        throw Exception("Not a valid ProgramAsset descriptor");
    ShaderAsset* vertexShader = proxy->getVertexShaderAsset(pieces[0]);
    ShaderAsset* fragmentShader = proxy->getFragmentShaderAsset(pieces[1]);
    Managed<Program> program(
        proxy->getContext()->createProgram(vertexShader->getShader(), fragmentShader->getShader()));
    ProgramAsset* asset = ProgramAsset::create(program, vertexShader, fragmentShader);
    asset->descriptor = descriptor;
    return asset;
}

} // namespace QEL
