// What deforming geometry costs the main thread per frame: blending morph
// targets on the CPU into a geometry's buffers (upload included), and a
// skin's joint palette.
//
// Measured on a two-core Xeon VM (RelWithDebInfo build, llvmpipe) while
// another build ran:
//   morph blend, 5,000 vertices with normals:  1 target 0.019 ms,
//                                              8 targets 0.091 ms,
//                                              32 targets 0.37 ms
//   palette of 32 joints, with the shader's rows: 0.70 us
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "qel/assets/proxy.h"
#include "qel/assets/scene_asset.h"
#include "qel/host/ekb_writer.h"
#include "qel/host/memory_file_system.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"

using namespace QEL;

namespace {

const unsigned VERTICES = 5000;

EKBStream floats(unsigned semantic, std::vector<float> values) {
    EKBStream s;
    s.semantic = semantic;
    s.components = 3;
    s.dataType = EKBFormat::DATA_FLOAT;
    s.data = EKBWriter::pack(values);
    return s;
}

// A point cloud of VERTICES points with normals, morphed by `targets`
// targets whose weights all change with time.
std::string morphScene(unsigned targets) {
    EKBScene s;
    EKBGeometry g;
    g.id = "cloud";
    g.primitiveType = EKBFormat::PRIMITIVE_POINTS;
    g.vertexCount = VERTICES;
    std::vector<float> positions, normals;
    for (unsigned v = 0; v < VERTICES; v++) {
        positions.insert(positions.end(), {(float)(v % 100), (float)(v / 100), 0});
        normals.insert(normals.end(), {0, 0, 1});
    }
    g.streams = {floats(POSITION, positions), floats(NORMAL, normals)};
    g.indexCount = 1;
    g.indices = EKBWriter::pack<uint16_t>({0});
    s.geometries.push_back(g);
    EKBNode n;
    n.id = "node";
    n.batches = {{"cloud", ""}};
    s.nodes.push_back(n);
    EKBMorph morph;
    morph.geometry = "cloud";
    for (unsigned t = 0; t < targets; t++) {
        morph.positions.insert(morph.positions.end(), positions.begin(), positions.end());
        morph.normals.insert(morph.normals.end(), normals.begin(), normals.end());
        morph.weights.push_back(EKBChannel::linear({{0, 0}, {1000, 1}}));
    }
    s.extensions.push_back(EKBExtensionRecord::morphs({morph}));
    std::vector<unsigned char> bytes = EKBWriter::write(s);
    return std::string(bytes.begin(), bytes.end());
}

struct Loaded {
    explicit Loaded(const std::string& scene)
        : system(create_system_backend()), context(system->createContext(64, 64)),
          memory(new QELFuzz::MemoryFileSystem()) {
        memory->setFile("scene.EKB", scene);
        proxy.reset(new Proxy(memory, context));
        this->scene = proxy->getSceneAsset("scene.EKB");
    }
    ~Loaded() { proxy.reset(); }

    Managed<System> system;
    Managed<Context> context;
    Managed<QELFuzz::MemoryFileSystem> memory;
    std::unique_ptr<Proxy> proxy;
    SceneAsset* scene;
};

void BM_MorphBlend(benchmark::State& state) {
    Loaded loaded(morphScene((unsigned)state.range(0)));
    Morph& morph = *loaded.scene->getMorphs()[0];
    float time = 0;
    for (auto _ : state) {
        // Another time each frame: new weights, a blend and an upload.
        time += 0.01f;
        morph.apply(time);
    }
    glFinish();
    state.SetItemsProcessed(state.iterations() * VERTICES);
}
BENCHMARK(BM_MorphBlend)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_SkinPalette(benchmark::State& state) {
    // The palette needs nodes and matrices only: no file.
    std::vector<NodeAsset*> nodes;
    Skin skin;
    for (unsigned j = 0; j < Skin::MAX_JOINTS; j++) {
        NodeAsset* n = NodeAsset::create();
        mat4 m;
        m.rotation(0.1f * (float)j, vec3(0, 0, 1));
        n->setAbsoluteTransform(m);
        nodes.push_back(n);
        skin.joints.push_back(n);
        skin.inverseBind.push_back(m);
    }
    std::vector<mat4> palette(Skin::MAX_JOINTS);
    std::vector<vec4> rows(Skin::MAX_JOINTS * 3);
    mat4 meshWorld;
    meshWorld.translation(1, 2, 3);
    for (auto _ : state) {
        skin.computePalette(meshWorld, palette.data());
        Skin::paletteRows(palette.data(), Skin::MAX_JOINTS, rows.data());
        benchmark::DoNotOptimize(rows.data());
    }
    for (NodeAsset* n : nodes)
        n->release();
}
BENCHMARK(BM_SkinPalette)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
