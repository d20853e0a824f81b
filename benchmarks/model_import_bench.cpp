// The largest models of Debian's assimp-testmodels: converted by
// qel-import's code (assimp's reading, the conversion and the EKB bytes),
// and loaded by the viewer (the scene through the proxy, the standard
// programs, the first frame drawn and finished) on the headless backend.
//
//   SuzanneSubdiv_252.blend: the most vertices, 126,381 in one mesh.
//   AC14-FZK-Haus.ifc:       the largest file, 4 MB, 200 meshes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "output_files.h"
#include "qel/system/system.h"
#include "qel/templates/managed.h"
#include "scene_conversion.h"
#include "system/libc_compatible/libc_file_system.h"
#include "viewer_scene.h"

using namespace QEL;

namespace {

const std::string MODELS = "/usr/share/assimp/models/";
const char* const LARGEST[] = {"BLEND/SuzanneSubdiv_252.blend", "IFC/AC14-FZK-Haus.ifc"};

void Convert(benchmark::State& state) {
    std::string model = MODELS + LARGEST[state.range(0)];
    state.SetLabel(LARGEST[state.range(0)]);
    size_t bytes = 0;
    for (auto _ : state) {
        QelImport::Conversion c = QelImport::convertFile(model, QelImport::Options());
        bytes = EKBWriter::write(c.scene).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["ekb_bytes"] = (double)bytes;
}
BENCHMARK(Convert)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void ViewerLoad(benchmark::State& state) {
    char pattern[] = "/tmp/qel-model-bench-XXXXXX";
    std::string dir = mkdtemp(pattern);
    QelImport::Conversion c = QelImport::convertFile(MODELS + LARGEST[state.range(0)], QelImport::Options());
    QelImport::writeConversion(c, dir + "/model.EKB");
    state.SetLabel(LARGEST[state.range(0)]);
    Managed<System> system(create_system_backend());
    Managed<Context> context(system->createContext(640, 480, 0));
    Managed<FileSystem> sceneFiles(new QELImpl::LIBCFileSystem(dir.c_str()));
    Managed<FileSystem> dataFiles(new QELImpl::LIBCFileSystem(QEL_VIEW_DATA_DIR));
    Managed<FileSystemUnion> files(new FileSystemUnion());
    files->addFileSystem(sceneFiles);
    files->addFileSystem(dataFiles);
    for (auto _ : state) {
        QelView::ViewerScene viewer(files, context, "model.EKB", QelView::ViewSettings());
        viewer.selectCamera(viewer.getCameraCount() - 1);
        viewer.render(0);
        glFinish();
    }
    std::remove((dir + "/model.EKB").c_str());
    rmdir(dir.c_str());
}
BENCHMARK(ViewerLoad)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
