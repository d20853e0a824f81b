// Ref<T>: references added on taking a pointer and on copies, taken over by
// moves, released when a handle goes or is given another.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "qel/system/object.h"
#include "qel/system/object_monitor.h"
#include "qel/templates/ref.h"

using namespace QEL;

namespace {

class Counted : public Object {
public:
    String getClassName() const override { return "Counted"; }
};

Ref<Counted> made() { return Ref<Counted>::adopt(new Counted()); }

} // namespace

TEST(Ref, CountsCopiesMovesAndContainers) {
    {
        Ref<Counted> a = made();
        EXPECT_EQ(a->getRefCount(), 1u);
        Ref<Counted> b = a;
        EXPECT_EQ(a->getRefCount(), 2u);
        Ref<Counted> c = std::move(b);
        EXPECT_EQ(b.get(), nullptr);
        EXPECT_EQ(a->getRefCount(), 2u);
        c = c; // self-assignment keeps the count
        EXPECT_EQ(a->getRefCount(), 2u);
        std::vector<Ref<Counted>> kept(5, a);
        EXPECT_EQ(a->getRefCount(), 7u);
        kept.clear();
        EXPECT_EQ(a->getRefCount(), 2u);
        Counted* raw = new Counted();
        {
            Ref<Counted> taken(raw); // a pointer gets its own reference
            EXPECT_EQ(raw->getRefCount(), 2u);
            taken = a; // and gives it back when given another
            EXPECT_EQ(raw->getRefCount(), 1u);
        }
        raw->release();
        c = Ref<Counted>();
        EXPECT_EQ(a->getRefCount(), 1u);
    }
    EXPECT_FALSE(ObjectMonitor::anyAlive()) << ObjectMonitor::getStatusLog().getCharString();
}
