#ifndef QEL_SYSTEM_OBJECT_MONITOR_H
#define QEL_SYSTEM_OBJECT_MONITOR_H

#include "qel/templates/string.h"

namespace QEL {

// Counts every Object constructed and destroyed, so a program can tell at
// shut-down whether anything is still alive.
class ObjectMonitor {
public:
    static unsigned getCreatedObjectCount();
    static unsigned getDeletedObjectCount();
    static bool anyAlive();
    static String getStatusLog();

private:
    friend class Object;
    static unsigned objectsCreated;
    static unsigned objectsDeleted;
};

} // namespace QEL

#endif
