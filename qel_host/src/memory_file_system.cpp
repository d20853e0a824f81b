/*
 * Serves named byte buffers as input streams so loaders can read files without a disk. Lookups try
 * the per-run files before the resident ones, so a file set with the same name shadows a resident
 * file until clearInputFiles(). Each stream gets its own copy of the bytes at creation, so later
 * changes to the file system do not reach open streams.
 */
#include "qel/host/memory_file_system.h"

#include <cstring>

#include "qel/exceptions/exception.h"
#include "qel/exceptions/file_not_found_exception.h"

using namespace QEL;

namespace QELFuzz {

// A zero-length file still gets a one-byte buffer, so the pointer is valid, while length stays 0.
MemoryInputStream::MemoryInputStream(const void* data, size_t size)
    : bytes(new unsigned char[size ? size : 1]), length((unsigned)size), position(0) {
    if (size)
        std::memcpy(bytes.get(), data, size);
}

String MemoryInputStream::getClassName() const { return "InputStream (MemoryInputStream)"; }

unsigned MemoryInputStream::read(void* destination, unsigned elementSize, unsigned elementCount) {
    // Only whole elements are copied. The product is taken in 64 bits so it cannot wrap: with
    // length 10 at position 4, reading three 4-byte elements gets 1 element, and position moves to
    // 8.
    if (elementSize == 0 || position >= length)
        return 0;
    unsigned long long wanted = (unsigned long long)elementSize * elementCount;
    unsigned long long available = length - position;
    unsigned elements = (unsigned)((wanted <= available ? wanted : available) / elementSize);
    unsigned n = elements * elementSize;
    std::memcpy(destination, bytes.get() + position, n);
    position += n;
    return elements;
}

unsigned MemoryInputStream::getLength() { return length; }

unsigned MemoryInputStream::getPosition() { return position; }

void MemoryInputStream::setPosition(unsigned p) { position = p; }

String MemoryFileSystem::getClassName() const { return "FileSystem (MemoryFileSystem)"; }

InputStream* MemoryFileSystem::createInputStream(String fileName) {
    // The name is built from its length, so embedded null bytes remain part of the name.
    std::string name(fileName.getCharString(), fileName.getLength());
    auto found = files.find(name);
    if (found == files.end()) {
        found = residentFiles.find(name);
        if (found == residentFiles.end())
            throw FileNotFoundException(fileName);
    }
    // The caller owns the returned stream.
    return new MemoryInputStream(found->second.data(), found->second.size());
}

OutputStream* MemoryFileSystem::createOutputStream(String fileName) {
    throw Exception("MemoryFileSystem is read-only: " + fileName);
}

void MemoryFileSystem::setFile(const std::string& name, std::string bytes) { files[name] = std::move(bytes); }

void MemoryFileSystem::clearInputFiles() { files.clear(); }

void MemoryFileSystem::setResidentFile(const std::string& name, std::string bytes) {
    residentFiles[name] = std::move(bytes);
}

} // namespace QELFuzz
