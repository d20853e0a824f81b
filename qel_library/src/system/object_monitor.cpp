/*
 * Counts the Objects constructed and destroyed, which Object's constructor and destructor
 * increment, and reports the two totals, whether they differ, and their difference.
 */
#include "qel/system/object_monitor.h"

namespace QEL {

unsigned ObjectMonitor::objectsCreated = 0;
unsigned ObjectMonitor::objectsDeleted = 0;

unsigned ObjectMonitor::getCreatedObjectCount() { return objectsCreated; }

unsigned ObjectMonitor::getDeletedObjectCount() { return objectsDeleted; }

bool ObjectMonitor::anyAlive() { return objectsCreated != objectsDeleted; }

String ObjectMonitor::getStatusLog() {
    // The object list is never built here, so the log always ends with the note that it is
    // unavailable.
    return "Objects created: " + String((int)objectsCreated) + "\n" + "Objects deleted: " +
           String((int)objectsDeleted) + "\n" + "Objects still alive: " + String((int)(objectsCreated - objectsDeleted)) +
           "\n\n" +
           "[Object list not available]\nCompile with the QEL_ENABLE_OBJECT_MONITOR flag to get a list of the "
           "objects still alive.\n";
}

} // namespace QEL
