#ifndef QEL_SYSTEM_FILE_SYSTEM_H
#define QEL_SYSTEM_FILE_SYSTEM_H

#include "qel/system/input_stream.h"
#include "qel/system/output_stream.h"
#include "qel/templates/array.h"

namespace QEL {

// Opens named byte streams. Every returned stream or file system is new,
// with one reference owned by the caller.
class FileSystem : public Object {
public:
    virtual InputStream* createInputStream(String fileName) = 0;
    virtual OutputStream* createOutputStream(String fileName) = 0;
    // A view of the subdirectory path; borrows this file system, which must
    // outlive the view.
    virtual FileSystem* createSubsetFileSystem(String path);
};

// Looks up path + name, then path + "/" + name, in a borrowed parent.
class SubsetFileSystem : public FileSystem {
public:
    SubsetFileSystem(FileSystem* parentFs, String path);
    String getClassName() const override;
    InputStream* createInputStream(String fileName) override;
    OutputStream* createOutputStream(String fileName) override;

private:
    String path;
    FileSystem* parentFs;
};

// Tries borrowed member file systems in order of addition.
class FileSystemUnion : public FileSystem {
public:
    FileSystemUnion();
    String getClassName() const override;
    void addFileSystem(FileSystem* fs);
    void removeFileSystem(FileSystem* fs);
    InputStream* createInputStream(String fileName) override;
    OutputStream* createOutputStream(String fileName) override;

private:
    Array<FileSystem*> paths;
};

} // namespace QEL

#endif
