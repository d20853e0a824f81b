#ifndef QEL_TEMPLATES_SMALL_STORAGE_H
#define QEL_TEMPLATES_SMALL_STORAGE_H

#include <cstddef>
#include <new>

namespace QEL {

// Memory for the containers' small buffers and nodes, from the same
// per-thread lists of small blocks as the engine's objects: a scene of
// thousands of nodes allocates and frees tens of thousands of them at once,
// which the general allocator's slow paths made most of a load. release
// takes the size the block was allocated with.
namespace SmallStorage {

void* allocate(std::size_t size);
void release(void* block, std::size_t size) noexcept;

// Room for count values of size bytes each; std::bad_alloc where that many
// bytes can not be counted (a 32-bit board's size_t).
inline void* allocateArray(std::size_t count, std::size_t size) {
    if (size != 0 && count > (std::size_t)-1 / size)
        throw std::bad_alloc();
    return allocate(count * size);
}

} // namespace SmallStorage

// A standard allocator on the small blocks, for the node containers of the
// engine's indexes.
template <class T> struct SmallStorageAllocator {
    typedef T value_type;
    SmallStorageAllocator() = default;
    template <class U> SmallStorageAllocator(const SmallStorageAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(SmallStorage::allocateArray(n, sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { SmallStorage::release(p, n * sizeof(T)); }
    template <class U> bool operator==(const SmallStorageAllocator<U>&) const { return true; }
    template <class U> bool operator!=(const SmallStorageAllocator<U>&) const { return false; }
};

} // namespace QEL

#endif
