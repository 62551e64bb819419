#pragma once
// The things the garage sells per car: paint colours, decals and rims. Each car's catalogue entry holds one
// list of each kind; the item at index 0 of a list is the car's standard item and always owned.
#include <string>

#include "platform/engine/math.h"
#include "platform/engine/ref.h"

namespace ks {

class GameObject;

class GarageItem {
  public:
    virtual ~GarageItem() = default;

    int price = 0;                      // coins; 0 or less means free
    int index = 0;                      // position in the car's list, assigned when the catalogue is loaded
    Ref<GameObject> isselected;         // the garage cell's selection image, set by the garage
    Ref<GameObject> relatedGameObject;  // the garage cell, set by the garage

    /// "color", "decal" or "tire": the kind, which is also part of the profile key of bought items.
    virtual const char* type() const = 0;
};

class CarColor : public GarageItem {
  public:
    Color color;
    const char* type() const override { return "color"; }
};

class CarDecal : public GarageItem {
  public:
    std::string folder = "0";  // resource folder of the decal; "0" is the bare paint
    const char* type() const override { return "decal"; }
};

class CarTire : public GarageItem {
  public:
    std::string folder;  // resource folder of the rim; "lowpoly" is the simplified wheel of low quality
    const char* type() const override { return "tire"; }
};

}  // namespace ks
