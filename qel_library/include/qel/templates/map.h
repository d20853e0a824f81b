#ifndef QEL_TEMPLATES_MAP_H
#define QEL_TEMPLATES_MAP_H

#include "qel/templates/array.h"

namespace QEL {

// Small associative table of two parallel arrays, searched linearly.
template <class K, class V> class Map {
public:
    unsigned getSize() const { return keys.getSize(); }
    bool containsKey(const K& key) const { return keys.indexOf(key) != -1; }

    // An existing key keeps its value; returns the entry's index.
    unsigned add(K key, V value) {
        int i = keys.indexOf(key);
        if (i != -1)
            return (unsigned)i;
        keys.add(key);
        return values.add(value);
    }

    // A missing key is inserted with V().
    V& operator[](const K& key) {
        int i = keys.indexOf(key);
        if (i != -1)
            return values[(unsigned)i];
        keys.add(key);
        // add(), not resize(): GCC for 32-bit targets sees resize()'s
        // shrinking loop run past the address space when the size wraps.
        return values[values.add(V())];
    }

    void remove(const K& key) {
        int i = keys.indexOf(key);
        if (i == -1)
            return;
        keys.removeAt((unsigned)i);
        values.removeAt((unsigned)i);
    }

    int indexOf(const K& key) const { return keys.indexOf(key); }
    K& getKey(unsigned index) { return keys[index]; }
    V& getValue(unsigned index) { return values[index]; }
    const K& getKey(unsigned index) const { return keys[index]; }
    const V& getValue(unsigned index) const { return values[index]; }

private:
    Array<K> keys;
    Array<V> values;
};

} // namespace QEL

#endif
