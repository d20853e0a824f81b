#ifndef QELIMPL_LIBC_FILE_SYSTEM_H
#define QELIMPL_LIBC_FILE_SYSTEM_H

#include <cstdio>

#include "qel/system/file_system.h"

namespace QELImpl {

// Files under a root directory through the C standard I/O library.
class LIBCFileSystem : public QEL::FileSystem {
public:
    // An empty root opens names as they are.
    explicit LIBCFileSystem(QEL::String root);
    QEL::String getClassName() const override;
    QEL::InputStream* createInputStream(QEL::String fileName) override;
    QEL::OutputStream* createOutputStream(QEL::String fileName) override;

private:
    QEL::String root;
};

class LIBCInputStream : public QEL::InputStream {
public:
    // Throws FileNotFoundException when the file cannot be opened.
    explicit LIBCInputStream(QEL::String fileName);
    ~LIBCInputStream() override;
    QEL::String getClassName() const override;
    unsigned read(void* destination, unsigned elementSize, unsigned elementCount) override;
    unsigned getLength() override;
    unsigned getPosition() override;
    void setPosition(unsigned position) override;

private:
    FILE* file;
};

class LIBCOutputStream : public QEL::OutputStream {
public:
    // Truncates; throws IOException when the file cannot be created.
    explicit LIBCOutputStream(QEL::String fileName);
    ~LIBCOutputStream() override;
    QEL::String getClassName() const override;
    void write(const void* source, unsigned elementSize, unsigned elementCount) override;
    void flush() override;

private:
    FILE* file;
};

} // namespace QELImpl

#endif
