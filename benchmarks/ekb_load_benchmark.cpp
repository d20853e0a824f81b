// Loading EKB scenes through the proxy on the headless backend's real
// context, next to a plain read of the same file's bytes.
//
//   LargeScene: 200,000 vertices in 20 geometries, 1,000 nodes.
//   Nodes/N:    N nodes (10 roots of N/10 children), one batch and one
//               transformation each, one small geometry.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "qel/assets/loaders/ekb_writer.h"
#include "qel/assets/proxy.h"
#include "qel/assets/scene_asset.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"

using namespace QEL;

namespace {

struct Environment {
    System* system;
    Context* context;
    FileSystem* fileSystem;
    std::string dir;
    Environment() {
        char pattern[] = "/tmp/qel-ekb-bench-XXXXXX";
        dir = mkdtemp(pattern);
        system = create_system_backend();
        context = system->createContext(16, 16, 0);
        fileSystem = new QELImpl::LIBCFileSystem(dir.c_str());
    }
    ~Environment() {
        for (const std::string& f : files)
            std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    std::vector<std::string> files;
};

Environment& env() {
    static Environment e;
    return e;
}

EKBGeometry mesh(const std::string& id, unsigned vertices) {
    EKBGeometry g;
    g.id = id;
    g.vertexCount = vertices;
    std::vector<float> position, normal, uv;
    for (unsigned v = 0; v < vertices; v++) {
        position.insert(position.end(), {(float)v, (float)(v % 7), (float)(v % 13)});
        normal.insert(normal.end(), {0, 0, 1});
        uv.insert(uv.end(), {(float)(v % 2), (float)(v % 3)});
    }
    EKBStream p, n, t;
    p.semantic = POSITION;
    p.data = EKBWriter::pack(position);
    n.semantic = NORMAL;
    n.data = EKBWriter::pack(normal);
    t.semantic = TEXCOORD0;
    t.components = 2;
    t.data = EKBWriter::pack(uv);
    g.streams = {p, n, t};
    std::vector<uint16_t> indices;
    for (unsigned i = 0; i + 2 < vertices && i < 60000; i++)
        indices.insert(indices.end(), {(uint16_t)i, (uint16_t)(i + 1), (uint16_t)(i + 2)});
    g.indexCount = (unsigned)indices.size();
    g.indices = EKBWriter::pack(indices);
    return g;
}

EKBScene sceneOf(unsigned geometries, unsigned verticesEach, unsigned nodes) {
    EKBScene s;
    s.id = "bench";
    for (unsigned i = 0; i < geometries; i++)
        s.geometries.push_back(mesh("g" + std::to_string(i), verticesEach));
    const unsigned roots = 10;
    for (unsigned r = 0; r < roots; r++) {
        EKBNode root;
        root.id = "root" + std::to_string(r);
        for (unsigned c = 0; c < nodes / roots - 1; c++) {
            EKBNode child;
            child.id = "n" + std::to_string(r) + "_" + std::to_string(c);
            child.batches = {{"g" + std::to_string(c % geometries), ""}};
            EKBTransformation t;
            t.code = EKBFormat::TRANSFORM_TRANSLATE;
            t.animation = {EKBChannel::constant((float)c), EKBChannel::linear({{0, 0}, {1, 1}}),
                           EKBChannel::constant(0)};
            child.transformations = {t};
            root.children.push_back(child);
        }
        s.nodes.push_back(root);
    }
    return s;
}

std::string writeScene(const std::string& name, const EKBScene& scene) {
    std::vector<unsigned char> bytes = EKBWriter::write(scene);
    std::string path = env().dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    env().files.push_back(path);
    return name;
}

void loadScene(benchmark::State& state, const std::string& name) {
    for (auto _ : state) {
        Proxy* proxy = new Proxy(env().fileSystem, env().context);
        SceneAsset* scene = proxy->getSceneAsset(name.c_str());
        benchmark::DoNotOptimize(scene);
        delete proxy;
    }
}

void readBytes(benchmark::State& state, const std::string& name) {
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        Managed<InputStream> in(env().fileSystem->createInputStream(name.c_str()));
        buffer.resize(in->getLength());
        in->read(buffer.data(), 1, (unsigned)buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)buffer.size());
}

const std::string& largeScene() {
    static std::string name = writeScene("large.EKB", sceneOf(20, 10000, 1000));
    return name;
}

void BM_LoadLargeScene(benchmark::State& state) { loadScene(state, largeScene()); }
void BM_ReadLargeSceneBytes(benchmark::State& state) { readBytes(state, largeScene()); }

void BM_LoadNodes(benchmark::State& state) {
    unsigned nodes = (unsigned)state.range(0);
    std::string name = writeScene("nodes" + std::to_string(nodes) + ".EKB", sceneOf(1, 3, nodes));
    loadScene(state, name);
}

} // namespace

BENCHMARK(BM_LoadLargeScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLargeSceneBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNodes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
