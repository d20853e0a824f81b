// The sweep over Debian's assimp-testmodels: every model file of the
// package (every file whose extension assimp claims) that assimp itself
// imports converts with the qel-import program, loads back through the
// proxy into the viewer's scene with nothing alive once it is gone, and
// renders a frame that is not blank; every file assimp refuses makes
// qel-import fail with one line and status 1, leaving nothing behind. The
// conversions run two at a time beside this thread, which draws each
// result with the viewer's own code on one real context (starting a
// program costs the driver's set-up each time), and runs the
// qel-view-headless program itself on the first model of every folder.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "gl_fixture.h"
#include "image_files.h"
#include "program_run.h"
#include "qel/assets/proxy.h"
#include "qel/system/object_monitor.h"
#include "scene_conversion.h"
#include "scene_geometry.h"
#include "system/libc_compatible/libc_file_system.h"
#include "test_support.h"
#include "viewer_scene.h"

using namespace QEL;

namespace {

const std::string MODELS = "/usr/share/assimp/models/";

// Files assimp reads that are bad input all the same: their refusal and
// the problem its line must name.
const std::pair<const char*, const char*> BAD_INPUT[] = {
    {"glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", "non-finite position"},
    {"glTF2/IndexOutOfRange/IndexOutOfRange.gltf", "indices out of range"},
    {"PLY/pond.0.ply", "non-finite position"},
    {"glTF2/TestNoRootNode/SceneWithoutNodes.gltf", "no geometry"},
    {"IRR/instancing.irr", "no geometry"},
    {"MDL/MDL (HL1)/manT.mdl", "no geometry"},
    {"OBJ/box_UTF16BE.obj", "no geometry"},
    {"OpenGEX/empty_camera.ogex", "no geometry"},
    {"OpenGEX/light_issue1262.ogex", "no geometry"},
};

const char* badInputProblem(const std::string& model) {
    for (const auto& b : BAD_INPUT)
        if (model == b.first)
            return b.second;
    return nullptr;
}

std::vector<std::string> modelFiles() {
    Assimp::Importer importer;
    std::vector<std::string> found;
    std::vector<std::string> pending = {""};
    while (!pending.empty()) {
        std::string folder = pending.back();
        pending.pop_back();
        DIR* d = opendir((MODELS + folder).c_str());
        while (dirent* e = d ? readdir(d) : nullptr) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            std::string relative = folder + name;
            struct stat s;
            if (stat((MODELS + relative).c_str(), &s) != 0)
                continue;
            if (S_ISDIR(s.st_mode))
                pending.push_back(relative + "/");
            else if (name.rfind('.') != std::string::npos && importer.IsExtensionSupported(name.substr(name.rfind('.'))))
                found.push_back(relative);
        }
        if (d)
            closedir(d);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// What the programs made of one file.
struct Outcome {
    std::string model;
    std::string folder;
    bool assimpImports = false;
    ProgramResult conversion;
    bool neededMissingImagesDropped = false;
    ProgramResult view; // where the program ran
};

Outcome process(const std::string& model, const std::string& folder) {
    Outcome o;
    o.model = model;
    o.folder = folder;
    {
        Assimp::Importer importer;
        o.assimpImports = importer.ReadFile(MODELS + model, QelImport::postProcessFlags()) != nullptr;
    }
    std::string out = folder + "/model.EKB";
    o.conversion = runProgram(QEL_IMPORT, {MODELS + model, out});
    // A file that names an image the package lacks converts without the
    // map, and says so.
    o.neededMissingImagesDropped =
        o.conversion.status == 0 && o.conversion.err.find("not found (looked for") != std::string::npos;
    return o;
}

// Whether anything of the scene can cover a pixel: a point, a line of
// some length, a triangle of some area.
bool drawsSomething(SceneAsset* scene) {
    for (unsigned i = 0; i < scene->getAssetCount(ASSET_GEOMETRY); i++) {
        auto* g = static_cast<GeometryAsset*>(scene->getAsset(ASSET_GEOMETRY, i));
        const VertexElement* position = elementOf(g, POSITION);
        if (!position || !g->getIndexBuffer() || g->getPrimitiveCount() == 0)
            continue;
        auto at = [&](unsigned index) {
            unsigned v = g->indexData(index);
            return vec3(floatOf(g, position, v, 0), floatOf(g, position, v, 1), floatOf(g, position, v, 2));
        };
        GLenum type = g->getPrimitiveType();
        for (unsigned p = 0; p < g->getPrimitiveCount(); p++) {
            if (type == GL_POINTS)
                return true;
            if (type == GL_LINES && (at(p * 2 + 1) - at(p * 2)).length() > 0)
                return true;
            if (type == GL_TRIANGLES) {
                vec3 a = at(p * 3), b = at(p * 3 + 1), c = at(p * 3 + 2);
                float scale = std::max({(b - a).length(), (c - a).length(), 1e-30f});
                if ((b - a).crossProduct(c - a).length() > 1e-6f * scale * scale)
                    return true;
            }
        }
    }
    return false;
}

bool notBackground(const unsigned char* rgb) {
    int d = 0;
    for (int c = 0; c < 3; c++)
        d += std::abs(rgb[c] - (int)std::lround(QelView::BACKGROUND[c] * 255));
    return d > 6;
}

// Pixels of a frame the program wrote that differ from the background.
unsigned drawnPixels(const std::string& png) {
    PngImage picture;
    std::string error;
    if (!decodePng(readFile(png), picture, error))
        return 0;
    unsigned channels = picture.colorType == 6 ? 4 : 3, n = 0;
    for (size_t i = 0; i + 2 < picture.rows.size(); i += channels)
        n += notBackground(&picture.rows[i]) ? 1 : 0;
    return n;
}

std::string folderOf(const std::string& model) { return model.substr(0, model.find('/')); }

// The frame size of the sweep.
const unsigned WIDTH = 160, HEIGHT = 120;

class ContentSweep : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        context->release();
        context = system->createContext(WIDTH, HEIGHT, 0);
        dataFiles = new QELImpl::LIBCFileSystem(QEL_VIEW_DATA_DIR);
    }
    void TearDown() override {
        dataFiles->release();
        GLFixture::TearDown();
    }

    // Loads the converted model into the viewer's scene and draws its first
    // frame with the orbiting camera; the pixels that are not background.
    unsigned drawInViewer(const std::string& folder) {
        FileSystem* sceneFiles = new QELImpl::LIBCFileSystem(folder.c_str());
        FileSystemUnion* files = new FileSystemUnion();
        files->addFileSystem(sceneFiles);
        files->addFileSystem(dataFiles);
        unsigned drawn = 0;
        try {
            QelView::ViewerScene viewer(files, context, "model.EKB", QelView::ViewSettings());
            viewer.selectCamera(viewer.getCameraCount() - 1);
            viewer.render(1.0f / 25);
            std::vector<unsigned char> rgba(WIDTH * HEIGHT * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            for (size_t i = 0; i < rgba.size(); i += 4)
                drawn += notBackground(&rgba[i]) ? 1 : 0;
        } catch (...) {
            files->release();
            sceneFiles->release();
            throw;
        }
        files->release();
        sceneFiles->release();
        return drawn;
    }

    FileSystem* dataFiles = nullptr;
};

} // namespace

TEST_F(ContentSweep, EverySampleAssimpImportsConvertsLoadsAndRendersAndEveryOtherFailsCleanly) {
    std::vector<std::string> models = modelFiles();
    ASSERT_GT(models.size(), 300u);
    TempDir work;

    // Two workers run the programs; this thread loads what they converted.
    std::atomic<size_t> next(0);
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Outcome> done;
    auto worker = [&]() {
        for (size_t i; (i = next++) < models.size();) {
            std::string folder = work.path() + "/" + std::to_string(i);
            std::filesystem::create_directories(folder);
            Outcome o = process(models[i], folder);
            std::lock_guard<std::mutex> hold(lock);
            done.push_back(std::move(o));
            ready.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; w++)
        workers.emplace_back(worker);

    unsigned converted = 0, withoutMissingImages = 0, refusedByAssimp = 0, badInput = 0, failures = 0;
    unsigned viewerRuns = 0;
    std::set<std::string> programFolders;
    auto fail = [&](const Outcome& o, const std::string& why) {
        failures++;
        ADD_FAILURE() << o.model << ": " << why << "\n  qel-import status " << o.conversion.status << ": "
                      << o.conversion.err << "  qel-view-headless status " << o.view.status << ": " << o.view.out;
    };
    for (size_t handled = 0; handled < models.size(); handled++) {
        Outcome o;
        {
            std::unique_lock<std::mutex> hold(lock);
            ready.wait(hold, [&] { return !done.empty(); });
            o = std::move(done.front());
            done.pop_front();
        }
        const std::string& err = o.conversion.err;
        bool oneLine = err.compare(0, 12 + MODELS.size(), "qel-import: " + MODELS) == 0 &&
                       err.find('\n') == err.size() - 1;
        const char* expectedProblem = o.assimpImports ? badInputProblem(o.model) : "assimp cannot read it";
        if (expectedProblem) {
            if (o.conversion.status != 1 || !oneLine || err.find(expectedProblem) == std::string::npos)
                fail(o, std::string("should fail with one line naming \"") + expectedProblem + "\"");
            else if (!filesIn(o.folder).empty())
                fail(o, "left files behind");
            else
                (o.assimpImports ? badInput : refusedByAssimp)++;
        } else if (o.conversion.status != 0) {
            fail(o, "assimp imports it but it did not convert");
        } else {
            // The fixture's system and context stay alive; everything else
            // the load made must be gone with the proxy.
            unsigned alive = ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount();
            bool loaded = false, drawable = false;
            {
                FileSystem* files = new QELImpl::LIBCFileSystem(o.folder.c_str());
                Proxy* proxy = new Proxy(files, context);
                try {
                    drawable = drawsSomething(proxy->getSceneAsset("model.EKB"));
                    loaded = true;
                } catch (const Exception& e) {
                    fail(o, std::string("does not load: ") + e.getMessage().getCharString());
                }
                delete proxy;
                files->release();
            }
            if (ObjectMonitor::getCreatedObjectCount() - ObjectMonitor::getDeletedObjectCount() != alive)
                fail(o, "objects alive after the proxy was released");
            // The context keeps the program and buffers of its last draw
            // until the next one; the fixture's teardown finds anything the
            // viewer's scene left.
            unsigned drawn = 0;
            if (loaded) {
                try {
                    drawn = drawInViewer(o.folder);
                } catch (const Exception& e) {
                    loaded = false;
                    fail(o, std::string("the viewer cannot draw it: ") + e.getMessage().getCharString());
                }
            }
            if (loaded && drawable && drawn == 0)
                fail(o, "its frame is blank");
            if (loaded && programFolders.insert(folderOf(o.model)).second) {
                o.view = runProgram(QEL_VIEW_HEADLESS,
                                    {o.folder + "/model.EKB", "-w", "160", "-h", "120", "-f", "1", "1", "-fr", "25",
                                     "--orbit", "--screenshot", o.folder + "/frame.png"},
                                    {"ASAN_OPTIONS=detect_leaks=0"});
                if (o.view.status != 0)
                    fail(o, "qel-view-headless failed");
                else if (drawable && drawnPixels(o.folder + "/frame.png") == 0)
                    fail(o, "the frame qel-view-headless wrote is blank");
                viewerRuns++;
            }
            if (loaded) {
                converted++;
                withoutMissingImages += o.neededMissingImagesDropped ? 1 : 0;
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(o.folder, ignored);
    }
    for (std::thread& t : workers)
        t.join();
    char counts[400];
    snprintf(counts, sizeof counts,
             "content sweep: %zu model files: %u converted, loaded and rendered (%u of them with missing images "
             "dropped; %u also through qel-view-headless), %u refused by assimp, %u refused by the converter as "
             "bad input, %u failures\n",
             models.size(), converted, withoutMissingImages, viewerRuns, refusedByAssimp, badInput, failures);
    fputs(counts, stdout);
    RecordProperty("counts", counts);
    EXPECT_EQ(failures, 0u);
}
