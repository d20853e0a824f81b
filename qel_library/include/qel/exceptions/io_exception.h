/*
 * Declares the I/O failures, with FileNotFoundException derived from IOException so that a handler
 * catching IOException also catches a missing file.
 */
#ifndef QEL_EXCEPTIONS_IO_EXCEPTION_H
#define QEL_EXCEPTIONS_IO_EXCEPTION_H

#include "qel/exceptions/exception.h"

namespace QEL {

class IOException : public Exception {
public:
    explicit IOException(String details);
};

class FileNotFoundException : public IOException {
public:
    explicit FileNotFoundException(String fileName);
};

} // namespace QEL

#endif
