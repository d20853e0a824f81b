#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qel/exceptions/exception.h"
#include "qel/system/object.h"
#include "qel/system/object_monitor.h"
#include "qel/templates/array.h"
#include "qel/templates/small_storage.h"
#include "qel/templates/tree.h"
#include "system/small_blocks.h"

using namespace QELImpl;

namespace {

TEST(SmallBlocks, AFreedBlockServesTheNextRequestOfItsSizeOnly) {
    if (!SmallBlocks::enabled())
        GTEST_SKIP() << "sanitizer build: every block goes to operator new";
    const std::size_t taken = SmallBlocks::takenOnThisThread();
    void* a = SmallBlocks::allocate(40);
    SmallBlocks::release(a, 40);
    EXPECT_EQ(SmallBlocks::takenOnThisThread(), taken + 1);
    void* other = SmallBlocks::allocate(100);
    EXPECT_NE(other, a) << "another size class";
    void* same = SmallBlocks::allocate(33); // 33 to 48 bytes share a's class
    EXPECT_EQ(same, a);
    SmallBlocks::release(other, 100);
    SmallBlocks::release(same, 33);
    // Large blocks are not kept.
    void* large = SmallBlocks::allocate(4096);
    SmallBlocks::release(large, 4096);
    SmallBlocks::release(nullptr, 8);
}

class Counted : public QEL::Object {
public:
    explicit Counted(bool fail) : payload{} {
        if (fail)
            throw QEL::Exception("refused");
    }
    QEL::String getClassName() const override { return "Counted"; }
    char payload[72];
};

// Objects of every kind of new come and go through the lists: a constructor
// that throws gives its block back, and a thread that frees objects gives
// its list back when it ends (the sanitizer build's leak checker sees
// either, as the pooling is off there).
TEST(SmallBlocks, ObjectsOfEveryNewAndEveryThread) {
    std::vector<Counted*> objects;
    for (int i = 0; i < 100; i++)
        objects.push_back(new Counted(false));
    for (Counted* o : objects)
        o->release();
    EXPECT_THROW(new Counted(true), QEL::Exception);
    EXPECT_THROW(new (std::nothrow) Counted(true), QEL::Exception);
    Counted* quiet = new (std::nothrow) Counted(false);
    ASSERT_NE(quiet, nullptr);
    std::thread freer([&] {
        quiet->release();
        for (int i = 0; i < 10; i++)
            (new Counted(false))->release();
    });
    freer.join();
    EXPECT_FALSE(QEL::ObjectMonitor::anyAlive());
}

// Containers of plain values take their buffers from the blocks: zeroed
// slots, a count whose bytes overflow refused rather than wrapped.
TEST(SmallBlocks, ContainerStorage) {
    QEL::Array<int*> pointers(3);
    for (unsigned i = 0; i < 3; i++)
        EXPECT_EQ(pointers[i], nullptr);
    pointers.resize(40);
    EXPECT_EQ(pointers[39], nullptr);
    QEL::Array<QEL::Array<int>> nested(2); // not plain: constructed by new[]
    nested[1].add(5);
    QEL::Array<QEL::Array<int>> copied(nested);
    EXPECT_EQ(copied[1][0], 5);
    EXPECT_THROW(QEL::SmallStorage::allocateArray((std::size_t)-1 / 8 + 1, 8), std::bad_alloc);

    QEL::Tree<int>* root = new QEL::Tree<int>(1);
    for (int i = 0; i < 100; i++)
        root->addChild(i)->addChild(-i);
    delete root;
}

} // namespace

