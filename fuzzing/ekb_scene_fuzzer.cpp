// EKB scene files in stream form, as a scene embedded in another stream
// would arrive: bytes -> EKBLoader -> geometry buffers, vertex
// declarations, textures (through the bitmap decoders and the texture
// loader), shaders and programs on a real context. The side files the
// sample scenes name (a.png, a.frag, ...) are always present. After a
// successful load every animation is sampled.

#include "fuzz_harness.h"
#include "qel/assets/scene_asset.h"
#include "qel/templates/managed.h"
#include "seed_content.h"

using namespace QEL;

namespace {

const float SAMPLE_TIMES[] = {-1.0f, 0.0f, 0.5f, 1.0f, 2.5f, 1e6f};

void sampleAttributes(AttributeContainerAsset* container) {
    for (unsigned i = 0; i < container->getAttributeCount(); i++) {
        Attribute* attribute = container->getAttribute(i);
        std::vector<float> values(attribute->getComponentCount());
        for (float t : SAMPLE_TIMES)
            attribute->getValue(t, values.data());
    }
}

// A node's transformations may be of a kind that cannot be sampled (skew),
// which ends that node only.
void sampleNode(NodeAsset* node) {
    try {
        for (float t : SAMPLE_TIMES)
            node->sampleLocalTransform(t);
    } catch (const Exception&) {
    }
}

void sampleAnimations(SceneAsset* scene) {
    for (unsigned i = 0; i < scene->getAssetCount(ASSET_NODE); i++)
        sampleNode(static_cast<NodeAsset*>(scene->getAsset(ASSET_NODE, i)));
    const int containers[] = {ASSET_LIGHT, ASSET_CAMERA, ASSET_MATERIAL};
    for (int type : containers)
        for (unsigned i = 0; i < scene->getAssetCount(type); i++)
            sampleAttributes(static_cast<AttributeContainerAsset*>(scene->getAsset(type, i)));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const auto& file : QELFuzz::sceneSideFiles())
        QELFuzz::files()->setResidentFile(file.first, file.second);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QELFuzz::runInput([&](Proxy* proxy) {
        Managed<InputStream> stream(new QELFuzz::MemoryInputStream(data, size));
        Asset* asset = proxy->getAsset(ASSET_SCENE, stream, "fuzz.EKB");
        SceneAsset* scene = dynamic_cast<SceneAsset*>(asset);
        if (!scene)
            QELFuzz::fail("the scene loader returned a " + std::string(asset->getClassName().getCharString()));
        sampleAnimations(scene);
    });
    return 0;
}
