#include "scene_conversion.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/Importer.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "import_error.h"
#include "model_folder.h"
#include "qel/assets/skin.h"
#include "source_counts.h"

namespace QelImport {

namespace {

// Keeps assimp's warnings and errors of one import.
class LogCapture : public Assimp::LogStream {
public:
    explicit LogCapture(std::vector<std::string>& lines) : lines(lines) {}
    void write(const char* message) override { lines.push_back(message); }

private:
    std::vector<std::string>& lines;
};

// Assimp's logger is process-wide; it lives for one import.
class ImportLog {
public:
    ImportLog() {
        Assimp::DefaultLogger::create("", Assimp::Logger::NORMAL, 0);
        Assimp::DefaultLogger::get()->attachStream(new LogCapture(lines),
                                                   Assimp::Logger::Warn | Assimp::Logger::Err);
    }
    ~ImportLog() { Assimp::DefaultLogger::kill(); }
    std::vector<std::string> lines;
};

// Some of assimp's importers print to the standard streams themselves
// (the OpenGEX one does); while one reads, both go to /dev/null so that the
// program's own lines are all it prints.
class QuietStandardStreams {
public:
    QuietStandardStreams() {
        fflush(stdout);
        fflush(stderr);
        int sink = open("/dev/null", O_WRONLY);
        for (int fd = 1; fd <= 2; fd++) {
            saved[fd - 1] = sink >= 0 ? dup(fd) : -1;
            if (saved[fd - 1] >= 0)
                dup2(sink, fd);
        }
        if (sink >= 0)
            close(sink);
    }
    ~QuietStandardStreams() {
        fflush(stdout);
        fflush(stderr);
        std::cout.flush();
        std::cerr.flush();
        for (int fd = 1; fd <= 2; fd++)
            if (saved[fd - 1] >= 0) {
                dup2(saved[fd - 1], fd);
                close(saved[fd - 1]);
            }
    }

private:
    int saved[2];
};

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

const char VALIDATION_FAILED[] = "Validation failed: ";

// What assimp's validation refuses that the converter takes on its own: a
// mesh without faces is a point cloud, a mesh without vertices draws
// nothing, a camera or light without a node and an empty child entry are
// reported as dropped, and a scene without meshes is refused as one with
// nothing to draw. A file refused for one of these alone is read again
// without validation.
bool handledWithoutValidation(const std::string& error) {
    if (error.compare(0, sizeof VALIDATION_FAILED - 1, VALIDATION_FAILED) != 0)
        return false;
    for (const char* shape : {"contains no faces", "contains no vertices", "has no corresponding node in the scene graph",
                              "A node of the scene-graph is nullptr", "mNumMeshes is 0"})
        if (error.find(shape) != std::string::npos)
            return true;
    return false;
}

std::string readFailure(const std::string& error) {
    std::string e = trimmed(error);
    if (e.compare(0, sizeof VALIDATION_FAILED - 1, VALIDATION_FAILED) == 0)
        return "assimp cannot read it: its validation refuses the scene (" + e.substr(sizeof VALIDATION_FAILED - 1) + ")";
    return "assimp cannot read it: " + e;
}

// Triangles, lines and points written.
unsigned long long primitivesOf(const QEL::EKBScene& scene) {
    unsigned long long n = 0;
    for (const QEL::EKBGeometry& g : scene.geometries)
        n += g.indexCount / (g.primitiveType == QEL::EKBFormat::PRIMITIVE_POINTS  ? 1
                             : g.primitiveType == QEL::EKBFormat::PRIMITIVE_LINES ? 2
                                                                                  : 3);
    return n;
}

} // namespace

unsigned postProcessFlags() {
    return aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace |
           aiProcess_JoinIdenticalVertices | aiProcess_GenUVCoords | aiProcess_TransformUVCoords | aiProcess_FlipUVs |
           aiProcess_LimitBoneWeights | aiProcess_SplitByBoneCount;
}

Conversion convertFile(const std::string& path, const Options& options) {
    struct stat s;
    if (stat(path.c_str(), &s) != 0)
        throw ImportError(std::string("cannot open it: ") + std::strerror(errno));
    if (!S_ISREG(s.st_mode))
        throw ImportError("it is not a file");
    ModelFolder folder(path, options.allowOutsidePaths);
    std::set<std::string> refused;
    ImportLog log;
    // A fresh importer for each read: the OpenGEX importer frees its scene's
    // lights twice when the same importer reads again.
    std::unique_ptr<Assimp::Importer> importer;
    const aiScene* scene;
    auto read = [&](unsigned flags) {
        importer.reset(new Assimp::Importer());
        // Four joints a vertex and a palette a draw, as the engine skins.
        importer->SetPropertyInteger(AI_CONFIG_PP_LBW_MAX_WEIGHTS, 4);
        importer->SetPropertyInteger(AI_CONFIG_PP_SBBC_MAX_BONES, (int)QEL::Skin::MAX_JOINTS);
        importer->SetIOHandler(new ModelFolderIOSystem(folder, refused)); // the importer owns it
        QuietStandardStreams quiet;
        return importer->ReadFile(path, flags);
    };
    // Validation first: assimp's later steps read out of bounds on scenes
    // it refuses (a PLY face index past the vertices corrupted the heap; a
    // Quake 3 .pk3 level is reported to crash them).
    scene = read(aiProcess_ValidateDataStructure | postProcessFlags());
    if (!scene && handledWithoutValidation(importer->GetErrorString())) {
        log.lines.clear();
        scene = read(postProcessFlags());
    }
    std::string outside;
    for (const std::string& file : refused)
        outside += std::string(outside.empty() ? "" : ", ") + file;
    const std::string outsideNote =
        "the model names files outside its folder, not read (--allow-outside-paths reads them): " + outside;
    if (!scene)
        throw ImportError(readFailure(importer->GetErrorString()) + (outside.empty() ? "" : "; " + outsideNote));
    // Some importers drop such faces and say so only in a warning.
    for (const std::string& line : log.lines)
        if (line.find("out-of-range") != std::string::npos || line.find("out of range") != std::string::npos) {
            std::string message = trimmed(line);
            size_t colon = message.find(": ");
            throw ImportError("assimp found indices out of range (" +
                              (colon == std::string::npos ? message : message.substr(colon + 2)) + ")");
        }
    if (!outside.empty() && options.strict)
        throw ImportError(outsideNote);
    Conversion conversion = convertScene(scene, path, options);
    if (!outside.empty())
        conversion.report.dropped(outsideNote);
    SourceCounts source = sourceCounts(path);
    if (source.known)
        conversion.report.held(source.description);
    std::string shortfall = primitiveShortfall(source, primitivesOf(conversion.scene));
    if (!shortfall.empty()) {
        if (options.strict)
            throw ImportError(shortfall);
        conversion.report.dropped("faces: " + shortfall);
    }
    return conversion;
}

} // namespace QelImport
