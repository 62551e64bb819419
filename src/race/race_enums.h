#pragma once
// The shared enumerations the race needs. They belong to the player-data folder; until its header is in the
// tree the race declares the same members and values here, so the race builds on its own.
#if __has_include("data/enums.h")
#include "data/enums.h"
#else
namespace ks {
enum class GameType { ENDLESS = 0, TIME_ATTACK = 1, FREE_RIDE = 2, MULTIPLAYER = 3 };
enum class GameStatus { MENU = 0, PAUSED = 1, INGAME = 2, STARTING = 3, GAMEOVER = 4 };
enum class CarStatus { BLINKING = 0, CRASHED = 1, SMALL_HIT = 2, NORMAL = 3 };
enum class CarType { PLAYER = 0, OPPONENT = 1 };
enum class CollisionType { LEFT = 0, RIGHT = 1, FRONT = 2, BACK = 3, NONE = 4 };
enum class LaneType { FOURLANES = 0, TWOLANES = 1 };
enum class CameraMode { TOP = 0, HOOD = 1, BACK = 2, SLOWMOTION = 3 };
enum class ControlMode { GYRO = 0, STEERING_WHEEL = 1, BUTTONS = 2, JOYSTICK = 3 };
enum class AccelerationMode { MANUEL = 0, AUTO = 1 };
enum class MenuState { PLAYNOWSCREEN = 0, CARSELECT = 1, LEVELSELECT = 2, MODESELECT = 3, INGAME = 4, ROOMSELECT = 5, MATCHING = 6 };
enum class TaskAfterSignIn { NONE = 0, DISPLAYLEADERBOARDS = 1, DISPLAYACHIEVEMENTS = 2, MULTIPLAYER = 3 };
enum class PopupButtonColor { GRAY = 0, YELLOW = 1 };
enum class TutorialStep { NONE = 0, CONTROLS = 1, HIGHSPEED = 2, SLOWMOTION = 3, NITRO = 4 };
enum class AudioType {
    SKID = 0, SMALL_HORN = 1, MEDIUM_HORN = 2, BIG_HORN = 3, NEAR_PASS = 4, HIT = 5, CRASH = 6, MUZZLE = 7,
    COIN_COUNTING = 8, BRAKE = 9, UI_POPUP = 10, UI_PURCHASE = 11, UI_SPRAY = 12, UI_WRENCH = 13, UI_STICKER = 14,
    UI_SMALL_WIN = 15, UI_MEDIUM_WIN = 16, UI_BIG_WIN = 17, UI_CAR_WIN = 18, UI_TIRE_WIN = 19, UI_TICKET_SMALL = 20,
    UI_TICKET_BIG = 21, UI_MINIGAMETICK = 22, UI_HIGHSCORE = 23, UI_CLOCK = 24, UI_CLICK = 25,
    COIN_COUNTING_LONG = 26, AUDIENCE_WIN = 27, AUDIENCE_LOSE = 28
};
}  // namespace ks
#endif
