#include "qel/system/object.h"

#include "qel/system/object_monitor.h"
#include "system/small_blocks.h"

namespace QEL {

Object::Object() : refCount(1) { ObjectMonitor::objectsCreated++; }

Object::~Object() { ObjectMonitor::objectsDeleted++; }

void Object::dispose() { delete this; }

void Object::addRef() { refCount++; }

void Object::release() {
    if (--refCount <= 0)
        dispose();
}

void* Object::operator new(std::size_t size) { return QELImpl::SmallBlocks::allocate(size); }

void* Object::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return QELImpl::SmallBlocks::allocateAlone(size);
}

void Object::operator delete(void* p, std::size_t size) noexcept { QELImpl::SmallBlocks::release(p, size); }

// A nothrow new whose constructor threw: its block came from operator new
// alone (allocateAlone), not from a slab.
void Object::operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

unsigned Object::getRefCount() const { return (unsigned)refCount; }

} // namespace QEL
