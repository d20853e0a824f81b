#ifndef QEL_SYSTEM_OBJECT_H
#define QEL_SYSTEM_OBJECT_H

#include "qel/templates/string.h"

namespace QEL {

// Intrusive reference-counted base. A new object holds one reference, owned
// by its creator; release() at zero destroys it through dispose().
class Object {
public:
    Object();
    virtual ~Object();
    virtual void dispose();
    virtual String getClassName() const = 0;

    void addRef();
    void release();
    unsigned getRefCount() const;

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

private:
    int refCount;
};

} // namespace QEL

#endif
