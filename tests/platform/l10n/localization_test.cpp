/*
 * Checks how terms turn into text: lookup with a fallback to English, the choice of language,
 * bound labels that follow a change, and placeholder substitution. Most tests load two small
 * tables into their own Localization, while the binding test also uses the shared instance the
 * game reads, and puts its language back afterwards. The last test reads the shipped table files
 * straight from the assets folder and compares their terms.
 */
#include "platform/l10n/localization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/log.h"
#include "platform/os/folders.h"

namespace ks {
namespace {

// The German table below leaves out pushfreeticket and only_en on purpose, so the fallback to
// English has something to do.
const char* english = R"({"code": "en", "name": "English",
    "terms": {"yes": "Yes", "cancel": "Cancel", "pushfreeticket": "You got %1 tickets", "only_en": "Only"}})";
const char* german = R"({"code": "de", "name": "Deutsch", "terms": {"yes": "Ja", "cancel": "Abbrechen"}})";

class LocalizationTest : public ::testing::Test {
  protected:
    // Log lines are captured because one test counts them, and echo is off to keep expected
    // warnings out of the test output. Teardown undoes both, as the log is shared by the whole
    // process.
    void SetUp() override {
        Log::setEcho(false);
        Log::startCapture();
        ASSERT_TRUE(loc.addLanguage(english));
        ASSERT_TRUE(loc.addLanguage(german));
    }
    void TearDown() override {
        Log::stopCapture();
        Log::setEcho(true);
    }
    Localization loc;
};

TEST_F(LocalizationTest, MissingTermsFallBackVisiblyAndAreLoggedOnce) {
    ASSERT_TRUE(loc.setLanguage("de"));
    EXPECT_EQ(loc.translate("yes"), "Ja");
    EXPECT_EQ(loc.translate("only_en"), "Only") << "a term the language lacks shows in English";
    EXPECT_EQ(loc.translate("nosuchterm"), "nosuchterm") << "an unknown term shows its name, never blank";
    // A second lookup of the same unknown term: the log must still hold a single line about it, or
    // a label redrawn each frame would flood the log.
    loc.translate("nosuchterm");
    auto lines = Log::captured();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("'nosuchterm'") != std::string::npos; }),
              1);
}

TEST_F(LocalizationTest, LanguagesListAndUnknownLanguageIsRefused) {
    auto langs = loc.languages();
    ASSERT_EQ(langs.size(), 2u);
    // English was added first, yet German comes first here: the list is ordered by code and not by
    // loading.
    EXPECT_EQ(langs[0].code, "de");
    EXPECT_EQ(langs[0].name, "Deutsch");
    // Adding German did not switch to it; the language changes through setLanguage, and a refused
    // code leaves the current one in place.
    EXPECT_EQ(loc.currentLanguageCode(), "en");
    EXPECT_FALSE(loc.setLanguage("xx"));
    EXPECT_EQ(loc.currentLanguageCode(), "en");
    EXPECT_EQ(loc.currentLanguageName(), "English");
    EXPECT_FALSE(loc.addLanguage("{\"code\": \"fr\"}")) << "a table without terms is malformed";
    EXPECT_FALSE(loc.addLanguage("not json"));
}

TEST_F(LocalizationTest, LanguageComesFromTheSettingThenTheEnvironment) {
    struct Case {
        const char* setting;
        const char* lcAll;
        const char* lang;
        const char* chosen;
    };
    // A setting that names a loaded table wins. Otherwise LC_ALL is tried before LANG, and the
    // part before the underscore is the language: "de_AT@euro" gives "de". In the "xx" row neither
    // the setting nor "fr" has a table, so English is left.
    const Case cases[] = {
        {"de", nullptr, "en_US.UTF-8", "de"},
        {"", nullptr, "de_DE.UTF-8", "de"},
        {"", "de_AT@euro", "en_GB.UTF-8", "de"},
        {"", "C", "de_DE.UTF-8", "de"},  // "C" names no table: the next variable decides
        {"xx", nullptr, "fr_FR.UTF-8", "en"},
        {"", nullptr, nullptr, "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("setting '") + c.setting + "'");
        // Back to English before each case, so a German result cannot be left over from the case
        // before.
        loc.setLanguage("en");
        if (c.lcAll)
            setenv("LC_ALL", c.lcAll, 1);
        else
            unsetenv("LC_ALL");
        if (c.lang)
            setenv("LANG", c.lang, 1);
        else
            unsetenv("LANG");
        // Cleared so a value from the machine running the tests cannot decide the outcome.
        unsetenv("LC_MESSAGES");
        EXPECT_EQ(loc.chooseLanguage(c.setting), c.chosen);
        EXPECT_EQ(loc.currentLanguageCode(), c.chosen);
    }
}

TEST_F(LocalizationTest, BoundTextsRetranslateWhenTheLanguageChanges) {
    std::string shown;
    int applied = 0;
    {
        // A binding applies its text once on construction, which is why applied is already 1
        // before a language change.
        TermBinding label("cancel", [&](const std::string& t) {
            shown = t;
            ++applied;
        });
        EXPECT_EQ(shown, "Cancel");
        loc.setLanguage("de");  // another instance: the binding follows the game's instance only
        EXPECT_EQ(applied, 1);
    }
    Localization& game = Localization::instance();
    // The instance is shared by the process, so its language is remembered here and restored at
    // the end for the tests that follow.
    std::string before = game.currentLanguageCode();
    TermBinding label("cancel", [&](const std::string& t) { shown = t; });
    ASSERT_TRUE(game.setLanguage("de"));
    EXPECT_EQ(shown, "Abbrechen");
    ASSERT_TRUE(game.setLanguage("en"));
    EXPECT_EQ(shown, "Cancel");
    // Changing the term updates the label at once, without waiting for a language change.
    label.setTerm("yes");
    EXPECT_EQ(shown, "Yes");
    game.setLanguage(before);
}

TEST(SubstitutionTest, PercentOneAndIndexedPlaceholders) {
    EXPECT_EQ(replacePercent1("You got %1 tickets, %1!", "5"), "You got 5 tickets, 5!");
    EXPECT_EQ(replacePercent1("no placeholder", "5"), "no placeholder");
    // Substitution is a single pass: text that came from an argument is not scanned for
    // placeholders. The last check below shows the same for formatIndexed, where an argument "{1}"
    // stays as it is although a second argument exists.
    EXPECT_EQ(replacePercent1("%1", "%1"), "%1") << "a value is never substituted again";
    EXPECT_EQ(formatIndexed("{0} is locked for {1} coins", {"Desert", "5,000"}),
              "Desert is locked for 5,000 coins");
    EXPECT_EQ(formatIndexed("{1}{0}{1}", {"a", "b"}), "bab");
    EXPECT_EQ(formatIndexed("{0} and {2}", {"a"}), "a and {2}") << "missing arguments stay visible";
    // Braces without a complete number inside are ordinary text and are copied through.
    EXPECT_EQ(formatIndexed("{x} {} {0", {"a"}), "{x} {} {0");
    EXPECT_EQ(formatIndexed("{0}", {"{1}", "z"}), "{1}");
}

// Every term the game's screens name has a text in every shipped language.
TEST(LanguageTablesTest, ShippedTablesAreCompleteAndAgree) {
    std::map<std::string, std::set<std::string>> termsByLanguage;
    for (const auto& e : std::filesystem::directory_iterator(Folders::assets() / "lang")) {
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        // With exceptions turned off, nlohmann's parse returns a discarded value for malformed
        // text, which the next line turns into a failure that names the file.
        auto j = nlohmann::json::parse(text.str(), nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << e.path();
        // The code inside a table has to match its file name: "de" belongs in de.json.
        ASSERT_EQ(j["code"].get<std::string>() + ".json", e.path().filename().string());
        for (auto it = j["terms"].begin(); it != j["terms"].end(); ++it) {
            ASSERT_TRUE(it.value().is_string()) << it.key();
            EXPECT_FALSE(it.value().get<std::string>().empty()) << e.path() << " " << it.key();
            termsByLanguage[j["code"]].insert(it.key());
        }
    }
    // With fewer than two tables the comparison at the end would set English against itself and
    // prove nothing.
    ASSERT_GE(termsByLanguage.size(), 2u);
    const auto& en = termsByLanguage["en"];
    for (const char* used : {"pleaseconfirm", "areyousuretorestart", "cancel", "yes", "no", "ok", "seconds",
                             "highspeed", "wronglane", "congratulations", "pushfreeticket", "coinsadded",
                             "thankyou", "notenoughcoinsforroom", "error", "freecardescription", "addtext"}) {
        EXPECT_TRUE(en.count(used)) << used;
    }
    // Comparing whole sets catches both directions: a term missing from a translation and a term
    // that exists there but not in English.
    for (const auto& [code, terms] : termsByLanguage) EXPECT_EQ(terms, en) << code << " differs from en";
}

}  // namespace
}  // namespace ks
