#pragma once
// Weak handles to engine objects: a Ref reads as empty once its object is destroyed.
#include <memory>

namespace ks {

/// Shared by an object and every Ref to it; cleared when the object is destroyed.
struct Liveness {
    bool alive = true;
};

class Object {
  public:
    Object() : liveness_(std::make_shared<Liveness>()) {}
    Object(const Object&) : liveness_(std::make_shared<Liveness>()) {}  // a copy is a new object
    Object& operator=(const Object&) { return *this; }
    virtual ~Object() { liveness_->alive = false; }
    bool isAlive() const { return liveness_->alive; }
    const std::shared_ptr<Liveness>& liveness() const { return liveness_; }
    void markDestroyed() { liveness_->alive = false; }

  private:
    std::shared_ptr<Liveness> liveness_;
};

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : ptr_(p), alive_(p ? p->liveness() : nullptr) {}
    Ref(T& p) : Ref(&p) {}
    template <class U>
    Ref(const Ref<U>& o) : ptr_(o.get()), alive_(o.get() ? o.get()->liveness() : nullptr) {}

    T* get() const {
        auto a = alive_.lock();
        return (a && a->alive) ? ptr_ : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    void reset() {
        ptr_ = nullptr;
        alive_.reset();
    }

  private:
    T* ptr_ = nullptr;
    std::weak_ptr<Liveness> alive_;
};

}  // namespace ks
