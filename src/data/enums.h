#pragma once
// The game's shared enumerations. The numbers are what the profile stores and what the game server sends and
// receives, so a member's value never changes once a build has shipped.

namespace ks {

enum class GameType { ENDLESS = 0, TIME_ATTACK = 1, FREE_RIDE = 2, MULTIPLAYER = 3 };

enum class GameStatus { MENU = 0, PAUSED = 1, INGAME = 2, STARTING = 3, GAMEOVER = 4 };

/// NORMAL can be hit; SMALL_HIT a front or back small hit is in progress; CRASHED stopped, no control;
/// BLINKING realigned and invulnerable for a second.
enum class CarStatus { BLINKING = 0, CRASHED = 1, SMALL_HIT = 2, NORMAL = 3 };

enum class CarType { PLAYER = 0, OPPONENT = 1 };

enum class CollisionType { LEFT = 0, RIGHT = 1, FRONT = 2, BACK = 3, NONE = 4 };

enum class LaneType { FOURLANES = 0, TWOLANES = 1 };

enum class TriggerType { AI = 0, EXTRA_TIME = 1 };

enum class CameraMode { TOP = 0, HOOD = 1, BACK = 2, SLOWMOTION = 3 };

enum class ControlMode { GYRO = 0, STEERING_WHEEL = 1, BUTTONS = 2, JOYSTICK = 3 };

enum class AccelerationMode { MANUEL = 0, AUTO = 1 };

enum class MenuState {
    PLAYNOWSCREEN = 0,
    CARSELECT = 1,
    LEVELSELECT = 2,
    MODESELECT = 3,
    INGAME = 4,
    ROOMSELECT = 5,
    MATCHING = 6,
};

enum class TaskAfterSignIn { NONE = 0, DISPLAYLEADERBOARDS = 1, DISPLAYACHIEVEMENTS = 2, MULTIPLAYER = 3 };

/// The garage camera's views.
enum class CameraType { PLAYNOW = 0, GARAGE = 1, TIRE = 2, PLATE = 3, PICKER = 4 };

enum class GarageTabType { Color = 0, Decal = 1, Upgrades = 2, Tires = 3 };

enum class FreeOfferType { FBLIKE = 0, SIGNIN = 1, RATE = 2, TWITTER = 3, VIDEO = 4 };

enum class MiniGamePieceType { COIN = 0, TICKET = 1, CAR = 2, TIRE = 3 };

enum class PopupButtonColor { GRAY = 0, YELLOW = 1 };

enum class TutorialStep { NONE = 0, CONTROLS = 1, HIGHSPEED = 2, SLOWMOTION = 3, NITRO = 4 };

enum class RenderCamType { TOP = 0, ORTHO = 1 };

/// The reason passed with every coin change. 4, 13 and 14 name no reason.
enum class CoinTransactionType {
    UPGRADE = 0,
    CARPURCHASE = 1,
    PUSH = 2,
    DAILYBONUS = 3,
    QUEST = 5,
    MULTIPLAYERBET = 6,
    SINGLEPLAYER = 7,
    GARAGEITEM = 8,
    CARUPGRADE = 9,
    LEVELPURCHASE = 10,
    MINIGAME = 11,
    MULTIPLAYERWIN = 12,
    FREEOFFER = 15,
};

enum class AudioType {
    SKID = 0,
    SMALL_HORN = 1,
    MEDIUM_HORN = 2,
    BIG_HORN = 3,
    NEAR_PASS = 4,
    HIT = 5,
    CRASH = 6,
    MUZZLE = 7,
    COIN_COUNTING = 8,
    BRAKE = 9,
    UI_POPUP = 10,
    UI_PURCHASE = 11,
    UI_SPRAY = 12,
    UI_WRENCH = 13,
    UI_STICKER = 14,
    UI_SMALL_WIN = 15,
    UI_MEDIUM_WIN = 16,
    UI_BIG_WIN = 17,
    UI_CAR_WIN = 18,
    UI_TIRE_WIN = 19,
    UI_TICKET_SMALL = 20,
    UI_TICKET_BIG = 21,
    UI_MINIGAMETICK = 22,
    UI_HIGHSCORE = 23,
    UI_CLOCK = 24,
    UI_CLICK = 25,
    COIN_COUNTING_LONG = 26,
    AUDIENCE_WIN = 27,
    AUDIENCE_LOSE = 28,
};

}  // namespace ks
