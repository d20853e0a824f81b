// Descriptors with search-path suffixes and the files they may find (the
// input format is descriptor_input.h's): programs, shaders, texts, 2D
// textures with optional levels, bitmaps and scenes by file name, all
// through the proxy, its search-path union and the nested requests the
// loaders make, on a real context.

#include "descriptor_input.h"
#include "fuzz_harness.h"

using namespace QEL;

namespace {

int typeOfLetter(char letter) {
    switch (letter) {
    case 'B':
        return ASSET_BITMAP2D;
    case 'T':
        return ASSET_TEXTURE2D;
    case 'X':
        return ASSET_TEXT;
    case 'V':
        return ASSET_VERTEX_SHADER;
    case 'F':
        return ASSET_FRAGMENT_SHADER;
    case 'P':
        return ASSET_PROGRAM;
    case 'S':
        return ASSET_SCENE;
    case 'C':
        return ASSET_TEXTURE_CUBE;
    default:
        return -1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QELFuzz::DescriptorInput input = QELFuzz::decodeDescriptorInput(std::string((const char*)data, size));
    int type = typeOfLetter(input.type);
    if (type < 0)
        return 0;
    for (const auto& file : input.files)
        QELFuzz::files()->setFile(file.first, file.second);
    QELFuzz::runInput([&](Proxy* proxy) {
        // Loaded or refused, the proxy is back on its own file system.
        auto checkFileSystem = [&]() {
            if (proxy->getFileSystem() != QELFuzz::files())
                QELFuzz::fail("the proxy kept a search-path file system after the request");
        };
        String descriptor(input.descriptor.data(), (unsigned)input.descriptor.size());
        Asset* asset = nullptr;
        try {
            asset = proxy->getAsset(type, descriptor);
        } catch (const Exception&) {
            checkFileSystem();
            throw;
        }
        checkFileSystem();
        if (asset->getType() != type)
            QELFuzz::fail("asked for type " + std::to_string(type) + ", got " +
                          asset->getClassName().getCharString());
    });
    return 0;
}
