/*
 * Implements the file system and its streams over C stdio. The create methods join the root and
 * the name, then return a stream allocated with new. Each stream opens one FILE in binary mode,
 * throws when fopen fails, and closes the file on destruction.
 */
#include "system/libc_compatible/libc_file_system.h"

#include "qel/exceptions/io_exception.h"

using namespace QEL;

namespace QELImpl {

LIBCFileSystem::LIBCFileSystem(String r) : root(r) {}

String LIBCFileSystem::getClassName() const { return "FileSystem (LIBCFileSystem)"; }

InputStream* LIBCFileSystem::createInputStream(String fileName) {
    // For example, root "assets" and name "a.png" give "assets/a.png".
    return new LIBCInputStream(root.getLength() == 0 ? fileName : root + "/" + fileName);
}

OutputStream* LIBCFileSystem::createOutputStream(String fileName) {
    return new LIBCOutputStream(root.getLength() == 0 ? fileName : root + "/" + fileName);
}

LIBCInputStream::LIBCInputStream(String fileName) : file(fopen(fileName.getCharString(), "rb")) {
    if (!file)
        throw FileNotFoundException(fileName);
}

LIBCInputStream::~LIBCInputStream() {
    if (file)
        fclose(file);
}

String LIBCInputStream::getClassName() const { return "InputStream (LIBCInputStream)"; }

unsigned LIBCInputStream::read(void* destination, unsigned elementSize, unsigned elementCount) {
    // Counts whole elements only, so it returns fewer than elementCount at end of file or on a
    // read error.
    return (unsigned)fread(destination, elementSize, elementCount, file);
}

unsigned LIBCInputStream::getLength() {
    // Seeks to the end to read the size, then returns to the saved position so reading continues
    // where it was.
    long here = ftell(file);
    fseek(file, 0, SEEK_END);
    long length = ftell(file);
    fseek(file, here, SEEK_SET);
    return (unsigned)length;
}

unsigned LIBCInputStream::getPosition() { return (unsigned)ftell(file); }

void LIBCInputStream::setPosition(unsigned position) { fseek(file, (long)position, SEEK_SET); }

// "wb" creates the file or empties an existing one.
LIBCOutputStream::LIBCOutputStream(String fileName) : file(fopen(fileName.getCharString(), "wb")) {
    if (!file)
        throw IOException("unable to write file: " + fileName);
}

LIBCOutputStream::~LIBCOutputStream() {
    if (file)
        fclose(file);
}

String LIBCOutputStream::getClassName() const { return "OutputStream (LIBCOutputStream)"; }

void LIBCOutputStream::write(const void* source, unsigned elementSize, unsigned elementCount) {
    fwrite(source, elementSize, elementCount, file);
}

// Pushes stdio's buffered bytes to the operating system.
void LIBCOutputStream::flush() { fflush(file); }

} // namespace QELImpl
