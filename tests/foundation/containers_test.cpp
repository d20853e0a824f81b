/*
 * Tests the QEL containers Array, Map, Tree and Subject through their public behaviour: growth
 * steps, bounds faults with their exact messages, copying, removal and what each does with absent
 * keys or values. Counted tracks live instances through a static counter, so ElementLifetimes can
 * see that Array's storage constructs its whole capacity up front and that every element is
 * destroyed once the arrays leave scope. The Tree tests also delete a million-wide and a
 * million-deep tree to check that destruction runs without deep recursion.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qel/exceptions/exception.h"
#include "qel/templates/array.h"
#include "qel/templates/map.h"
#include "qel/templates/string.h"
#include "qel/templates/subject.h"
#include "qel/templates/tree.h"
#include "test_support.h"

using namespace QEL;

namespace {

// Counts lifetimes so the tests can see what the containers construct
// and destroy.
struct Counted {
    // Shared by every instance; the test that reads it resets it to 0 first.
    static int alive;
    int value;
    Counted() : value(0) { alive++; }
    Counted(int v) : value(v) { alive++; }
    Counted(const Counted& o) : value(o.value) { alive++; }
    Counted& operator=(const Counted& o) = default;
    ~Counted() { alive--; }
    bool operator==(const Counted& o) const { return value == o.value; }
};
int Counted::alive = 0;

} // namespace

// Capacity starts at 1 and grows by five whenever an add finds it full: the 2nd add makes it 6 and
// the 7th makes it 11.
TEST(Array, GrowsByFive) {
    Array<int> a;
    EXPECT_EQ(a.getSize(), 0u);
    EXPECT_EQ(a.getCapacity(), 1u);
    a.add(1);
    EXPECT_EQ(a.getCapacity(), 1u);
    a.add(2);
    EXPECT_EQ(a.getCapacity(), 6u);
    for (int i = 3; i <= 6; i++)
        a.add(i);
    EXPECT_EQ(a.getCapacity(), 6u);
    a.add(7);
    EXPECT_EQ(a.getCapacity(), 11u);
    for (unsigned i = 0; i < 7; i++)
        EXPECT_EQ(a[i], (int)i + 1);
}

TEST(Array, IndexAndCapacityFaults) {
    Array<int> a;
    try {
        // add(index, value) inserts before an existing element, so on an empty array index 0 is
        // already out of range.
        a.add(0u, 5);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "Array index out of range: can not add element outside array");
    }
    a.add(1);
    a.add(2);
    a.add(3);
    EXPECT_THROW(a.add(3u, 9), Exception); // the end is refused too
    // Inserting at the front shifts 1, 2 and 3 up to indices 1 to 3.
    a.add(0u, 0);
    EXPECT_EQ(a[0], 0);
    EXPECT_EQ(a[3], 3);
    try {
        // Reserving below the current size throws and leaves the four elements in place.
        a.reserve(2);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "Reserving fewer elements for the array than already in use");
    }
    EXPECT_EQ(a.getSize(), 4u);
    try {
        a[4];
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "Array index out of range");
    }
    EXPECT_THROW(a.removeAt(4), Exception);
}

TEST(Array, ResizeAndRemove) {
    Array<int> a;
    a.add(10);
    a.add(20);
    a.add(30);
    unsigned cap = a.getCapacity();
    // Shrinking keeps the capacity as it was.
    a.resize(1);
    EXPECT_EQ(a.getSize(), 1u);
    EXPECT_EQ(a.getCapacity(), cap);
    // Slots regained by growing never show the old values.
    a.resize(3);
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(a[2], 0);
    a[1] = 5;
    // Removing by value drops the matching element; indexOf then reports -1.
    a.remove(5);
    EXPECT_EQ(a.getSize(), 2u);
    EXPECT_EQ(a.indexOf(5), -1);
    a.remove(77); // absent: nothing happens
    EXPECT_EQ(a.getSize(), 2u);
}

// A one-slot array holds its slot itself: copies and assignments between
// such arrays and grown ones never share or lose elements.
TEST(Array, OneSlotArraysCopyAndAssignApart) {
    Array<int*> one;
    int x = 1, y = 2;
    one.add(&x);
    Array<int*> copy(one);
    copy[0] = &y;
    EXPECT_EQ(one[0], &x);
    EXPECT_NE(copy.getData(), one.getData());
    Array<int*> grown;
    for (int i = 0; i < 7; i++)
        grown.add(&y);
    grown = one; // back to one slot
    EXPECT_EQ(grown.getCapacity(), 1u);
    EXPECT_EQ(grown[0], &x);
    one = one;
    EXPECT_EQ(one[0], &x);
    copy = grown;
    grown.add(&y); // grows out of its slot
    EXPECT_EQ(copy.getSize(), 1u);
    EXPECT_EQ(copy[0], &x);
    EXPECT_EQ(grown[0], &x);
    EXPECT_EQ(grown[1], &y);
    // An array built with capacity 0 still grows on its first add.
    Array<int*> none(0);
    EXPECT_EQ(none.getCapacity(), 0u);
    none.add(&x);
    EXPECT_EQ(none[0], &x);
}

TEST(Array, ElementLifetimes) {
    Counted::alive = 0;
    {
        Array<Counted> a;
        // One live Counted before any add, because the capacity of 1 is constructed up front.
        EXPECT_EQ(Counted::alive, 1); // array-new default-constructs the capacity
        a.add(Counted(1));
        a.add(Counted(2));
        // Two adds grew the capacity to 6, so six elements are alive; the temporaries passed in
        // are already gone.
        EXPECT_EQ(Counted::alive, 6);
        Array<Counted> b(a);
        EXPECT_EQ(b[1].value, 2);
        // Self-assignment must leave b's elements intact before it is assigned from a.
        b = b;
        b = a;
        EXPECT_EQ(b.getSize(), 2u);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(Array, StringElementsShareBuffers) {
    Array<String> a;
    String s("shared");
    a.add(s);
    a.add(s);
    // Copies of a String share one buffer, so both report the same char pointer.
    EXPECT_EQ(a[0].getCharString(), s.getCharString());
    a.removeAt(0);
    // A distinct String with equal text finds the remaining copy, which moved to index 0.
    EXPECT_EQ(a.indexOf(String("shared")), 0);
}

TEST(Map, AddKeepsFirstValueAndLookupInserts) {
    Map<String, int> m;
    // add returns the key's index; adding an existing key returns its old index and keeps its
    // first value.
    EXPECT_EQ(m.add("a", 1), 0u);
    EXPECT_EQ(m.add("b", 2), 1u);
    EXPECT_EQ(m.add("a", 3), 0u);
    EXPECT_EQ(m["a"], 1);
    EXPECT_FALSE(m.containsKey("c"));
    // Reading a missing key inserts it with a default value of 0, so the key exists afterwards.
    EXPECT_EQ(m["c"], 0);
    EXPECT_TRUE(m.containsKey("c"));
    m.remove("a");
    EXPECT_FALSE(m.containsKey("a"));
    EXPECT_EQ(m["b"], 2);
    m.remove("zz");
    // Size 2 counts "b" and the "c" inserted by the lookup; removing an absent key changes
    // nothing.
    EXPECT_EQ(m.getSize(), 2u);
}

TEST(Map, MissingKeyNeverReturnsStaleValue) {
    Map<int, int> m;
    for (int i = 0; i < 4; i++)
        m.add(i, 100 + i);
    m.remove(3);
    m.remove(2);
    // The values array keeps its storage; the new slot must still be fresh.
    EXPECT_EQ(m[42], 0);
    Map<int, String> s;
    s.add(1, "old");
    s.remove(1);
    // A fresh String slot has length 0, not the removed "old".
    EXPECT_EQ(s[2].getLength(), 0u);
}

TEST(Tree, ChildrenAndRemoval) {
    Tree<int> root(0);
    Tree<int>* a = root.addChild(1);
    Tree<int>* b = root.addChild(2);
    // addChild takes either a value or a node made by the caller, and returns the child it added.
    Tree<int>* c = root.addChild(new Tree<int>(3));
    EXPECT_EQ(root.getFirstChild(), a);
    EXPECT_EQ(a->getNextSibling(), b);
    EXPECT_EQ(a->getLastSibling(), c);
    EXPECT_EQ(root.getChildCount(), 3u);
    EXPECT_EQ(root.getChild(2), c);
    EXPECT_EQ(root.getChild(3), nullptr);
    // removeChild unlinks a from the sibling list but neither deletes it nor clears its own link.
    root.removeChild(a);
    EXPECT_EQ(root.getFirstChild(), b);
    EXPECT_EQ(a->getNextSibling(), b); // left as it was
    // The link is cleared by hand before the delete, so a is deleted on its own.
    a->nextSibling = nullptr;
    delete a;
    root.removeChild(c);
    EXPECT_EQ(b->getNextSibling(), nullptr);
    delete c;
    Tree<int> other;
    root.removeChild(&other); // not a child: nothing happens
    EXPECT_EQ(root.getChildCount(), 1u);
}

TEST(Tree, DeletingHugeTreesDoesNotRecurse) {
    // A million siblings, then a million-deep chain: a recursive destructor
    // would overflow the stack on either.
    Tree<int>* wide = new Tree<int>(0);
    Tree<int>* last = wide->addChild(1);
    for (int i = 0; i < 1000000; i++)
        last = last->addSibling(new Tree<int>(i)) ;
    delete wide;
    Tree<int>* deep = new Tree<int>(0);
    Tree<int>* node = deep;
    for (int i = 0; i < 1000000; i++)
        node = node->addChild(i);
    delete deep;
    SUCCEED();
}

namespace {
// Counts notifications and keeps the subject passed to the last one.
struct Recorder : Observer {
    int calls = 0;
    Subject* last = nullptr;
    void updateObserver(Subject* s) override {
        calls++;
        last = s;
    }
};
} // namespace

TEST(Subject, AttachTwiceNotifiesTwice) {
    Subject s;
    Recorder r1, r2;
    s.attach(&r1);
    // Attaching the same observer twice registers it twice.
    s.attach(&r1);
    s.attach(&r2);
    s.notify();
    EXPECT_EQ(r1.calls, 2);
    EXPECT_EQ(r2.calls, 1);
    EXPECT_EQ(r2.last, &s);
    // One detach removes one of r1's two registrations, so it still gets one call: 2 + 1 = 3.
    s.detach(&r1);
    s.notify();
    EXPECT_EQ(r1.calls, 3);
}
