#pragma once
// Keyboard, mouse (touch 0), real multi-touch and game controllers through SDL2. The window owns the SDL
// event loop and hands every raw event to handleEvent(); the backend turns them into input at the next poll.
//
// Gamepad mapping: left stick x is "Horizontal"; left stick y plus right trigger minus left trigger is
// "Vertical". Buttons press keys: A = Space, B and Back = Escape, Start = Escape (pause), X = Return,
// Y = C (camera), shoulders = left/right Shift, d-pad = arrow keys.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/input/input.h"

namespace ks {

class SdlInputBackend final : public InputBackend {
  public:
    SdlInputBackend();
    ~SdlInputBackend() override;
    const char* name() const override { return "sdl"; }
    void poll(InputSink& sink) override;
    /// `sdlEvent` points at an SDL_Event; the pointer is only read during the call.
    void handleEvent(const void* sdlEvent);

  private:
    struct Queued;
    void apply(const Queued& q, InputSink& sink);
    int fingerSlot(int64_t touchId, int64_t fingerId, bool create);

    std::vector<Queued> queued_;
    std::map<std::pair<int64_t, int64_t>, int> fingers_;  // SDL (touch, finger) to our ids from 1
    std::map<int32_t, void*> controllers_;                // instance id to SDL_GameController*
    bool mouseDown_ = false;
    int windowW_ = 0, windowH_ = 0;
    Vec2 stick_{0, 0};
    float leftTrigger_ = 0, rightTrigger_ = 0;
    bool controllerSubsystem_ = false;
};

}  // namespace ks
