#pragma once
// What the menu asks of the garage screen. The garage lives in its own folder and registers itself here, so
// the menu shows and hides it, hands it a car to show and asks it before leaving, without knowing it.
#include <string>

namespace ks {

class Widget;

class GarageScreen {
  public:
    virtual ~GarageScreen() = default;
    virtual void display() = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
    /// Shows the car with this model (the first car for a model the catalogue does not have).
    virtual void displayCarModel(const std::string& model) = 0;
    /// The player leaves the garage: a car on offer goes back to the last owned one.
    virtual void leave() = 0;
    /// The garage keeps the back key for itself (the plate's keyboard is open).
    virtual bool holdsBackKey() const = 0;
    /// The screen's widgets (the sharing screen steps them aside).
    virtual Widget* screenWidget() const = 0;

    /// The garage of the open menu, if any.
    static inline GarageScreen* registered = nullptr;
};

}  // namespace ks
