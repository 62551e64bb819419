#pragma once
// The full-screen loading overlay shown while a scene is being prepared.
#include "platform/engine/object.h"
#include "platform/engine/ref.h"

namespace ks {

class LoadingController : public BehaviourOf<LoadingController> {
public:
    static LoadingController* instance();
    static inline bool isOpen = false;
    static void display() { isOpen = true; }
    static void hide() { isOpen = false; }

private:
    static inline Ref<LoadingController> instance_;
};

}  // namespace ks
