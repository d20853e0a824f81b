/*
 * Keeps what a model may read inside its own folder. Paths are compared after realpath resolution
 * against the resolved folder, used as a prefix. Also provides the assimp IO system that applies
 * this rule. Exists and Open let the model file itself through, send every other name through
 * place, and record each refused regular file for the report.
 */
#include "model_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "output_files.h"

namespace QelImport {

std::string fileNameOf(const std::string& path) {
    // Either separator counts, so Windows-style paths split too.
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isRegularFile(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

std::string ModelFolder::resolved(const std::string& path) {
    // With a null buffer, realpath allocates the result, which is released with free; failure (a
    // missing part) gives "".
    char* r = realpath(path.c_str(), nullptr);
    std::string out = r ? r : "";
    std::free(r);
    return out;
}

ModelFolder::ModelFolder(const std::string& modelPath, bool allowOutside)
    : folder(directoryOf(modelPath)), resolvedFolder(resolved(folder)), resolvedModel(resolved(modelPath)),
      allowOutside(allowOutside) {
    // The trailing slash makes the prefix test match whole folder names. Example: folder
    // "/models/car" must not admit "/models/carpet/x".
    if (!resolvedFolder.empty() && resolvedFolder.back() != '/')
        resolvedFolder += '/';
}

bool ModelFolder::admits(const std::string& file) const {
    if (allowOutside)
        return true;
    std::string r = resolved(file);
    // Fails when either path cannot be resolved, so a missing file is never admitted.
    return !r.empty() && !resolvedFolder.empty() && r.compare(0, resolvedFolder.size(), resolvedFolder) == 0;
}

bool ModelFolder::isModel(const std::string& file) const {
    return !resolvedModel.empty() && resolved(file) == resolvedModel;
}

std::string ModelFolder::place(const std::string& file) const {
    // A file that is not there is returned unchanged, so opening it fails as usual rather than
    // being refused.
    if (allowOutside || resolved(file).empty() || admits(file))
        return file;
    std::string name = fileNameOf(file);
    // These names would point at the folder or its parent rather than a file in it.
    if (name.empty() || name == "." || name == "..")
        return "";
    // Retries by bare name inside the folder, and admits it only if it is a regular file that
    // still resolves inside.
    std::string inside = folder + "/" + name;
    return isRegularFile(inside) && admits(inside) ? inside : "";
}

void ModelFolderIOSystem::note(const std::string& file) const {
    // Importers probe folders too; only files are worth a word.
    if (isRegularFile(file))
        refused.insert(ModelFolder::resolved(file));
}

bool ModelFolderIOSystem::Exists(const char* file) const {
    if (rule.isModel(file))
        return DefaultIOSystem::Exists(file);
    std::string p = rule.place(file);
    if (p.empty()) {
        note(file);
        return false;
    }
    return DefaultIOSystem::Exists(p.c_str());
}

Assimp::IOStream* ModelFolderIOSystem::Open(const char* file, const char* mode) {
    // Importers only read; nothing a model names is written.
    if (std::strpbrk(mode, "wa+"))
        return nullptr;
    if (rule.isModel(file))
        return DefaultIOSystem::Open(file, mode);
    std::string p = rule.place(file);
    if (p.empty()) {
        note(file);
        return nullptr;
    }
    return DefaultIOSystem::Open(p.c_str(), mode);
}

} // namespace QelImport
