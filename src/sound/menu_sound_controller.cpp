/*
 * Keeps one music and interface-sound player alive across scenes and drives it from menu and
 * profile events. The first copy to wake claims the instance, builds two looping music sources and
 * the effect pools, then subscribes when enabled; a later copy only restarts the menu music and
 * destroys itself. The static music calls go through that instance and do nothing when there is
 * none. Volume changes reach the music through its fade wrapper and the pools directly.
 */
#include "sound/menu_sound_controller.h"

#include "content/synth/sounds.h"
#include "data/data_controller.h"
#include "menus/menu_events.h"
#include "menus/popup_controller.h"
#include "platform/engine/scene.h"

namespace ks {

MenuSoundController* MenuSoundController::instance() {
    return cachedInstance<MenuSoundController>(instance_);
}

MenuSoundController& MenuSoundController::ensureExists() {
    if (MenuSoundController* m = instance()) return *m;
    return GameObject::create("MenuSoundController").addComponent<MenuSoundController>(false);
}

void MenuSoundController::awake() {
    if (MenuSoundController* first = instance(); first && first != this) {
        // A later menu scene brings its own copy: the one player stays, and the menu's music starts over.
        duplicate_ = true;
        if (forMenuScene_) first->menuSceneStarted();
        GameObject::destroy(gameObject());
        return;
    }
    instance_ = Ref<MenuSoundController>(this);
    GameObject::dontDestroyOnLoad(gameObject());
    sounds::ensureClipsRegistered();
    // Returns the wrapper by value, which works because no fade has started yet: a running fade
    // would still point at the old object.
    auto music = [this](const char* name, AudioStreamPtr stream) {
        GameObject& holder = GameObject::create(name);
        holder.transform().setParent(&transform(), false);
        AudioSource& s = holder.addComponent<AudioSource>();
        s.stream = std::move(stream);
        s.setLoop(true);
        FadedSource f;
        f.attach(&s);
        return f;
    };
    menuMusicSource = music("MenuMusic", sounds::menuMusic());
    miniGameMusicSource = music("MiniGameMusic", sounds::miniGameMusic());
    pools.build(sounds::interfacePools(), gameObject());
    // Copied here as well as in start, because a music request arriving between the two already
    // reads musicVolume.
    sfxVolume = DataController::instance().sfxVolume();
    musicVolume = DataController::instance().musicVolume();
}

void MenuSoundController::start() {
    // A duplicate has no sources or pools of its own, so it must neither start music nor subscribe
    // below.
    if (duplicate_) return;
    // The sources built in awake get the profile's volumes here; until then only the fields hold
    // them.
    musicVolumeChanged(DataController::instance().musicVolume());
    sfxVolumeChanged(DataController::instance().sfxVolume());
    if (forMenuScene_) menuSceneStarted();
}

void MenuSoundController::onEnable() {
    // Subscribing a duplicate too would make each sound request reach two objects.
    if (duplicate_) return;
    auto& s = subscriptions_;
    s.push_back(MenuEvents::soundRequested.subscribe([this](AudioType t) { playFromPool(t); }));
    s.push_back(PopupController::soundRequested.subscribe([this](AudioType t) { playFromPool(t); }));
    s.push_back(MenuEvents::raceLoading.subscribe([] { stopMenuMusic(); }));
    s.push_back(MenuEvents::musicRequested.subscribe([](MenuMusic m) {
        switch (m) {
            case MenuMusic::MENU:
                stopMiniGameMusic(false);
                startMenuMusic();
                break;
            case MenuMusic::MINIGAME:
                stopMenuMusic();
                startMiniGameMusic();
                break;
            case MenuMusic::NONE:
                stopMenuMusic();
                stopMiniGameMusic(false);
                break;
            case MenuMusic::NONE_FADING:
                stopMenuMusic();
                stopMiniGameMusic(true);
                break;
        }
    }));
    s.push_back(DataController::sfxVolumeChanged.subscribe([this](float v) { sfxVolumeChanged(v); }));
    s.push_back(DataController::musicVolumeChanged.subscribe([this](float v) { musicVolumeChanged(v); }));
}

// Dropping the stored subscriptions ends them, so enabling again subscribes afresh without
// doubling the handlers.
void MenuSoundController::onDisable() { subscriptions_.clear(); }

void MenuSoundController::playFromPool(AudioType type) {
    if (AudioPool* p = pools.find(type)) p->play();  // a type without a pool plays nothing
}

void MenuSoundController::menuSceneStarted() {
    stopMiniGameMusic(false);
    startMenuMusic();
}

void MenuSoundController::startMenuMusic() {
    MenuSoundController* m = instance();
    if (!m) return;
    // Restoring before play clears any fade state, so the music does not start at a faded volume.
    m->menuMusicSource.restore(m->musicVolume);
    if (AudioSource* s = m->menuMusicSource.source()) s->play();  // from the beginning
}

void MenuSoundController::stopMenuMusic() {
    MenuSoundController* m = instance();
    if (!m) return;
    m->menuMusicSource.cancelFade();
    if (AudioSource* s = m->menuMusicSource.source()) s->stop();
}

void MenuSoundController::startMiniGameMusic() {
    MenuSoundController* m = instance();
    // restore also cancels a fade-out still running from stopMiniGameMusic, whose completion would
    // otherwise stop the music just restarted.
    if (!m) return;
    // At the profile's music volume: silent when the music is switched off.
    m->miniGameMusicSource.restore(DataController::instance().musicVolume());
    if (AudioSource* s = m->miniGameMusicSource.source()) s->play();
}

void MenuSoundController::stopMiniGameMusic(bool shouldFade) {
    MenuSoundController* m = instance();
    if (!m) return;
    AudioSource* s = m->miniGameMusicSource.source();
    if (!s) return;
    // A source that is not playing has nothing to fade, so it takes the immediate path. That path
    // may leave the wrapper marked as faded out, which the next startMiniGameMusic resets.
    if (!shouldFade || !s->isPlaying()) {
        m->miniGameMusicSource.cancelFade();
        s->stop();
        return;
    }
    // From its volume at the start down to 0 over a second of game time, then stopped.
    FadedSource* music = &m->miniGameMusicSource;
    // The callback holds a plain pointer to a member of the instance, which outlives scene
    // changes.
    music->fadeOut(miniGameFadeSeconds, false, [music] {
        if (AudioSource* a = music->source()) a->stop();
    });
}

// Both sources take the level even when stopped; one that is fading out only stores it and stays
// on its way to 0.
void MenuSoundController::musicVolumeChanged(float volume) {
    musicVolume = volume;
    menuMusicSource.setLevel(volume);
    miniGameMusicSource.setLevel(volume);
}

void MenuSoundController::sfxVolumeChanged(float volume) {
    sfxVolume = volume;
    pools.setVolume(volume);
}

}  // namespace ks
