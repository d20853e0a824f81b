// Loading EKB scenes through the proxy on the headless backend's real
// context, next to the least a load has to do: a plain read of the file's
// bytes followed by the same buffer and texture uploads issued as raw GL
// calls, from the bytes just read.
//
//   LargeScene: 200,000 vertices in 20 geometries, 1,000 nodes.
//   Nodes/N:    N nodes (10 roots of N/10 children), one batch and one
//               transformation each, one small geometry.
//
// The uploads of the reference are those one engine load makes: this
// program records the GL calls on their way to the driver (the tests' GL
// call recorder), keeps every upload that carries data during one load,
// and finds its bytes in the file (an upload whose bytes the file
// does not hold, a decoded image, is replayed from a copy). Both loops give
// their GL objects back at the end of each iteration, as deleting the proxy
// does.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gl_call_recorder.h"
#include "qel/assets/proxy.h"
#include "qel/assets/scene_asset.h"
#include "qel/host/ekb_writer.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"

using namespace QEL;

// ------------------------------------------------------ recorded uploads

namespace {

// One upload of a load, as the reference issues it again.
struct Upload {
    bool texture;    // glTexImage2D or glCompressedTexImage2D, else glBufferData
    bool compressed; // glCompressedTexImage2D
    GLenum target;
    GLint level;
    GLint internalFormat;
    GLsizei width, height;
    GLenum format, type;
    size_t size;
    size_t fileOffset;               // where the bytes lie in the file, when inFile
    bool inFile;
    std::vector<unsigned char> copy; // the bytes, when not inFile
};

// The uploads that carried data among the recorded calls, with their bytes.
std::vector<Upload> recordedUploads() {
    std::vector<Upload> uploads;
    for (GLCall& call : glCallLog()) {
        if (call.bytes.empty())
            continue;
        const std::vector<uintptr_t>& a = call.args;
        Upload u{};
        if (call.name == "glBufferData") {
            u.target = (GLenum)a[0];
        } else if (call.name == "glTexImage2D" || call.name == "glCompressedTexImage2D") {
            u.texture = true;
            u.compressed = call.name == "glCompressedTexImage2D";
            u.target = (GLenum)a[0];
            u.level = (GLint)a[1];
            u.width = (GLsizei)a[2];
            u.height = (GLsizei)a[3];
            u.internalFormat = (GLint)a[4];
            u.format = (GLenum)a[4];
            u.type = u.compressed ? 0 : (GLenum)a[5];
        } else {
            continue;
        }
        u.size = call.bytes.size();
        u.copy = std::move(call.bytes);
        uploads.push_back(std::move(u));
    }
    return uploads;
}

} // namespace

namespace {

struct Environment {
    System* system;
    Context* context;
    FileSystem* fileSystem;
    std::string dir;
    Environment() {
        char pattern[] = "/tmp/qel-ekb-bench-XXXXXX";
        dir = mkdtemp(pattern);
        // Only the reference's one recorded load is recorded.
        setGLCallRecording(false);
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

// Out of line, so a profiler can count exactly one load.
__attribute__((noinline)) void loadOnce(const std::string& name) {
    Proxy* proxy = new Proxy(env().fileSystem, env().context);
    SceneAsset* scene = proxy->getSceneAsset(name.c_str());
    benchmark::DoNotOptimize(scene);
    delete proxy;
}

void loadScene(benchmark::State& state, const std::string& name) {
    for (auto _ : state)
        loadOnce(name);
}

// The file's bytes with one read(2) into a buffer kept between iterations.
void readFile(const std::string& path, std::vector<unsigned char>& buffer) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    off_t length = lseek(fd, 0, SEEK_END);
    lseek(fd, 0, SEEK_SET);
    buffer.resize((size_t)length);
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t got = read(fd, buffer.data() + done, buffer.size() - done);
        if (got <= 0)
            break;
        done += (size_t)got;
    }
    close(fd);
}

// The uploads one engine load of the file makes, located in its bytes.
std::vector<Upload> uploadsOf(const std::string& name, const std::vector<unsigned char>& file) {
    glCallLog().clear();
    setGLCallBytesKept(true);
    setGLCallRecording(true);
    loadOnce(name);
    setGLCallRecording(false);
    setGLCallBytesKept(false);
    std::vector<Upload> uploads = recordedUploads();
    glCallLog().clear();
    size_t searchFrom = 0;
    for (Upload& u : uploads) {
        // Uploads come in file order; search on from the last one found.
        for (size_t from : {searchFrom, (size_t)0}) {
            const void* at = from < file.size() && u.size <= file.size() - from
                                 ? memmem(file.data() + from, file.size() - from, u.copy.data(), u.size)
                                 : nullptr;
            if (at) {
                u.inFile = true;
                u.fileOffset = (size_t)((const unsigned char*)at - file.data());
                searchFrom = u.fileOffset + u.size;
                u.copy.clear();
                break;
            }
        }
    }
    return uploads;
}

void readAndUpload(benchmark::State& state, const std::string& name) {
    const std::string path = env().dir + "/" + name;
    std::vector<unsigned char> file;
    readFile(path, file);
    const std::vector<Upload> uploads = uploadsOf(name, file);
    std::vector<GLuint> buffers, textures;
    size_t uploadedBytes = 0;
    for (auto _ : state) {
        readFile(path, file);
        for (const Upload& u : uploads) {
            const void* data = u.inFile ? (const void*)(file.data() + u.fileOffset) : (const void*)u.copy.data();
            if (u.texture) {
                // One texture per base level; smaller levels go to the last one.
                if (u.level == 0 || textures.empty()) {
                    GLuint t = 0;
                    glGenTextures(1, &t);
                    textures.push_back(t);
                    glBindTexture(u.target == GL_TEXTURE_2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP, t);
                }
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                if (u.compressed)
                    __real_glCompressedTexImage2D(u.target, u.level, (GLenum)u.internalFormat, u.width, u.height, 0,
                                                  (GLsizei)u.size, data);
                else
                    __real_glTexImage2D(u.target, u.level, u.internalFormat, u.width, u.height, 0, u.format, u.type,
                                        data);
            } else {
                GLuint b = 0;
                glGenBuffers(1, &b);
                buffers.push_back(b);
                glBindBuffer(u.target, b);
                __real_glBufferData(u.target, (GLsizeiptr)u.size, data, GL_STATIC_DRAW);
            }
        }
        glDeleteBuffers((GLsizei)buffers.size(), buffers.data());
        glDeleteTextures((GLsizei)textures.size(), textures.data());
        buffers.clear();
        textures.clear();
        benchmark::DoNotOptimize(file.data());
    }
    unsigned fromFile = 0;
    for (const Upload& u : uploads) {
        uploadedBytes += u.size;
        fromFile += u.inFile;
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)file.size());
    state.counters["uploads"] = (double)uploads.size();
    state.counters["from_file"] = (double)fromFile;
    state.counters["uploaded_MiB"] = (double)uploadedBytes / (1024.0 * 1024.0);
}

const std::string& largeScene() {
    static std::string name = writeScene("large.EKB", sceneOf(20, 10000, 1000));
    return name;
}

const std::string& nodeScene(unsigned nodes) {
    static std::vector<std::pair<unsigned, std::string>> made;
    for (const auto& m : made)
        if (m.first == nodes)
            return m.second;
    made.emplace_back(nodes, writeScene("nodes" + std::to_string(nodes) + ".EKB", sceneOf(1, 3, nodes)));
    return made.back().second;
}

void BM_LoadLargeScene(benchmark::State& state) { loadScene(state, largeScene()); }
void BM_ReadAndUploadLargeScene(benchmark::State& state) { readAndUpload(state, largeScene()); }

void BM_LoadNodes(benchmark::State& state) { loadScene(state, nodeScene((unsigned)state.range(0))); }
void BM_ReadAndUploadNodes(benchmark::State& state) { readAndUpload(state, nodeScene((unsigned)state.range(0))); }

} // namespace

BENCHMARK(BM_LoadLargeScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndUploadLargeScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadNodes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndUploadNodes)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
