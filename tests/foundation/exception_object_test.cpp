/*
 * Checks the exact message texts of Exception, IOException, FileNotFoundException and GLException,
 * and that a message chosen by the derived type survives catching through a base reference. Probe
 * is a minimal Object subclass used as the counted instance for Object's reference counting and
 * ObjectMonitor's created and deleted totals, status log and anyAlive check. Managed is tested for
 * releasing its object on normal scope exit and when an exception leaves the scope, and for being
 * non-copyable.
 */
#include <gtest/gtest.h>

#include "qel/exceptions/gl_exception.h"
#include "qel/exceptions/io_exception.h"
#include "qel/system/object.h"
#include "qel/system/object_monitor.h"
#include "qel/templates/managed.h"

using namespace QEL;

// Converts to std::string so that gtest prints both texts on a mismatch.
static std::string str(const String& s) { return s.getCharString(); }

TEST(Exceptions, ExactTexts) {
    EXPECT_EQ(str(Exception("M", "f", "a.cpp", 12).getMessage()), "M: function 'f' in file 'a.cpp' at line '12'");
    EXPECT_EQ(str(FileNotFoundException("x.png").getMessage()), "I/O-Exception occured: File not found: x.png");
    EXPECT_EQ(str(IOException("d").getMessage()), "I/O-Exception occured: d");

    // 0x502 is 1282 in decimal: the message puts the GL name on its own line, then the base text
    // with the code in decimal.
    GLException known(0x502, "draw", "c.cpp", 7);
    EXPECT_EQ(str(known.getMessage()),
              "GL error: GL_INVALID_OPERATION\nGL-error occured: 1282: function 'draw' in file 'c.cpp' at line '7'");
    EXPECT_EQ(str(known.getGLErrorString()), "GL_INVALID_OPERATION");
    EXPECT_EQ(known.getGLError(), 0x502u);

    // A code with no name gives only the "unknown error code" text, and its error string is the
    // decimal code.
    GLException unknown(0x503, "f", "g", 1);
    EXPECT_EQ(str(unknown.getMessage()), "GL error: unknown error code: 1283");
    EXPECT_EQ(str(unknown.getGLErrorString()), "1283");
    EXPECT_EQ(str(GLException(0x506, "f", "g", 1).getGLErrorString()), "GL_INVALID_FRAMEBUFFER_OPERATION");
}

TEST(Exceptions, CaughtThroughBaseKeepsOverride) {
    try {
        throw GLException(0x500, "f", "g", 2);
    } catch (const Exception& e) {
        // rfind with position 0 only matches at the start, so this is a prefix check.
        EXPECT_EQ(str(e.getMessage()).rfind("GL error: GL_INVALID_ENUM\n", 0), 0u);
    }
    try {
        throw FileNotFoundException("y");
    } catch (const IOException& e) {
        EXPECT_EQ(str(e.getMessage()), "I/O-Exception occured: File not found: y");
    }
}

namespace {
struct Probe : Object {
    String getClassName() const override { return "Probe"; }
};
} // namespace

TEST(Object, ReferenceCountingAndMonitor) {
    unsigned created = ObjectMonitor::getCreatedObjectCount();
    unsigned deleted = ObjectMonitor::getDeletedObjectCount();
    Probe* p = new Probe;
    // A new Object starts with one reference, owned by whoever created it.
    EXPECT_EQ(p->getRefCount(), 1u);
    p->addRef();
    EXPECT_EQ(p->getRefCount(), 2u);
    p->release();
    // Dropping from 2 to 1 reference must not delete the object; only the final release does.
    EXPECT_EQ(ObjectMonitor::getDeletedObjectCount(), deleted);
    p->release();
    EXPECT_EQ(ObjectMonitor::getCreatedObjectCount(), created + 1);
    EXPECT_EQ(ObjectMonitor::getDeletedObjectCount(), deleted + 1);
}

TEST(Object, StatusLogCountsAlive) {
    bool aliveBefore = ObjectMonitor::anyAlive();
    // Requires that no Object survives from earlier tests; ASSERT stops here if one does.
    ASSERT_FALSE(aliveBefore);
    Probe* a = new Probe;
    Probe* b = new Probe;
    Probe* c = new Probe;
    a->release();
    b->release();
    EXPECT_TRUE(ObjectMonitor::anyAlive());
    std::string log = str(ObjectMonitor::getStatusLog());
    // c is still alive, so the log reports 1 alive between the totals and the fixed text that
    // replaces the object list.
    std::string expected = "Objects created: " + std::to_string(ObjectMonitor::getCreatedObjectCount()) +
                           "\nObjects deleted: " + std::to_string(ObjectMonitor::getDeletedObjectCount()) +
                           "\nObjects still alive: 1\n\n[Object list not available]\nCompile with the "
                           "QEL_ENABLE_OBJECT_MONITOR flag to get a list of the objects still alive.\n";
    EXPECT_EQ(log, expected);
    c->release();
    EXPECT_FALSE(ObjectMonitor::anyAlive());
}

TEST(Object, ManagedReleasesOnEveryPath) {
    unsigned deleted = ObjectMonitor::getDeletedObjectCount();
    { Managed<Probe> m(new Probe); EXPECT_EQ(m->getClassName(), String("Probe")); }
    EXPECT_EQ(ObjectMonitor::getDeletedObjectCount(), deleted + 1);
    try {
        Managed<Probe> m(new Probe);
        // The conversion to a raw pointer adds no reference, so the count stays 1.
        Probe* raw = m;
        EXPECT_EQ(raw->getRefCount(), 1u);
        throw Exception("leave");
    } catch (const Exception&) {
    }
    // Both the normal exit and the throw out of the try block released their Probe: two deletions
    // in all.
    EXPECT_EQ(ObjectMonitor::getDeletedObjectCount(), deleted + 2);
    static_assert(!std::is_copy_constructible<Managed<Probe>>::value, "Managed must not be copied");
}
