#ifndef QEL_TEMPLATES_REF_H
#define QEL_TEMPLATES_REF_H

namespace QEL {

// A counted handle to an Object, for objects returned from helpers or kept
// in containers. Taking a pointer adds a reference, so a factory's result
// is adopted with Ref<T>::adopt(), which does not; a copy adds one, a move
// takes the other's, and the handle releases its own when it goes or is
// given another. Managed<T> stays the fixed, never-copied holder.
template <class T> class Ref {
public:
    Ref() : object(nullptr) {}
    Ref(T* obj) : object(obj) {
        if (object)
            object->addRef();
    }
    Ref(const Ref& other) : Ref(other.object) {}
    Ref(Ref&& other) noexcept : object(other.object) { other.object = nullptr; }
    ~Ref() {
        if (object)
            object->release();
    }
    Ref& operator=(const Ref& other) {
        Ref copy(other);
        swap(copy);
        return *this;
    }
    Ref& operator=(Ref&& other) noexcept {
        Ref moved(static_cast<Ref&&>(other));
        swap(moved);
        return *this;
    }
    // Takes the caller's reference, as a factory returns it.
    static Ref adopt(T* obj) {
        Ref r;
        r.object = obj;
        return r;
    }
    void swap(Ref& other) noexcept {
        T* o = object;
        object = other.object;
        other.object = o;
    }

    T* get() const { return object; }
    T* operator->() const { return object; }
    T& operator*() const { return *object; }
    operator T*() const { return object; }

private:
    T* object;
};

} // namespace QEL

#endif
