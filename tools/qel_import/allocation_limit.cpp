// Caps every single allocation of the program, assimp's included: a model
// file whose header promises billions of elements (the test models have
// one) otherwise has assimp reserve tens of gigabytes and page through them
// for minutes before it fails. Past the cap, new throws std::bad_alloc,
// which assimp reports as its failure.
#include <cstdlib>
#include <new>

namespace {

const size_t LIMIT = size_t(1) << 30;

void* allocate(size_t size) {
    if (size > LIMIT)
        return nullptr;
    return std::malloc(size ? size : 1);
}

void* allocateOrThrow(size_t size) {
    void* p = allocate(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* allocateAligned(size_t size, std::align_val_t alignment) {
    if (size > LIMIT)
        return nullptr;
    size_t a = (size_t)alignment < sizeof(void*) ? sizeof(void*) : (size_t)alignment;
    void* p = nullptr;
    return posix_memalign(&p, a, size ? size : 1) == 0 ? p : nullptr;
}

void* allocateAlignedOrThrow(size_t size, std::align_val_t alignment) {
    void* p = allocateAligned(size, alignment);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

void* operator new(size_t size) { return allocateOrThrow(size); }
void* operator new[](size_t size) { return allocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(size_t size, std::align_val_t a) { return allocateAlignedOrThrow(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return allocateAlignedOrThrow(size, a); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocateAligned(size, a); }
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateAligned(size, a);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
