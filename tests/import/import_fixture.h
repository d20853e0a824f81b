#ifndef QEL_TEST_IMPORT_FIXTURE_H
#define QEL_TEST_IMPORT_FIXTURE_H

#include <string>

#include "output_files.h"
#include "scene_conversion.h"
#include "scene_fixture.h"

// Debian's assimp-testmodels: sample files that nobody here wrote.
const std::string MODELS = "/usr/share/assimp/models/";

// Converts models into the fixture's directory with the converter's own
// code and loads the result through the proxy on a real context.
class ImportFixture : public SceneFixture {
protected:
    QEL::SceneAsset* import(const std::string& model, const QelImport::Options& options = QelImport::Options(),
                            const std::string& name = "model.EKB") {
        return importFile(MODELS + model, options, name);
    }
    // The same for a model file anywhere.
    QEL::SceneAsset* importFile(const std::string& path, const QelImport::Options& options = QelImport::Options(),
                                const std::string& name = "model.EKB") {
        QelImport::Conversion c = QelImport::convertFile(path, options);
        report = c.report;
        QelImport::writeConversion(c, dir.path() + "/" + name);
        return proxy->getSceneAsset(name.c_str());
    }

    QelImport::ConversionReport report;
};

inline bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos)
            return true;
    return false;
}

#endif
