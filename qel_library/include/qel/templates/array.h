#ifndef QEL_TEMPLATES_ARRAY_H
#define QEL_TEMPLATES_ARRAY_H

#include <cstring>
#include <type_traits>

#include "qel/exceptions/exception.h"
#include "qel/templates/small_storage.h"

namespace QEL {

// Growable array of values. Grows by five elements at a time; reserve()
// allocates exactly what is asked. Pointer elements are not owned.
template <class T> class Array {
public:
    Array() : data(allocateSlots(1)), capacity(1), used(0) {}
    explicit Array(unsigned n) : data(allocateSlots(n)), capacity(n), used(n) {}
    Array(const Array& other) : data(allocateSlots(other.capacity)), capacity(other.capacity), used(other.used) {
        for (unsigned i = 0; i < used; i++)
            data[i] = other.data[i];
    }
    Array& operator=(const Array& other) {
        if (this != &other) {
            T* copy = allocateSlots(other.capacity);
            for (unsigned i = 0; i < other.used; i++)
                copy[i] = other.data[i];
            releaseSlots(data, capacity);
            data = copy;
            capacity = other.capacity;
            used = other.used;
        }
        return *this;
    }
    ~Array() { releaseSlots(data, capacity); }

    unsigned getSize() const { return used; }
    unsigned getCapacity() const { return capacity; }
    T* getData() { return data; }
    const T* getData() const { return data; }

    T& operator[](unsigned i) {
        if (i >= used)
            throw Exception("Array index out of range");
        return data[i];
    }
    const T& operator[](unsigned i) const {
        if (i >= used)
            throw Exception("Array index out of range");
        return data[i];
    }

    void reserve(unsigned n) {
        if (n < used)
            throw Exception("Reserving fewer elements for the array than already in use");
        if (n < capacity)
            return;
        T* grown = allocateSlots(n);
        for (unsigned i = 0; i < used; i++)
            grown[i] = data[i];
        releaseSlots(data, capacity);
        data = grown;
        capacity = n;
    }

    // Slots gained by growing hold T(), also where reserve() kept storage
    // that earlier elements used.
    void resize(unsigned n) {
        if (n < used) {
            for (unsigned i = n; i < used; i++)
                data[i] = T();
            used = n;
        }
        reserve(n);
        for (unsigned i = used; i < n; i++)
            data[i] = T();
        used = n;
    }

    unsigned add(T item) {
        if (capacity < used + 1)
            reserve(used + 5);
        data[used] = item;
        return used++;
    }

    // Inserts before index; index must name an existing element.
    unsigned add(unsigned index, T item) {
        if (index >= used)
            throw Exception("Array index out of range: can not add element outside array");
        if (capacity < used + 1)
            reserve(used + 5);
        for (unsigned i = used; i > index; i--)
            data[i] = data[i - 1];
        data[index] = item;
        used++;
        return index;
    }

    int indexOf(const T& item) const {
        for (unsigned i = 0; i < used; i++)
            if (data[i] == item)
                return (int)i;
        return -1;
    }

    void removeAt(unsigned i) {
        if (i >= used)
            throw Exception("Array index out of range");
        for (unsigned k = i; k + 1 < used; k++)
            data[k] = data[k + 1];
        used--;
        data[used] = T();
    }

    void remove(const T& item) {
        int i = indexOf(item);
        if (i != -1)
            removeAt((unsigned)i);
    }

    void clear() { resize(0); }

private:
    // Plain values (pointers, numbers, vectors) live in the small blocks,
    // zeroed; others are constructed by new[]. A plain array of one slot
    // (every new array, and most of a scene node's lists for good) keeps it
    // in the array itself and allocates nothing.
    static constexpr bool PLAIN = std::is_trivially_copyable<T>::value && std::is_trivially_default_constructible<T>::value;
    T* allocateSlots(unsigned n) {
        if constexpr (!PLAIN) {
            return new T[n];
        } else {
            if (n <= 1) {
                std::memset(static_cast<void*>(&single), 0, sizeof(T));
                return &single;
            }
            void* slots = SmallStorage::allocateArray(n, sizeof(T));
            std::memset(slots, 0, (std::size_t)n * sizeof(T));
            return static_cast<T*>(slots);
        }
    }
    void releaseSlots(T* slots, unsigned n) noexcept {
        if constexpr (!PLAIN)
            delete[] slots;
        else if (slots != &single)
            SmallStorage::release(slots, (std::size_t)n * sizeof(T));
    }

    // Declared first: the constructors' allocateSlots() may hand it out.
    struct Empty {};
    std::conditional_t<PLAIN, T, Empty> single;
    T* data;
    unsigned capacity;
    unsigned used;
};

} // namespace QEL

#endif
