#ifndef QEL_TEMPLATES_TREE_H
#define QEL_TEMPLATES_TREE_H

#include "qel/templates/small_storage.h"

namespace QEL {

// First-child/next-sibling tree. Deleting a node deletes its following
// siblings and its whole subtree; the data is not released.
template <class T> class Tree {
public:
    Tree() : nextSibling(nullptr), firstChild(nullptr), data() {}
    explicit Tree(T value) : nextSibling(nullptr), firstChild(nullptr), data(value) {}
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    // A scene's tree has a node per scene node, made and freed together.
    static void* operator new(std::size_t size) { return SmallStorage::allocate(size); }
    static void operator delete(void* node, std::size_t size) noexcept { SmallStorage::release(node, size); }

    // Iterative, so that long sibling lists and deep trees cannot exhaust
    // the stack: each child list is spliced into the list being deleted.
    ~Tree() {
        deleteChain(firstChild);
        deleteChain(nextSibling);
    }

    Tree* getFirstChild() const { return firstChild; }
    Tree* getNextSibling() const { return nextSibling; }
    T& getData() { return data; }
    const T& getData() const { return data; }
    void setData(T value) { data = value; }

    Tree* getLastSibling() {
        Tree* node = this;
        while (node->nextSibling)
            node = node->nextSibling;
        return node;
    }

    Tree* addChild(Tree* node) {
        if (!firstChild)
            firstChild = node;
        else
            firstChild->getLastSibling()->nextSibling = node;
        return node;
    }
    Tree* addChild(T value) { return addChild(new Tree(value)); }

    // Unlinks node from the child list without deleting it.
    void removeChild(Tree* node) {
        if (!firstChild || !node)
            return;
        if (firstChild == node) {
            firstChild = node->nextSibling;
            return;
        }
        for (Tree* prev = firstChild; prev->nextSibling; prev = prev->nextSibling) {
            if (prev->nextSibling == node) {
                prev->nextSibling = node->nextSibling;
                return;
            }
        }
    }

    Tree* addSibling(Tree* node) {
        getLastSibling()->nextSibling = node;
        return node;
    }
    Tree* addSibling(T value) { return addSibling(new Tree(value)); }

    unsigned getChildCount() const {
        unsigned n = 0;
        for (Tree* c = firstChild; c; c = c->nextSibling)
            n++;
        return n;
    }
    // Null when index is past the last child.
    Tree* getChild(unsigned index) const {
        Tree* c = firstChild;
        while (c && index--)
            c = c->nextSibling;
        return c;
    }

    // Public so that callers walking a tree can read the links directly.
    Tree* nextSibling;
    Tree* firstChild;
    T data;

private:
    static void deleteChain(Tree*& head) {
        Tree* node = head;
        head = nullptr;
        while (node) {
            if (node->firstChild) {
                node->firstChild->getLastSibling()->nextSibling = node->nextSibling;
                node->nextSibling = node->firstChild;
                node->firstChild = nullptr;
            }
            Tree* next = node->nextSibling;
            node->nextSibling = nullptr;
            delete node;
            node = next;
        }
    }
};

} // namespace QEL

#endif
