// Reading URL-encoded forms: what a field decodes to, and which numbers count as numbers.
#include "server/form_fields.h"

#include <gtest/gtest.h>

#include "server/request_error.h"

namespace kestrune::server {
namespace {

// Checks the two steps a form value goes through: FormFields::parse() splits and decodes the body,
// then parseInteger() and matchesCharset() decide whether a decoded text is acceptable. Both are
// strict, so a value has one accepted spelling as a number, and malformed UTF-8 is refused.
TEST(FormFieldsTest, DecodesEscapesPlusSignsAndKeepsRepeatedFieldsInOrder) {
    auto form = FormFields::parse(
        "name=Ay%C5%9Fe+Kartal&cars%5B%5D=golf_r4&empty=&bare&cars%5B%5D=pickup_v8&&x=%2B1");
    EXPECT_EQ(form.required("name"), "Ayşe Kartal");
    EXPECT_EQ(form.all("cars[]"), (std::vector<std::string>{"golf_r4", "pickup_v8"}));
    EXPECT_EQ(form.required("empty"), "");
    EXPECT_EQ(form.required("bare"), "");
    EXPECT_EQ(form.required("x"), "+1");
    // The six are name, both cars[], empty, bare and x; the gap between the two ampersands makes
    // no entry.
    EXPECT_EQ(form.entries().size(), 6u);
    EXPECT_THROW(form.required("cars[]"), RequestError) << "a repeated single field must be refused";
    // A null pointer tells a missing field from one that is present but empty.
    EXPECT_EQ(form.optional("missing"), nullptr);
}

TEST(FormFieldsTest, OnlyPlainDecimalsInRangeAreIntegers) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> value;
    };
    // Leading zeros, signs and spaces are refused rather than normalised. The limits passed in are
    // inclusive, and the 20-digit number is past 64 bits, so it must be refused without wrapping
    // into range.
    const Case cases[] = {
        {"0", 0},
        {"72", 72},
        {"2147483647", 2147483647},
        {"-5", -5},
        {"", {}},
        {"-", {}},
        {"-0", {}},
        {"007", {}},
        {"+7", {}},
        {" 7", {}},
        {"7 ", {}},
        {"7a", {}},
        {"1e3", {}},
        {"0x1F", {}},
        {"3.0", {}},
        {"2147483648", {}},
        {"-2147483649", {}},
        {"99999999999999999999", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInteger(c.text, -2147483648LL, 2147483647LL), c.value) << '"' << c.text << '"';
}

TEST(FormFieldsTest, CharacterSetsTellGoodTextFromBad) {
    struct Case {
        std::string text;
        Charset charset;
        bool good;
    };
    // Base64 is checked by structure as well as by letters: padding may stand only at the end and
    // be at most two characters long.
    const Case cases[] = {
        {"fcm:APA91b-x_y.z", Charset::Token, true},
        {"a b", Charset::Token, false},
        {"a,b", Charset::Token, false},
        {"golf_r4", Charset::LowerName, true},
        {"Golf", Charset::LowerName, false},
        {"a/b", Charset::LowerName, false},
        {"0a9f", Charset::Hex, true},
        {"0A9F", Charset::Hex, false},
        {"AAECAw==", Charset::Base64, true},
        {"AAECAwQ=", Charset::Base64, true},
        {"AAE=CAw=", Charset::Base64, false},
        {"AAECA===", Charset::Base64, false},
        {"AAE-", Charset::Base64, false},
        {"Ayşe 李", Charset::DisplayName, true},
        {"emoji \xF0\x9F\x9A\x97", Charset::DisplayName, true},
        {"tab\there", Charset::DisplayName, false},
        {"\xE2\x80\xA8", Charset::DisplayName, false},      // line separator
        {"\xF4\x90\x80\x80", Charset::DisplayName, false},  // past U+10FFFF
        {"\xE2\x82", Charset::DisplayName, false},          // cut short
        {"utm_source=a&b", Charset::Printable, true},
        {"a\x7f", Charset::Printable, false},
    };
    for (const auto& c : cases) EXPECT_EQ(matchesCharset(c.text, c.charset), c.good) << c.text;
    // Counts characters, not bytes: ş takes 2 bytes and 李 takes 3, so the text is 9 bytes long but
    // 6 characters.
    EXPECT_EQ(characterLength("Ayşe 李", Charset::DisplayName), 6u);
}

}  // namespace
}  // namespace kestrune::server
