/*
 * Joins several file systems into one. Each stream is asked of the members in the order they were
 * added, the first stream given is returned, and a member that throws or returns null is passed
 * over.
 */
#include "qel/exceptions/exception.h"
#include "qel/system/file_system.h"

namespace QEL {

FileSystemUnion::FileSystemUnion() {}

String FileSystemUnion::getClassName() const { return "FileSystemUnion"; }

void FileSystemUnion::addFileSystem(FileSystem* fs) {
    // Adding a file system twice leaves it once, in its first place in the search order.
    if (paths.indexOf(fs) == -1)
        paths.add(fs);
}

void FileSystemUnion::removeFileSystem(FileSystem* fs) { paths.remove(fs); }

InputStream* FileSystemUnion::createInputStream(String fileName) {
    for (unsigned i = 0; i < paths.getSize(); i++) {
        try {
            InputStream* stream = paths[i]->createInputStream(fileName);
            if (stream)
                return stream;
        } catch (const Exception&) {
            // Not in this member; try the next.
        }
    }
    // Reached only when every member failed or there are no members.
    throw Exception("File not found: " + fileName);
}

OutputStream* FileSystemUnion::createOutputStream(String fileName) {
    for (unsigned i = 0; i < paths.getSize(); i++) {
        try {
            // Writes also go to the first member that accepts them, so the order of members
            // decides where a file is created.
            OutputStream* stream = paths[i]->createOutputStream(fileName);
            if (stream)
                return stream;
        } catch (const Exception&) {
        }
    }
    throw Exception("Unable to create output stream: " + fileName);
}

} // namespace QEL
