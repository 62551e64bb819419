#pragma once
// What the race controller asks of the screens around it: the HUD's countdown, the tutorial pages, the
// continue offer, the pause and results screens, and the menus' free-ride settings, settings screen, loading
// overlay and confirmation popup. Each screen answers its request while it exists;
// the answer runs at once, inside the race's own step, so every step of the race happens in the order its
// rules give. With no window to answer (a scene without it), ask() says so and the race carries on.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/enums.h"
#include "platform/engine/event.h"

namespace ks {

template <class Signature>
class Request;

/// A question with one answerer at a time: the window that answered last takes over; its token gives the
/// request back when dropped (a window that goes away stops answering).
template <class R, class... Args>
class Request<R(Args...)> {
  public:
    using Answer = std::function<R(Args...)>;
    using Result = std::conditional_t<std::is_void_v<R>, bool, std::optional<R>>;

    [[nodiscard]] Subscription answerWith(Answer answer) {
        auto held = std::make_shared<Answer>(std::move(answer));
        answer_ = held;
        std::weak_ptr<Answer> weak = held;
        return Subscription([this, weak] {
            if (auto a = weak.lock(); a && a == answer_) answer_.reset();
        });
    }

    bool answered() const { return static_cast<bool>(answer_); }

    /// Asks the window that answers now. For a question without a value: whether anyone answered.
    Result ask(Args... args) const {
        std::shared_ptr<Answer> a = answer_;  // an answer that gives the request back keeps running
        if constexpr (std::is_void_v<R>) {
            if (!a) return false;
            (*a)(std::forward<Args>(args)...);
            return true;
        } else {
            if (!a) return std::nullopt;
            return (*a)(std::forward<Args>(args)...);
        }
    }

  private:
    std::shared_ptr<Answer> answer_;
};

/// A yes/no (or more) question put to the player: a title and a message term and the buttons to pick from,
/// each with what it does.
struct Confirmation {
    struct Choice {
        std::string label;  // a term
        std::function<void()> action;
        PopupButtonColor color = PopupButtonColor::GRAY;
    };
    std::string title, message;  // terms
    std::vector<Choice> choices;
};

class RaceRequests {
  public:
    // ---- the race's own screens ----
    /// The 3-2-1-GO countdown starts over; it raises RaceEvents::countdownStarted and countdownFinished.
    static inline Request<void()> startCountdown;
    /// A tutorial page opens; closing it raises the tutorial's ended event.
    static inline Request<void(TutorialStep)> showTutorial;
    static inline Request<bool()> tutorialOpen;
    /// The offer to continue with a ticket after a crash; it answers playerContinuesWithTicket or
    /// playerDoesntContinueWithTicket.
    static inline Request<void()> showContinueOffer, hideContinueOffer;
    static inline Request<bool()> continueOfferOpen;
    static inline Request<void()> showPause, hidePause;
    /// The results screen of a finished run (it pays the run's coins) and its hiding on a restart.
    static inline Request<void()> showResults, hideResults;

    // ---- the menus' windows ----
    /// The free-ride settings window opens; closing it calls GameController::freeModeSettingsCompleted.
    static inline Request<void()> showFreeRideSettings;
    /// The settings screen opens over the pause screen.
    static inline Request<void()> showSettings;
    /// The loading overlay shows (a scene change is on its way) or hides (the race is ready).
    static inline Request<void()> showLoading, hideLoading;
    /// The confirmation popup opens with these choices.
    static inline Request<void(const Confirmation&)> confirm;
    /// The game service's best scores open (the results' Ranks button, once the player is signed in).
    static inline Request<void()> showLeaderboards;
};

}  // namespace ks
