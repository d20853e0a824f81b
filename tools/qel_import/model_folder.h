#ifndef QEL_IMPORT_MODEL_FOLDER_H
#define QEL_IMPORT_MODEL_FOLDER_H

#include <assimp/DefaultIOSystem.h>

#include <set>
#include <string>

namespace QelImport {

// The last part of a path a model names, after its last "/" or "\"
// (modelling tools on Windows write the latter).
std::string fileNameOf(const std::string& path);
// Whether path names a regular file, links followed.
bool isRegularFile(const std::string& path);

// Which files a model may have read: those inside its folder (subfolders
// included), judged after symbolic links are resolved, so that a model
// file cannot have the converter copy any file of the machine. A path that
// leaves the folder (absolute, or climbing with "..") is looked up by its
// file name inside the folder, as modelling tools' absolute paths usually
// are meant; allowOutside reads every file where it points.
class ModelFolder {
public:
    ModelFolder(const std::string& modelPath, bool allowOutside);

    // The folder as the model's path names it ("." for a bare name).
    const std::string& path() const { return folder; }

    // Whether the existing file may be read.
    bool admits(const std::string& file) const;

    // Where to read a file the model names: file itself when it is not
    // there or admitted, else the admitted file of its name in the folder,
    // else "" (the file is there but outside, and must not be read).
    std::string place(const std::string& file) const;

    // The model file itself, which is never confined.
    bool isModel(const std::string& file) const;

    // The path with every symbolic link, "." and ".." resolved; "" when
    // some part of it is not there.
    static std::string resolved(const std::string& path);

private:
    std::string folder;
    std::string resolvedFolder; // realpath of folder, with a trailing "/"
    std::string resolvedModel;
    bool allowOutside;
};

// The file system assimp reads through: every file other than the model
// itself goes through ModelFolder::place, so that a glTF's buffers, an
// OBJ's material library and the like obey the same rule as images. The
// files it would not open, outside the folder, are added to refused,
// resolved, for the report.
class ModelFolderIOSystem : public Assimp::DefaultIOSystem {
public:
    ModelFolderIOSystem(const ModelFolder& rule, std::set<std::string>& refused) : rule(rule), refused(refused) {}

    bool Exists(const char* file) const override;
    Assimp::IOStream* Open(const char* file, const char* mode = "rb") override;

private:
    void note(const std::string& file) const;

    const ModelFolder& rule;
    std::set<std::string>& refused;
};

} // namespace QelImport

#endif
