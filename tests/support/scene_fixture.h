/*
 * Gives each test a live GL context plus a proxy that reads from a fresh temporary directory, and
 * helpers that put bytes there and load them back. load serialises an EKB scene with EKBWriter,
 * writes it under a name and returns the proxy's scene asset. loadFailure writes raw or unchecked
 * bytes, then returns either the EKBLoader part of the thrown report or "<loaded>". SetUp builds
 * the file system before the proxy that uses it, and TearDown undoes this in reverse. The free
 * functions build small scene parts that tests combine.
 */
#ifndef QEL_TEST_SCENE_FIXTURE_H
#define QEL_TEST_SCENE_FIXTURE_H

#include <string>

#include "gl_fixture.h"
#include "qel/assets/proxy.h"
#include "qel/assets/scene_asset.h"
#include "qel/host/ekb_writer.h"
#include "system/libc_compatible/libc_file_system.h"
#include "test_support.h"

// A real context, a proxy over a temporary directory, and helpers that
// write a scene description there and load it back through the proxy.
class SceneFixture : public GLFixture {
protected:
    // The base SetUp must run first because it creates the context that the proxy is given.
    void SetUp() override {
        GLFixture::SetUp();
        fileSystem = new QELImpl::LIBCFileSystem(dir.path().c_str());
        proxy = new QEL::Proxy(fileSystem, context);
    }
    // The proxy goes first, while the file system and context it was built on are still alive.
    void TearDown() override {
        delete proxy;
        fileSystem->release();
        GLFixture::TearDown();
    }

    void writeFile(const std::string& name, const std::vector<unsigned char>& bytes) {
        dir.write(name, std::string(bytes.begin(), bytes.end()));
    }
    QEL::SceneAsset* load(const QEL::EKBScene& scene, const std::string& name = "s.EKB") {
        writeFile(name, QEL::EKBWriter::write(scene));
        return proxy->getSceneAsset(name.c_str());
    }
    // The loader's message from the proxy's report, or "<loaded>".
    std::string loadFailure(const std::vector<unsigned char>& bytes, const std::string& name = "bad.EKB") {
        writeFile(name, bytes);
        try {
            proxy->getSceneAsset(name.c_str());
        } catch (const QEL::Exception& e) {
            std::string report = e.getMessage().getCharString();
            // The loader's text follows this two-space marker inside the proxy's report;
            // everything before it is cut off.
            std::string marker = "  EKBLoader: ";
            size_t at = report.find(marker);
            // With no marker, the whole report is returned so that a non-loader failure still
            // shows.
            if (at == std::string::npos)
                return report;
            std::string message = report.substr(at + marker.size());
            // A single trailing newline is dropped so that tests can compare the message exactly.
            if (!message.empty() && message.back() == '\n')
                message.pop_back();
            return message;
        }
        // A load that did not throw is unloaded by name before the "<loaded>" result is returned.
        proxy->unloadAsset(QEL::ASSET_SCENE, name.c_str());
        return "<loaded>";
    }
    // Serialises with writeUnchecked, where load uses write, and stores the bytes under the
    // default name bad.EKB.
    std::string loadFailure(const QEL::EKBScene& scene) { return loadFailure(QEL::EKBWriter::writeUnchecked(scene)); }

    TempDir dir;
    QEL::FileSystem* fileSystem = nullptr;
    QEL::Proxy* proxy = nullptr;
};

// Small descriptions the tests combine.
inline QEL::EKBStream floatStream(unsigned semantic, unsigned components, std::vector<float> values) {
    QEL::EKBStream s;
    s.semantic = semantic;
    s.components = components;
    s.dataType = QEL::EKBFormat::DATA_FLOAT;
    s.data = QEL::EKBWriter::pack(values);
    return s;
}

inline QEL::EKBGeometry triangle(const std::string& id) {
    QEL::EKBGeometry g;
    g.id = id;
    g.name = id + " name";
    g.vertexCount = 3;
    // The corners (-1,-1), (3,-1) and (-1,3) put the hypotenuse x+y=2 through (1,1), so the
    // triangle covers the whole square from -1 to 1.
    g.streams.push_back(floatStream(QEL::POSITION, 3, {-1, -1, 0, 3, -1, 0, -1, 3, 0}));
    g.indexCount = 3;
    // There is one triangle of three 16-bit indices, matching indexCount 3.
    g.indices = QEL::EKBWriter::pack<uint16_t>({0, 1, 2});
    return g;
}

inline QEL::EKBAnimation constants(std::vector<float> values) {
    QEL::EKBAnimation a;
    for (float v : values)
        a.push_back(QEL::EKBChannel::constant(v));
    return a;
}

inline QEL::EKBNode leaf(const std::string& id) {
    QEL::EKBNode n;
    n.id = id;
    n.name = id + " name";
    return n;
}

// POSITION goes straight to gl_Position, so geometry coordinates are clip space; the fragment
// shader paints every pixel with the tint uniform.
const char* const TEST_VS = "attribute vec4 POSITION;\nvoid main() { gl_Position = POSITION; }\n";
const char* const TEST_FS = "precision mediump float;\nuniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";

#endif
