/*
 * Loads language tables from JSON files, looks up terms in the current language with a fallback,
 * and fills placeholders in the resulting texts. A single shared instance loads its tables on
 * first use, and tr and TermBinding both go through it. A language change raises languageChanged,
 * on which each binding translates its term again and hands the text to its callback. Missing
 * terms are logged once and then remembered until the language or a table changes.
 */
#include "platform/l10n/localization.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/os/folders.h"

namespace ks {
namespace fs = std::filesystem;

Localization& Localization::instance() {
    static Localization loc;
    // The static initialiser runs load once, on the first call. Nothing reached from load may call
    // instance(), since it would re-enter an initialisation still in progress.
    static bool loaded = loc.load(Folders::assets() / "lang");
    (void)loaded;
    return loc;
}

// Everything required is checked before tables_ is touched, so a malformed table changes nothing.
// A valid one replaces any table with the same code as a whole, without raising languageChanged.
bool Localization::addLanguage(const std::string& text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("code") || !j["code"].is_string() ||
        !j.contains("terms") || !j["terms"].is_object()) {
        Log::warning("language table is malformed (needs \"code\" and a \"terms\" object); ignored");
        return false;
    }
    Table t;
    std::string code = j["code"].get<std::string>();
    t.name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : code;
    for (auto it = j["terms"].begin(); it != j["terms"].end(); ++it) {
        // Terms that are not strings are left out and so count as missing in translate.
        if (it.value().is_string()) t.terms[it.key()] = it.value().get<std::string>();
    }
    tables_[code] = std::move(t);
    loggedMissing_.clear();
    return true;
}

bool Localization::load(const fs::path& folder) {
    std::error_code ec;
    bool any = false;
    // With the error code, a missing folder gives an empty loop instead of an exception and ends
    // in the error below.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        if (addLanguage(text.str()))
            any = true;
        else
            Log::warning("language table " + entry.path().string() + " skipped");
    }
    if (!any) Log::error("no language tables in " + folder.string() + "; texts show their term names");
    // Moves current_ only if it has no table: to the fallback if that is loaded or nothing is,
    // otherwise to the first table present.
    if (!tables_.count(current_))
        current_ = tables_.count(fallbackCode) || tables_.empty() ? fallbackCode : tables_.begin()->first;
    return any;
}

// Looks only in the current language, so it can be false for a term that translate still finds in
// the fallback.
bool Localization::hasTerm(const std::string& term) const {
    auto it = tables_.find(current_);
    return it != tables_.end() && it->second.terms.count(term);
}

std::string Localization::translate(const std::string& term) const {
    // The current language is tried first. If it is itself the fallback, the second pass merely
    // repeats the failed lookup.
    for (const std::string& code : {current_, std::string(fallbackCode)}) {
        auto t = tables_.find(code);
        if (t == tables_.end()) continue;
        auto it = t->second.terms.find(term);
        if (it != t->second.terms.end()) {
            // insert reports true only for a term not yet in the set, which limits the warning to
            // once per term even when the text is drawn every frame.
            if (code != current_ && loggedMissing_.insert(term).second) {
                Log::warning("term '" + term + "' missing in language " + current_ + "; shown in English");
            }
            return it->second;
        }
    }
    if (loggedMissing_.insert(term).second) Log::warning("term '" + term + "' has no text; showing its name");
    return term;
}

std::string Localization::currentLanguageName() const {
    auto it = tables_.find(current_);
    return it != tables_.end() ? it->second.name : current_;
}

std::vector<Language> Localization::languages() const {
    std::vector<Language> out;
    for (const auto& [code, t] : tables_) out.push_back({code, t.name});
    return out;
}

bool Localization::setLanguage(const std::string& code) {
    if (!tables_.count(code)) {
        Log::warning("unknown language '" + code + "'; keeping " + current_);
        return false;
    }
    // Choosing the current language again succeeds without notifying anyone.
    if (code == current_) return true;
    // current_ must change before the event is raised, because subscribers translate during the
    // call and would otherwise get the old texts.
    current_ = code;
    loggedMissing_.clear();
    languageChanged.raise();
    return true;
}

// The first candidate with a table wins: the setting, then the environment variables in this
// order, then the fallback. The setting must match a code exactly, since only environment values
// are shortened and lowercased.
std::string Localization::chooseLanguage(const std::string& setting) {
    std::vector<std::string> candidates = {setting};
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s = v;
        // Cuts region, encoding and modifier: "pt_BR.UTF-8" becomes "pt".
        s = s.substr(0, s.find_first_of("_.@"));
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        candidates.push_back(s);
    }
    candidates.push_back(fallbackCode);
    for (const std::string& c : candidates) {
        if (!c.empty() && tables_.count(c)) {
            setLanguage(c);
            return c;
        }
    }
    return current_;
}

std::string tr(const std::string& term) { return Localization::instance().translate(term); }

// Replaces every "%1". The search runs over text, not the output, so a "%1" inside value is not
// expanded again.
std::string replacePercent1(const std::string& text, const std::string& value) {
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t at = text.find("%1", pos);
        if (at == std::string::npos) break;
        out.append(text, pos, at - pos);
        out += value;
        pos = at + 2;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string formatIndexed(const std::string& text, const std::vector<std::string>& args) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            // The distance limit allows one to three digits, which also keeps stoul within range.
            // "{0}" with one argument is replaced; "{}", "{x}" or an index past the arguments stay
            // as written.
            size_t close = text.find('}', i + 1);
            if (close != std::string::npos && close > i + 1 && close - i <= 4) {
                std::string digits = text.substr(i + 1, close - i - 1);
                if (std::all_of(digits.begin(), digits.end(),
                                [](unsigned char c) { return std::isdigit(c); })) {
                    size_t index = std::stoul(digits);
                    if (index < args.size()) {
                        out += args[index];
                        // Stops on the closing brace; the loop's ++i then steps past it.
                        i = close;
                        continue;
                    }
                }
            }
        }
        out += text[i];
    }
    return out;
}

TermBinding::TermBinding(std::string term, std::function<void(const std::string&)> apply)
    : term_(std::move(term)), apply_(std::move(apply)) {
    // The callback captures this, so the binding must stay at one address while subscribed. The
    // refresh after it delivers the first text during construction.
    sub_ = Localization::instance().languageChanged.subscribe([this] { refresh(); });
    refresh();
}

void TermBinding::setTerm(std::string term) {
    term_ = std::move(term);
    refresh();
}

void TermBinding::refresh() {
    // Calling an empty std::function would throw, so a binding without a callback does nothing.
    if (apply_) apply_(tr(term_));
}

}  // namespace ks
