#pragma once
// Translation of the game's texts. Screens name terms (`pleaseconfirm`, `coinsadded`); each language's
// table lives in assets/lang/<code>.json:
//   { "code": "en", "name": "English", "terms": { "pleaseconfirm": "Please confirm", ... } }
// A term missing from the current language falls back to English, then to the term name itself, so a
// missing text is visible on screen instead of blank (and logged once).
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/event.h"

namespace ks {

struct Language {
    std::string code;  // "en"
    std::string name;  // the language's own name: "English", "Deutsch"
};

class Localization {
  public:
    /// The game's one instance (loaded from Folders::assets()/lang on first use).
    static Localization& instance();

    /// Reads every <code>.json in `folder`; unreadable tables are logged and skipped. Keeps the current
    /// language when it still exists. False when no table could be read.
    bool load(const std::filesystem::path& folder);
    /// Adds or replaces one table from its JSON text (tests, downloaded tables). False (logged) when
    /// malformed.
    bool addLanguage(const std::string& jsonText);

    std::string translate(const std::string& term) const;
    bool hasTerm(const std::string& term) const;

    const std::string& currentLanguageCode() const { return current_; }
    std::string currentLanguageName() const;
    std::vector<Language> languages() const;  // sorted by code
    /// Switches and raises languageChanged; false (nothing changes) for an unknown code.
    bool setLanguage(const std::string& code);
    /// The stored setting when it names a known language, else LC_ALL, LC_MESSAGES or LANG ("de_DE.UTF-8"
    /// -> "de"), else English. Returns the chosen code.
    std::string chooseLanguage(const std::string& setting);

    /// Raised after the language changed; text bound to a term re-translates.
    Event<> languageChanged;

    static constexpr const char* fallbackCode = "en";

  private:
    struct Table {
        std::string name;
        std::map<std::string, std::string> terms;
    };
    std::map<std::string, Table> tables_;
    std::string current_ = fallbackCode;
    mutable std::set<std::string> loggedMissing_;
};

/// Shorthand for Localization::instance().translate(term).
std::string tr(const std::string& term);

/// Every "%1" in `text` replaced by `value`.
std::string replacePercent1(const std::string& text, const std::string& value);
/// "{0}", "{1}", ... replaced by the argument of that index; a placeholder without an argument stays as is.
std::string formatIndexed(const std::string& text, const std::vector<std::string>& args);

/// Keeps one text showing a term in the current language: `apply` runs now and after every change of
/// language until the binding is destroyed (UI text widgets hold one).
class TermBinding {
  public:
    TermBinding() = default;
    TermBinding(std::string term, std::function<void(const std::string&)> apply);
    TermBinding(const TermBinding&) = delete;  // the language subscription points at this binding
    TermBinding& operator=(const TermBinding&) = delete;
    void setTerm(std::string term);
    const std::string& term() const { return term_; }
    void refresh();

  private:
    std::string term_;
    std::function<void(const std::string&)> apply_;
    Subscription sub_;
};

}  // namespace ks
