/*
 * Keeps the process's one preference store, opened on the data folder at first use unless another
 * was installed.
 */
#include "platform/prefs/preference_store.h"

#include "platform/os/folders.h"
#include "platform/prefs/sqlite_preference_store.h"

namespace ks {

namespace {
std::unique_ptr<PreferenceStore>& current() {
    static std::unique_ptr<PreferenceStore> store;
    return store;
}
}  // namespace

PreferenceStore& preferences() {
    auto& s = current();
    if (!s) s = std::make_unique<SqlitePreferenceStore>(Folders::data());
    return *s;
}

// Destroys the previous store, so references from preferences() dangle; after null, the next
// preferences() call opens the SQLite store.
void setPreferences(std::unique_ptr<PreferenceStore> store) { current() = std::move(store); }

}  // namespace ks
