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
// program links with -Wl,--wrap for glBufferData, glTexImage2D and
// glCompressedTexImage2D, records every upload that carries data during
// one load, and finds its bytes in the file (an upload whose bytes the file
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

#include "qel/assets/loaders/ekb_writer.h"
#include "qel/assets/proxy.h"
#include "qel/assets/scene_asset.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "system/libc_compatible/libc_file_system.h"

using namespace QEL;

// ------------------------------------------------------ recorded uploads

namespace {

struct Upload {
    bool texture;    // glTexImage2D or glCompressedTexImage2D, else glBufferData
    bool compressed; // glCompressedTexImage2D
    GLenum target;
    GLint level;
    GLint internalFormat;
    GLsizei width, height;
    GLenum format, type;
    size_t size;
    size_t fileOffset;         // where the bytes lie in the file, when inFile
    bool inFile;
    std::vector<unsigned char> copy; // the bytes, when not inFile
};

bool recording = false;
std::vector<Upload>* recorded = nullptr;

void record(Upload upload, const void* data) {
    upload.inFile = false;
    upload.fileOffset = 0;
    const unsigned char* bytes = (const unsigned char*)data;
    upload.copy.assign(bytes, bytes + upload.size);
    recorded->push_back(std::move(upload));
}

size_t texImageSize(GLsizei width, GLsizei height, GLenum format) {
    size_t channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : format == GL_LUMINANCE_ALPHA ? 2 : 1;
    return (size_t)width * height * channels;
}

} // namespace

extern "C" {
void __real_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void __real_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels);
void __real_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei imageSize, const void* data);

void __wrap_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (recording && data)
        record(Upload{false, false, target, 0, 0, 0, 0, 0, 0, (size_t)size, 0, false, {}}, data);
    __real_glBufferData(target, size, data, usage);
}
void __wrap_glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
    if (recording && pixels)
        record(Upload{true, false, target, level, internalformat, width, height, format, type,
                      texImageSize(width, height, format), 0, false, {}},
               pixels);
    __real_glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
}
void __wrap_glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei imageSize, const void* data) {
    if (recording && data)
        record(Upload{true, true, target, level, (GLint)internalformat, width, height, 0, 0, (size_t)imageSize, 0,
                      false, {}},
               data);
    __real_glCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
}
} // extern "C"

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
    std::vector<Upload> uploads;
    recorded = &uploads;
    recording = true;
    loadOnce(name);
    recording = false;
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
