#ifndef QEL_TEMPLATES_MANAGED_H
#define QEL_TEMPLATES_MANAGED_H

namespace QEL {

// Owns one reference to an Object and releases it when leaving scope,
// also during unwinding. Adopts the caller's reference (no addRef).
template <class T> class Managed {
public:
    explicit Managed(T* obj) : object(obj) {}
    Managed(const Managed&) = delete;
    Managed& operator=(const Managed&) = delete;
    ~Managed() {
        if (object)
            object->release();
    }

    T* operator->() const { return object; }
    operator T*() const { return object; }

private:
    T* object;
};

} // namespace QEL

#endif
