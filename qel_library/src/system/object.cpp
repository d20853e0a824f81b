#include "qel/system/object.h"

#include "qel/system/object_monitor.h"

namespace QEL {

Object::Object() : refCount(1) { ObjectMonitor::objectsCreated++; }

Object::~Object() { ObjectMonitor::objectsDeleted++; }

void Object::dispose() { delete this; }

void Object::addRef() { refCount++; }

void Object::release() {
    if (--refCount <= 0)
        dispose();
}

unsigned Object::getRefCount() const { return (unsigned)refCount; }

} // namespace QEL
