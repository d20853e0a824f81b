#ifndef QELIMPL_SMALL_BLOCKS_H
#define QELIMPL_SMALL_BLOCKS_H

#include <cstddef>

namespace QELImpl {

// Memory for the engine's many small objects (Objects and String buffers),
// carved from slabs, kept by size on lists of the thread that freed it and
// handed out again to the next request of its size; the memory stays with
// the process for reuse. A scene of thousands of nodes is built and
// released as a whole; without the lists most of that time went to the
// allocator's slow paths. Blocks above 512 bytes, and every block in a
// sanitizer build (so that its checks see each object), go to operator new.
namespace SmallBlocks {

// Throws std::bad_alloc like operator new.
void* allocate(std::size_t size);
// Null where operator new(nothrow) would give null.
void* allocateOrNull(std::size_t size) noexcept;
// A block of its own from operator new(nothrow), fit for the lists later:
// what a nothrow new takes, whose failed construction gives the block to
// operator delete.
void* allocateAlone(std::size_t size) noexcept;
// size is the one the block was allocated with.
void release(void* block, std::size_t size) noexcept;
// False in sanitizer builds, where every block goes to operator new.
bool enabled();
// Blocks this thread has had from the lists so far. A test that a loop
// allocates nothing compares it before and after: a replaced operator new
// sees only the slabs.
std::size_t takenOnThisThread();

} // namespace SmallBlocks

} // namespace QELImpl

#endif
