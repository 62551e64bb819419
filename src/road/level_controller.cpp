// Sections: pool and reset · streaming (lay, recycle) · choosing tiles · look (paint, lighting points)
#include "road/level_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene.h"
#include "platform/engine/trigger.h"
#include "platform/engine/tween.h"
#include "race/camera_controller.h"
#include "race/game_controller.h"
#include "race/race_random.h"
#include "road/race_layers.h"
#include "vehicles/car_controller.h"

namespace ks {

namespace {
constexpr float anchorMoveSeconds = 0.15f;
const char* const playerZoneBoxName = "dark_zone_sensor";
}  // namespace

LevelController* LevelController::instance() { return cachedInstance<LevelController>(instance_); }

void LevelController::awake() { currentZEnd = firstTileZ; }

// ---- pool and reset
// ----------------------------------------------------------------------------------------

std::string LevelController::validateTiles(const std::vector<LevelTile*>& tiles) {
    // An empty set must be refused here, because getNextTile takes its first tile from the front
    // of the pool whatever its kind.
    if (tiles.empty()) return "it has no road tiles";
    for (const LevelTile* t : tiles) {
        // Also catches NaN: a tile without a measurable length would be laid on the same spot forever.
        if (!(t->tileLength > 0) || !std::isfinite(t->tileLength))
            return "tile '" + t->gameObject().name + "' has length " + std::to_string(t->tileLength) +
                   " (it must be longer than 0)";
    }
    for (const LevelTile* t : tiles) {
        // An empty list passes: getNextTile then goes on with the tile's own kind, so the road
        // still has no end.
        for (int kind : t->nextTileTypes) {
            bool found = std::any_of(tiles.begin(), tiles.end(),
                                     [&](const LevelTile* o) { return o->tileType == kind; });
            if (!found)
                return "tile '" + t->gameObject().name + "' may be followed by kind " + std::to_string(kind) +
                       ", which no tile has";
        }
    }
    return {};
}

// Streaming depends on this call: it records the player car's transform, so the car must exist by
// then, and sets prepared_, without which update and streamRoad do nothing. Fog, zone box and
// collision layers are set before the tiles are checked, so they apply to a refused level too.
bool LevelController::Prepare() {
    RenderSettings::current().fogColor = fogColor;
    if (CarController* car = GameController::carController.get()) {
        playerTransform_ = &car->transform();
        attachPlayerZoneBox(*playerTransform_);
    }
    RaceLayers::enableDarkZoneCollisions();

    std::vector<LevelTile*> templates = gameObject().getComponentsInChildren<LevelTile>(true);
    refusal = validateTiles(templates);
    if (!refusal.empty()) {
        Log::error("Level '" + gameObject().name + "' refused: " + refusal);
        prepared_ = false;
        return false;
    }
    usableTiles = templates;
    for (LevelTile* t : templates) {
        // Copies come on top of the template: maxRepeat 1 gives 2 copies and so 3 tiles, maxRepeat
        // 5 gives 6. If the pool still runs short, the getters below copy a laid tile.
        int copies = std::max(2, t->maxRepeat);
        for (int i = 0; i < copies; ++i) usableTiles.push_back(duplicateTile(*t));
    }
    prepared_ = true;
    reportedNoTile_ = false;
    resetLevel();
    return true;
}

// Recycled tiles stay where they were last laid until they are reused, so the whole pool is parked
// here, not just the tiles that were active; otherwise old pieces could stand in the new road.
void LevelController::resetLevel() {
    usableTiles.insert(usableTiles.end(), activeTiles.begin(), activeTiles.end());
    activeTiles.clear();
    for (LevelTile* t : usableTiles) t->transform().setPosition({0, 0, parkedZ});
    // Not a real position: with no active tile, prepareNewTile starts at firstTileZ whatever this
    // holds. It only has to lie below the lay-ahead limit for streamRoad to begin.
    currentZEnd = 0;
}

LevelTile* LevelController::duplicateTile(const LevelTile& original) {
    const GameObject& src = original.gameObject();
    GameObject& copy = GameObject::instantiate(src, &transform());
    copy.name = src.name;
    copy.transform().setPosition(src.transform().position());
    return copy.getComponent<LevelTile>();
}

void LevelController::attachPlayerZoneBox(Transform& car) {
    // The dark zones notice the player car through a box on the PLAYER layer; the car's own prefab does not
    // need to know about tunnels.
    // The anchor stands for the light of the zone the car is in, so it must not ride along with the car.
    if (CarController* cc = car.gameObject().getComponent<CarController>(); cc && cc->lightProbeAnchor) {
        if (cc->lightProbeAnchor->parent()) cc->lightProbeAnchor->setParent(nullptr, true);
        if (lightZoneTransform) cc->lightProbeAnchor->setPosition(lightZoneTransform->position());
    }
    // The box's name doubles as the mark that this car already has one, so a repeated Prepare adds
    // no second.
    if (car.find(playerZoneBoxName)) return;
    GameObject& box = GameObject::create(playerZoneBoxName);
    box.layer = RaceLayers::PLAYER;
    box.transform().setParent(&car, false);
    auto& tb = box.addComponent<TriggerBox>();
    tb.size = {1.6f, 1.2f, 4.0f};
}

// ---- streaming
// ---------------------------------------------------------------------------------------------

void LevelController::update() {
    if (!prepared_ || !playerTransform_) return;
    GameStatus status = GameController::gameStatus;
    if (status != GameStatus::INGAME && status != GameStatus::STARTING) return;
    streamRoad(playerTransform_->position().z, CameraController::cameraNearLimit);
    lightPlayerCar();
}

void LevelController::lightPlayerCar() {
    CarController* car = GameController::carController.get();
    if (!car || !car->lightProbeAnchor) return;
    // Worked out afresh on each update, so the car fades while moveAnchor shifts the anchor
    // instead of switching at once.
    float l = lightLevelAt(car->lightProbeAnchor->position());
    for (MeshRenderer* r : car->renderers) {
        r->useLightProbes = false;
        r->lightLevel = l;
    }
}

void LevelController::streamRoad(float playerZ, float cameraNearLimit) {
    if (!prepared_) return;
    // currentZEnd is where the newest tile begins, not where it ends. After a reset, with the car
    // at 0 and tiles 100 long, tiles go down at -20, 80, 180 and 280, and the loop stops because
    // 280 is past 250. It relies on validateTiles having refused lengths that would not move the
    // road on.
    while (currentZEnd < playerZ + layAheadDistance) {
        if (!prepareNewTile()) break;
    }
    float limit = std::min(cameraNearLimit, playerZ);
    // The last tile stays whatever the limit, because prepareNewTile places the next one from it;
    // an empty list would send the road back to firstTileZ.
    while (activeTiles.size() > 1 && activeTiles.front()->zEnd() < limit) {
        usableTiles.push_back(activeTiles.front());
        activeTiles.erase(activeTiles.begin());
    }
}

bool LevelController::prepareNewTile() {
    LevelTile* t = getNextTile();
    if (!t) {
        if (!reportedNoTile_)
            Log::error(
                "Level '" + gameObject().name + "': no tile can follow '" +
                (activeTiles.empty() ? std::string("the start") : activeTiles.back()->gameObject().name) +
                "'");
        reportedNoTile_ = true;
        return false;
    }
    currentRepeatCount += 1;
    usableTiles.erase(std::find(usableTiles.begin(), usableTiles.end(), t));
    float z = activeTiles.empty() ? firstTileZ : currentZEnd + activeTiles.back()->tileLength;
    currentZEnd = z;
    activeTiles.push_back(t);
    t->transform().setPosition({0, 0, z});
    return true;
}

// ---- choosing tiles
// ----------------------------------------------------------------------------------------

LevelTile* LevelController::getLastTile() const { return activeTiles.empty() ? nullptr : activeTiles.back(); }

// Tiles come in runs of one kind. Choosing a new run sets currentRepeatCount to 0 and
// prepareNewTile raises it to 1, so a drawn total of 3 gives that tile and two more of its kind
// before the next choice. A call can therefore change the run's state, and belongs with laying the
// tile it returns.
LevelTile* LevelController::getNextTile() {
    if (activeTiles.empty()) return usableTiles.empty() ? nullptr : usableTiles.front();
    LevelTile* last = activeTiles.back();
    if (currentRepeatCount < totalRepeatCount) return getUsableTileWithType(last->tileType);
    LevelTile* t = getNextTilewithTypes(last->nextTileTypes);
    // Reached when the tile lists no follow-up kinds or none can be had. The last tile is itself
    // active, so there is at least that one to copy.
    if (!t) t = getUsableTileWithType(last->tileType);
    if (!t) return nullptr;
    totalRepeatCount = RaceRandom::roadTiles.range(t->minRepeat, t->maxRepeat);
    currentRepeatCount = 0;
    return t;
}

LevelTile* LevelController::getUsableTileWithType(int tileType) {
    for (LevelTile* t : usableTiles)
        if (t->tileType == tileType) return t;
    // The pool has none of this kind, so a laid tile is copied. The copy must enter the pool
    // first, because prepareNewTile finds and erases its tile there.
    for (LevelTile* t : activeTiles) {
        if (t->tileType != tileType) continue;
        LevelTile* copy = duplicateTile(*t);
        usableTiles.push_back(copy);
        return copy;
    }
    return nullptr;
}

LevelTile* LevelController::getNextTilewithTypes(std::vector<int>& tileTypes) {
    int n = static_cast<int>(tileTypes.size());
    // Shuffles by swapping each place with a random one from there to the end. This reorders the
    // tile's own list but keeps its kinds. The first shuffled kind with a free tile wins, so a
    // kind whose tiles are all laid is passed over while another is free.
    for (int i = 0; i < n; ++i) std::swap(tileTypes[i], tileTypes[RaceRandom::roadTiles.range(i, n)]);
    for (int kind : tileTypes)
        for (LevelTile* t : usableTiles)
            if (t->tileType == kind) return t;
    for (LevelTile* t : activeTiles) {
        if (std::find(tileTypes.begin(), tileTypes.end(), t->tileType) == tileTypes.end()) continue;
        LevelTile* copy = duplicateTile(*t);
        usableTiles.push_back(copy);
        return copy;
    }
    return nullptr;
}

// ---- look
// --------------------------------------------------------------------------------------------------

Color LevelController::adjustedColor(Color c) const {
    // Goes from RGB to hue, saturation and value, scales the last two and goes back. With sFactor
    // 0.5 and bFactor 1, (0.8, 0.4, 0.4) has value 0.8 and saturation 0.5, which becomes 0.25;
    // chroma is then 0.2 and m 0.6, giving (0.8, 0.6, 0.6).
    float maxc = std::max({c.r, c.g, c.b}), minc = std::min({c.r, c.g, c.b});
    float v = maxc, d = maxc - minc;
    float s = maxc > 0 ? d / maxc : 0;
    float h = 0;  // in [0, 6)
    if (d > 0) {
        if (maxc == c.r)
            h = std::fmod((c.g - c.b) / d + 6.0f, 6.0f);
        else if (maxc == c.g)
            h = (c.b - c.r) / d + 2;
        else
            h = (c.r - c.g) / d + 4;
    }
    s = clamp01(s * hsvSettings.sFactor);
    v = clamp01(v * hsvSettings.bFactor);
    float chroma = v * s;
    float x = chroma * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
    float r = 0, g = 0, b = 0;
    switch (static_cast<int>(h) % 6) {
        case 0:
            r = chroma;
            g = x;
            break;
        case 1:
            r = x;
            g = chroma;
            break;
        case 2:
            g = chroma;
            b = x;
            break;
        case 3:
            g = x;
            b = chroma;
            break;
        case 4:
            r = x;
            b = chroma;
            break;
        default:
            r = chroma;
            b = x;
            break;
    }
    float m = v - chroma;
    return {r + m, g + m, b + m, c.a};
}

float LevelController::lightLevelAt(Vec3 p) const {
    if (!lightZoneTransform || !darkZoneTransform) return 1;
    Vec3 a = lightZoneTransform->position(), b = darkZoneTransform->position();
    Vec3 ab = b - a;
    float len2 = glm::dot(ab, ab);
    if (len2 <= 0) return 1;
    // Projects the point onto the line from light to dark and clamps it, so an anchor beyond
    // either end gets that end's level. Halfway, with darkLightLevel 0.3, the result is 0.65.
    float t = clamp01(glm::dot(p - a, ab) / len2);
    return lerp(1.0f, darkLightLevel, t);
}

void LevelController::moveAnchor(Transform& anchor, bool dark) const {
    Transform* target = dark ? darkZoneTransform : lightZoneTransform;
    if (!target) return;
    TweenSettings s;
    s.duration = anchorMoveSeconds;
    Tweens::move(anchor, target->position(), s);
}

}  // namespace ks
