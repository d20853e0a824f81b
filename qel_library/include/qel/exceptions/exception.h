#ifndef QEL_EXCEPTIONS_EXCEPTION_H
#define QEL_EXCEPTIONS_EXCEPTION_H

#include "qel/templates/string.h"

namespace QEL {

// Base of every failure the engine reports. Thrown and caught by value
// (or reference); not an Object.
class Exception {
public:
    explicit Exception(String message);
    // message + ": function 'f' in file 'x' at line 'n'"
    Exception(String message, String function, String file, int line);
    Exception(const Exception& other);
    virtual ~Exception();

    virtual String getMessage() const;

protected:
    String message;
};

} // namespace QEL

#endif
