#include "system/small_blocks.h"

#include "qel/templates/small_storage.h"

#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QEL_SMALL_BLOCKS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QEL_SMALL_BLOCKS_OFF 1
#endif
#endif

namespace QELImpl {
namespace SmallBlocks {

#ifndef QEL_SMALL_BLOCKS_OFF
namespace {

const std::size_t GRAIN = 16;
const std::size_t CLASSES = 512 / GRAIN + 1;
// Blocks are carved from slabs of this size, so that the objects of a scene
// lie together and the general allocator's heap is not cut into pieces
// between them (which made its free lists slow to walk).
const std::size_t SLAB_BYTES = 16384;

struct FreeBlock {
    FreeBlock* next;
};

std::size_t classOf(std::size_t size) { return (size + GRAIN - 1) / GRAIN; }
// Classes 1 to CLASSES - 1 live on the lists; size 0 and larger blocks go to
// operator new.
bool listed(std::size_t c) { return c - 1 < CLASSES - 1; }

// Lists outlive every thread: a thread that ends leaves its blocks here for
// the next one that runs short, and blocks freed after their thread's lists
// are gone (by the program's statics at exit) come here as well. Never
// destroyed, so that those late frees still find it.
struct SharedLists {
    std::mutex lock;
    FreeBlock* heads[CLASSES] = {};
};

SharedLists& shared() {
    static SharedLists* lists = new SharedLists();
    return *lists;
}

void push(FreeBlock*& head, void* block) {
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = head;
    head = freed;
}

// The lists of one thread. A block on a list is never given back to the
// general allocator: it waits for the next object of its size.
struct Lists {
    FreeBlock* heads[CLASSES] = {};
    std::size_t taken = 0;
    bool ended = false;
    ~Lists() {
        SharedLists& s = shared();
        std::lock_guard<std::mutex> guard(s.lock);
        for (std::size_t c = 0; c < CLASSES; c++)
            while (FreeBlock* block = heads[c]) {
                heads[c] = block->next;
                push(s.heads[c], block);
            }
        ended = true;
    }
};

thread_local Lists lists;

// The next block of the class on this thread's list, or null.
FreeBlock* take(std::size_t c) {
    FreeBlock* block = lists.heads[c];
    if (block)
        lists.heads[c] = block->next;
    return block;
}

// Refills an empty list of this thread: the shared blocks of the class when
// there are any, else a new slab. Out of line, with the other rare cases,
// so that the common paths stay a few instructions without a stack frame.
__attribute__((noinline)) void* refill(std::size_t c) {
    if (lists.ended)
        return ::operator new(c * GRAIN);
    {
        SharedLists& s = shared();
        std::lock_guard<std::mutex> guard(s.lock);
        if (FreeBlock* block = s.heads[c]) {
            s.heads[c] = nullptr;
            lists.heads[c] = block->next;
            return block;
        }
    }
    const std::size_t blockSize = c * GRAIN, count = SLAB_BYTES / blockSize;
    char* slab = static_cast<char*>(::operator new(blockSize * count));
    for (std::size_t i = count - 1; i > 0; i--)
        push(lists.heads[c], slab + i * blockSize);
    return slab;
}

__attribute__((noinline)) void* refillOrNull(std::size_t c) noexcept {
    try {
        return refill(c);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

__attribute__((noinline)) void releaseLate(void* block, std::size_t c) noexcept {
    SharedLists& s = shared();
    std::lock_guard<std::mutex> guard(s.lock);
    push(s.heads[c], block);
}

// A block of the size from this thread's list, else from refill; sizes not
// kept on lists from large. A thread whose lists have ended has none left
// on them (its destructor gave them to the shared lists), so this path need
// not look at ended: an empty list sends it to refill, which does.
template <class Refill, class Large> void* fromLists(std::size_t size, Refill refill, Large large) {
    const std::size_t c = classOf(size);
    if (!listed(c))
        return large(size);
    lists.taken++;
    if (FreeBlock* block = take(c))
        return block;
    return refill(c);
}

} // namespace
#endif

void* allocate(std::size_t size) {
#ifndef QEL_SMALL_BLOCKS_OFF
    return fromLists(size, refill, [](std::size_t n) { return ::operator new(n); });
#else
    return ::operator new(size);
#endif
}

void* allocateOrNull(std::size_t size) noexcept {
#ifndef QEL_SMALL_BLOCKS_OFF
    return fromLists(size, refillOrNull, [](std::size_t n) noexcept { return ::operator new(n, std::nothrow); });
#else
    return ::operator new(size, std::nothrow);
#endif
}

void* allocateAlone(std::size_t size) noexcept {
#ifndef QEL_SMALL_BLOCKS_OFF
    const std::size_t c = classOf(size);
    if (listed(c))
        return ::operator new(c * GRAIN, std::nothrow);
#endif
    return ::operator new(size, std::nothrow);
}

void release(void* block, std::size_t size) noexcept {
    if (!block)
        return;
#ifndef QEL_SMALL_BLOCKS_OFF
    const std::size_t c = classOf(size);
    if (listed(c)) {
        if (!lists.ended)
            push(lists.heads[c], block);
        else
            releaseLate(block, c);
        return;
    }
#else
    (void)size;
#endif
    ::operator delete(block);
}

std::size_t takenOnThisThread() {
#ifdef QEL_SMALL_BLOCKS_OFF
    return 0;
#else
    return lists.taken;
#endif
}

bool enabled() {
#ifdef QEL_SMALL_BLOCKS_OFF
    return false;
#else
    return true;
#endif
}

} // namespace SmallBlocks
} // namespace QELImpl

namespace QEL {
namespace SmallStorage {

void* allocate(std::size_t size) { return QELImpl::SmallBlocks::allocate(size); }

void release(void* block, std::size_t size) noexcept { QELImpl::SmallBlocks::release(block, size); }

} // namespace SmallStorage
} // namespace QEL
