#ifndef QEL_HOST_MEMORY_FILE_SYSTEM_H
#define QEL_HOST_MEMORY_FILE_SYSTEM_H

#include <map>
#include <memory>
#include <string>

#include "qel/system/file_system.h"

namespace QELFuzz {

// Bytes read as a file, like a stdio stream: a position may be set past the
// end, where reads deliver nothing. The stream keeps its own copy, sized
// exactly, so a read past the data is an AddressSanitizer report.
class MemoryInputStream : public QEL::InputStream {
public:
    MemoryInputStream(const void* data, size_t size);
    QEL::String getClassName() const override;
    unsigned read(void* destination, unsigned elementSize, unsigned elementCount) override;
    unsigned getLength() override;
    unsigned getPosition() override;
    void setPosition(unsigned position) override;

private:
    std::unique_ptr<unsigned char[]> bytes;
    unsigned length;
    unsigned position;
};

// Named files in main memory, found by their exact name. Missing names
// throw FileNotFoundException, as on disk; nothing can be written.
class MemoryFileSystem : public QEL::FileSystem {
public:
    QEL::String getClassName() const override;
    QEL::InputStream* createInputStream(QEL::String fileName) override;
    QEL::OutputStream* createOutputStream(QEL::String fileName) override;

    void setFile(const std::string& name, std::string bytes);
    // Removes every file set since the last call, keeping those set resident.
    void clearInputFiles();
    void setResidentFile(const std::string& name, std::string bytes);

private:
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> residentFiles;
};

} // namespace QELFuzz

#endif
