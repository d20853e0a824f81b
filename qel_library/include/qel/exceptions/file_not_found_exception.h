#ifndef QEL_EXCEPTIONS_FILE_NOT_FOUND_EXCEPTION_H
#define QEL_EXCEPTIONS_FILE_NOT_FOUND_EXCEPTION_H

#include "qel/exceptions/io_exception.h"

#endif
