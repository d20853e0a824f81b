/*
 * Builds a ProgramAsset from a descriptor naming a vertex and a fragment shader. The proxy
 * supplies both shader assets, the context links a program from their shaders, and the asset keeps
 * the descriptor it came from.
 */
#include "qel/assets/loaders/program_loader.h"

#include "assets/descriptor.h"
#include "qel/assets/proxy.h"
#include "qel/exceptions/exception.h"
#include "qel/templates/managed.h"

namespace QEL {

ProgramLoader* ProgramLoader::create() { return new ProgramLoader(); }

String ProgramLoader::getClassName() const { return "ProgramLoader"; }

bool ProgramLoader::canLoad(int type) { return type == ASSET_PROGRAM; }

Asset* ProgramLoader::loadAsset(int type, String descriptor, Proxy* proxy) {
    // Unlike the other loaders here, a wrong type throws instead of returning null.
    if (type != ASSET_PROGRAM)
        throw Exception("Can't load this asset type");
    ProgramDescriptor shaders = parseProgramDescriptor(descriptor);
    ShaderAsset* vertexShader = proxy->getVertexShaderAsset(shaders.vertexShader);
    ShaderAsset* fragmentShader = proxy->getFragmentShaderAsset(shaders.fragmentShader);
    Managed<Program> program(
        proxy->getContext()->createProgram(vertexShader->getShader(), fragmentShader->getShader()));
    ProgramAsset* asset = ProgramAsset::create(program, vertexShader, fragmentShader);
    asset->descriptor = descriptor;
    return asset;
}

} // namespace QEL
