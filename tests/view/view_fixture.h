#ifndef QEL_TEST_VIEW_FIXTURE_H
#define QEL_TEST_VIEW_FIXTURE_H

#include <memory>
#include <string>

#include "gl_fixture.h"
#include "output_files.h"
#include "qel/host/ekb_writer.h"
#include "scene_conversion.h"
#include "system/libc_compatible/libc_file_system.h"
#include "test_support.h"
#include "viewer_scene.h"

const std::string MODELS = "/usr/share/assimp/models/";

// The viewer's scene on a real 320 x 240 context, over a temporary folder
// for the scene and the viewer's data/ for the standard shaders.
class ViewFixture : public GLFixture {
protected:
    static const unsigned WIDTH = 320, HEIGHT = 240;

    void SetUp() override {
        GLFixture::SetUp();
        context->release();
        context = system->createContext(WIDTH, HEIGHT, 0);
        sceneFiles = new QELImpl::LIBCFileSystem(dir.path().c_str());
        dataFiles = new QELImpl::LIBCFileSystem(QEL_VIEW_DATA_DIR);
        files = new QEL::FileSystemUnion();
        files->addFileSystem(sceneFiles);
        files->addFileSystem(dataFiles);
    }
    void TearDown() override {
        viewer.reset();
        files->release();
        dataFiles->release();
        sceneFiles->release();
        GLFixture::TearDown();
    }

    // Converts a sample model into the folder and views it.
    QelView::ViewerScene& viewModel(const std::string& model, QelView::ViewSettings settings = {}) {
        return viewFile(MODELS + model, settings);
    }
    // The same for a model file anywhere, converted with options.
    QelView::ViewerScene& viewFile(const std::string& path, QelView::ViewSettings settings = {},
                                   const QelImport::Options& options = QelImport::Options()) {
        QelImport::Conversion c = QelImport::convertFile(path, options);
        QelImport::writeConversion(c, dir.path() + "/model.EKB");
        return view("model.EKB", settings);
    }
    QelView::ViewerScene& viewScene(const QEL::EKBScene& scene, QelView::ViewSettings settings = {}) {
        std::vector<unsigned char> bytes = QEL::EKBWriter::write(scene);
        dir.write("scene.EKB", std::string(bytes.begin(), bytes.end()));
        return view("scene.EKB", settings);
    }
    QelView::ViewerScene& view(const std::string& name, QelView::ViewSettings settings) {
        viewer.reset(new QelView::ViewerScene(files, context, name, settings));
        return *viewer;
    }

    // The frame drawn last, RGB, bottom row first as GL reads it.
    std::vector<unsigned char> frame() {
        std::vector<unsigned char> rgba(WIDTH * HEIGHT * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        std::vector<unsigned char> rgb;
        for (size_t i = 0; i < rgba.size(); i += 4)
            rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        return rgb;
    }

    TempDir dir;
    QEL::FileSystem* sceneFiles = nullptr;
    QEL::FileSystem* dataFiles = nullptr;
    QEL::FileSystemUnion* files = nullptr;
    std::unique_ptr<QelView::ViewerScene> viewer;
};

#endif
