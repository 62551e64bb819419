/*
 * Maps names to maker functions and the textures they made, all under one mutex. get() runs a
 * maker on the first request and hands out the kept result afterwards.
 */
#include "platform/render/texture_library.h"

#include <map>
#include <mutex>

namespace ks {

namespace {
struct Entry {
    TextureLibrary::Maker maker;
    TexturePtr made;
};
std::map<std::string, Entry>& entries() {
    static std::map<std::string, Entry> e;
    return e;
}
std::mutex& lock() {
    static std::mutex m;
    return m;
}
}  // namespace

void TextureLibrary::registerTexture(const std::string& path, Maker maker) {
    std::lock_guard<std::mutex> g(lock());
    // Registering a name again also drops its made texture, so the next get() runs the new maker.
    entries()[path] = Entry{std::move(maker), nullptr};
}

bool TextureLibrary::has(const std::string& path) {
    std::lock_guard<std::mutex> g(lock());
    return entries().count(path) != 0;
}

TexturePtr TextureLibrary::get(const std::string& path) {
    std::lock_guard<std::mutex> g(lock());
    auto it = entries().find(path);
    if (it == entries().end()) return nullptr;
    // The maker runs with the non-recursive mutex held, so it must not call back into the library.
    // A null result is not kept as made: the next get() tries again.
    if (!it->second.made && it->second.maker) it->second.made = it->second.maker();
    return it->second.made;
}

void TextureLibrary::clearCache() {
    std::lock_guard<std::mutex> g(lock());
    for (auto& [path, e] : entries()) e.made.reset();
}

}  // namespace ks
