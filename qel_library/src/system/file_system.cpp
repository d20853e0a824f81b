/*
 * Presents a path inside a parent file system as a file system of its own, in which each stream
 * comes from the parent under that path joined to the file name.
 */
#include "qel/system/file_system.h"

#include "qel/exceptions/exception.h"

namespace QEL {

FileSystem* FileSystem::createSubsetFileSystem(String path) { return new SubsetFileSystem(this, path); }

SubsetFileSystem::SubsetFileSystem(FileSystem* parent, String p) : path(p), parentFs(parent) {}

String SubsetFileSystem::getClassName() const { return "SubsetFileSystem"; }

// "maps" + "x.png" first, so a search path may also be a name prefix.
InputStream* SubsetFileSystem::createInputStream(String fileName) {
    try {
        return parentFs->createInputStream(path + fileName);
    } catch (const Exception&) {
        // The second try inserts a separator, so the path "maps" reaches "maps/x.png". An
        // exception from this try goes on to the caller.
        return parentFs->createInputStream(path + "/" + fileName);
    }
}

OutputStream* SubsetFileSystem::createOutputStream(String fileName) {
    try {
        return parentFs->createOutputStream(path + fileName);
    } catch (const Exception&) {
        return parentFs->createOutputStream(path + "/" + fileName);
    }
}

} // namespace QEL
