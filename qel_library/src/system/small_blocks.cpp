#include "system/small_blocks.h"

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

namespace {

const std::size_t GRAIN = 16;
const std::size_t CLASSES = 512 / GRAIN + 1;

struct FreeBlock {
    FreeBlock* next;
};

// The lists of one thread; what they hold goes back to operator delete when
// the thread ends. Blocks freed after that (while the program's statics are
// destroyed) go there at once.
struct Lists {
    FreeBlock* heads[CLASSES] = {};
    bool ended = false;
    ~Lists() {
        for (FreeBlock*& head : heads)
            while (head) {
                FreeBlock* block = head;
                head = head->next;
                ::operator delete(block);
            }
        ended = true;
    }
};

thread_local Lists lists;

std::size_t classOf(std::size_t size) { return (size + GRAIN - 1) / GRAIN; }

} // namespace

void* allocate(std::size_t size) {
#ifndef QEL_SMALL_BLOCKS_OFF
    const std::size_t c = classOf(size);
    if (c < CLASSES && !lists.ended) {
        if (FreeBlock* block = lists.heads[c]) {
            lists.heads[c] = block->next;
            return block;
        }
        return ::operator new(c * GRAIN);
    }
#endif
    return ::operator new(size);
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void release(void* block, std::size_t size) noexcept {
    if (!block)
        return;
#ifndef QEL_SMALL_BLOCKS_OFF
    const std::size_t c = classOf(size);
    if (c < CLASSES && !lists.ended) {
        FreeBlock* freed = static_cast<FreeBlock*>(block);
        freed->next = lists.heads[c];
        lists.heads[c] = freed;
        return;
    }
#else
    (void)size;
#endif
    ::operator delete(block);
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
