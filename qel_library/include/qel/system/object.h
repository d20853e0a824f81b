#ifndef QEL_SYSTEM_OBJECT_H
#define QEL_SYSTEM_OBJECT_H

#include <cstddef>
#include <new>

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

    // Objects come from the engine's lists of small blocks, which serve the
    // many objects of a scene faster than the general allocator.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p, std::size_t size) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

private:
    int refCount;
};

} // namespace QEL

#endif
