#include "platform/ui/interface_host.h"

#include "platform/audio/audio.h"
#include "platform/audio/null_audio_backend.h"
#include "platform/input/scripted_input_backend.h"
#include "platform/input/sdl_input_backend.h"
#include "platform/l10n/localization.h"
#include "platform/render/game_window.h"
#include "platform/ui/text.h"

namespace ks {

InterfaceHost::InterfaceHost(GameWindow& window, InterfaceOptions options)
    : window_(window), draws_(!options.headless || options.drawHeadless) {
    Input::reset();
    if (window.mode() == GameWindow::Mode::Window) {
        auto sdl = std::make_unique<SdlInputBackend>();
        sdl_ = sdl.get();
        Input::setBackend(std::move(sdl));
        window.eventListener = [this](const void* e) { sdl_->handleEvent(e); };
    } else {
        auto scripted = std::make_unique<ScriptedInputBackend>();
        scripted_ = scripted.get();
        Input::setBackend(std::move(scripted));
    }
    // A window that fell back to the null renderer still plays sound; only a headless run is silent, unless
    // its sound is being captured. A muted game stays muted for the whole run, so it opens no sound device.
    if (!options.audioCapture.empty())
        Audio::setBackend(createOpenAlAudioBackend(OpenAlOptions{options.audioCapture}));
    else if (options.headless || options.mute)
        Audio::setBackend(std::make_unique<NullAudioBackend>());
    else
        Audio::setBackend(createOpenAlAudioBackend());
    Audio::setMuted(options.mute);
    canvas_.setScreenSize(window.renderer().width(), window.renderer().height());
    canvas_.connectInput();
    Text::setTranslator([](const std::string& term) { return Localization::instance().translate(term); });
    languageSubscription_ =
        Localization::instance().languageChanged.subscribe([] { Text::languageChanged(); });
}

InterfaceHost::~InterfaceHost() {
    languageSubscription_.reset();
    Text::setTranslator(nullptr);
    canvas_.disconnectInput();
    window_.eventListener = nullptr;
    Input::setBackend(nullptr);
    Audio::shutdown();
}

void InterfaceHost::pollInput() {
    window_.pumpEvents();
    // Pointers are hit-tested against the canvas at the frame's current size.
    canvas_.setScreenSize(window_.renderer().width(), window_.renderer().height());
    Input::pollEachFrame();
}

void InterfaceHost::render() {
    canvas_.setScreenSize(window_.renderer().width(), window_.renderer().height());
    canvas_.update();
    if (draws_) window_.renderAndPresent(&canvas_.buildDrawList());
    Audio::update();
}

}  // namespace ks
