// Requests the server must refuse with a 4xx answer and a short reason, never a 5xx, a hang or a crash.
#include "raw_http.h"
#include "server/storage/sqlite_storage.h"
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

class MalformedRequestTest : public ServerTest {};

// `what` is printed when a check fails, `request` is the complete HTTP request as raw bytes, and
// `status` is the exact code expected, not just any 4xx.
struct Case {
    std::string what;
    std::string request;
    int status;
};

std::string syncPost(const Fields& fields) { return formPost("/cmd/sync_v3", encodeForm(fields)); }

std::vector<Case> syncCases() {
    // Each case departs from this one form in a single respect, so a refusal can be put down to
    // that change. The form itself must be acceptable, or the 400 cases would pass for the wrong
    // reason; the sync at the end of BadSyncFormsAreRefusedWithA4xxAndCreateNoPlayer would expose
    // that.
    const Fields good = syncForm();
    std::vector<Case> cases;
    // Every field the game always sends must be there.
    for (const char* field :
         {"uuid", "os", "sync_type", "name", "wins", "token", "launchcount", "coins", "offer_app_completed",
          "tickets", "minigame_spin_count", "advertising_id", "referrer", "language", "version", "quality"})
        cases.push_back({std::string("missing ") + field, syncPost(withoutField(good, field)), 400});
    // user_id and pass are kept out of the list above because they belong together: each of these
    // two cases removes one and leaves the other in place.
    cases.push_back({"pass without user_id", syncPost(withoutField(good, "user_id")), 400});
    cases.push_back({"user_id without pass", syncPost(withoutField(good, "pass")), 400});

    struct Value {
        const char* field;
        std::string value;
        const char* why;
    };
    // Lengths sit one past what ASyncRightAtEveryLimitIsAccepted sends: 65 against 64 for the
    // name, 129 against 128 for the uuid, 4097 against 4096 for the token, 2049 against 2048 for
    // the referrer. 2147483648 is 2^31, one more than a signed 32-bit integer holds. Among the
    // name bytes, C3 announces a two-byte character but 28 cannot continue one, C0 AF spells "/"
    // in two bytes instead of one, and ED A0 80 would decode to U+D800.
    const Value values[] = {
        {"user_id", "abc", "non-numeric id"},
        {"user_id", "-1", "negative id"},
        {"user_id", "1.5", "fractional id"},
        {"user_id", " 1", "id with a space"},
        {"user_id", "0x10", "hex id"},
        {"user_id", "2147483648", "id past 32 bits"},
        {"user_id", "99999999999999999999999", "id past 64 bits"},
        {"user_id", "", "empty id"},
        {"wins", "-3", "negative wins"},
        {"coins", "2147483648", "coins past 32 bits"},
        {"coins", "12e3", "coins in exponent form"},
        {"tickets", "four", "non-numeric tickets"},
        {"quality", "3", "quality above 2"},
        {"quality", "-1", "quality below 0"},
        {"version", "0", "version 0"},
        {"name", "", "empty name"},
        {"name", std::string(65, 'n'), "name of 65 characters"},
        {"name", "Bad\nName", "name with a newline"},
        {"name", "Bad\x01Name", "name with a control character"},
        {"name", "\xC3\x28", "name that is not UTF-8"},
        {"name", "\xC0\xAF", "name in overlong UTF-8"},
        {"name", "\xED\xA0\x80", "name holding a UTF-16 surrogate"},
        {"uuid", "", "empty uuid"},
        {"uuid", std::string(129, 'u'), "overlong uuid"},
        {"uuid", "abc def", "uuid with a space"},
        {"uuid", "a;DROP TABLE players", "uuid with SQL in it"},
        {"os", "Android OS", "os with a space"},
        {"token", std::string(4097, 't'), "overlong push token"},
        {"token", "tok<en>", "push token with markup"},
        {"language", "english-language-x", "overlong language"},
        {"referrer", std::string(2049, 'r'), "overlong referrer"},
        {"referrer", "a\tb", "referrer with a tab"},
        {"advertising_id", "ad id", "advertising id with a space"},
        {"offer_app_completed", "com.a/com.b", "offer list with a slash"},
        {"pass", std::string(129, 'a'), "overlong pass"},
    };
    for (const auto& v : values) cases.push_back({v.why, syncPost(withField(good, v.field, v.value)), 400});

    Fields repeated = good;
    // Appending leaves the original coins field in place, so the name occurs twice; withField
    // would not give a duplicate.
    repeated.emplace_back("coins", "5");
    cases.push_back({"coins sent twice", syncPost(repeated), 400});
    Fields badCar = good;
    badCar.emplace_back("cars[]", "golf,r4");
    cases.push_back({"car model with a comma", syncPost(badCar), 400});
    Fields emptyCar = good;
    emptyCar.emplace_back("cars[]", "");
    cases.push_back({"empty car model", syncPost(emptyCar), 400});
    Fields manyCars = good;
    // One car more than the 256 that the limit test gets accepted. The names run from car0 to
    // car256 and are all different, so the number of cars is what is wrong and not a repeated
    // model.
    for (int i = 0; i < 257; ++i) manyCars.emplace_back("cars[]", "car" + std::to_string(i));
    cases.push_back({"257 owned cars", syncPost(manyCars), 400});

    // From here on the good form is encoded first and the damage is appended as raw text. Passed
    // through encodeForm, a percent sign would itself be escaped and arrive as a legal value.
    std::string body = encodeForm(good);
    cases.push_back({"broken percent escape", formPost("/cmd/sync_v3", body + "&x=%G1"), 400});
    cases.push_back({"percent escape cut short", formPost("/cmd/sync_v3", body + "&x=%4"), 400});
    // %00 is a well-formed escape, unlike the two before it; only the decoded byte is
    // unacceptable.
    cases.push_back({"NUL byte in a value", formPost("/cmd/sync_v3", body + "&x=a%00b"), 400});
    cases.push_back({"field without a name", formPost("/cmd/sync_v3", body + "&=5"), 400});
    std::string fields600 = body;
    // The names f0 to f599 are distinct, so the form is refused for its field count and not for a
    // duplicate.
    for (int i = 0; i < 600; ++i) fields600 += "&f" + std::to_string(i) + "=1";
    cases.push_back({"600 fields", formPost("/cmd/sync_v3", fields600), 400});
    cases.push_back({"empty body", formPost("/cmd/sync_v3", ""), 400});
    cases.push_back(
        {"JSON instead of a form", formPost("/cmd/sync_v3", R"({"user_id":0})", "application/json"), 415});
    // The body is proper multipart whose delimiters match the declared boundary, so the media type
    // alone must cause the 415.
    cases.push_back({"multipart form",
                     formPost("/cmd/sync_v3",
                              "--b\r\nContent-Disposition: form-data; name=\"user_id\"\r\n\r\n0\r\n--b--\r\n",
                              "multipart/form-data; boundary=b"),
                     415});
    // The padding is 1100 * 1024 = 1,126,400 bytes, a little over 1 MiB. The fixture's default cap
    // has to stay below that for this case to hold.
    cases.push_back({"body over the size cap",
                     formPost("/cmd/sync_v3", body + "&pad=" + std::string(1100 * 1024, 'p')), 413});
    // The chunk framing is correct: a 5-byte chunk "user_" and then the closing empty chunk. What
    // is refused is a body without a Content-Length, hence 411.
    cases.push_back(
        {"chunked body",
         "POST /cmd/sync_v3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nuser_\r\n0\r\n\r\n",
         411});
    // The body is plain text and only the header claims gzip, so the server must refuse on the
    // header without trying to unpack anything.
    cases.push_back(
        {"gzip-compressed body",
         formPost("/cmd/sync_v3", body, "application/x-www-form-urlencoded", "Content-Encoding: gzip\r\n"),
         415});
    cases.push_back({"GET on the sync route", get("/cmd/sync_v3"), 405});
    cases.push_back({"PUT on the sync route",
                     "PUT /cmd/sync_v3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
                     405});
    cases.push_back({"POST on /hello", formPost("/hello", "a=1"), 405});
    cases.push_back({"unknown route", formPost("/cmd/sync_v2", body), 404});
    // The blank line ends the header block, so the server has a complete head to reject and no
    // reason to wait for more input.
    cases.push_back({"not HTTP at all", "HELLO THERE\r\n\r\n", 400});
    return cases;
}

// Paths that try to leave the folder get the same 404 as a bundle that does not exist. The calling
// test creates sub/city.bundle and .secret on disk beforehand, so those cases are refused although
// the files are there.
std::vector<Case> bundleCases() {
    return {
        {"bundle path with ..", get("/bundle/scene/../../etc/passwd"), 404},
        {"bundle path with encoded ..", get("/bundle/scene/..%2F..%2Fetc%2Fpasswd"), 404},
        {"bundle path with encoded slash", get("/bundle/scene/sub%2Fcity.bundle"), 404},
        {"bundle path into a subfolder", get("/bundle/scene/sub/city.bundle"), 404},
        {"bundle name that is ..", get("/bundle/scene/.."), 404},
        {"hidden bundle name", get("/bundle/scene/.secret"), 404},
        {"bundle name with a NUL", get("/bundle/scene/city.bundle%00.txt"), 404},
        {"bundle name with upper case", get("/bundle/scene/City.bundle"), 404},
        {"absolute bundle path", get("/bundle/scene//etc/passwd"), 404},
        {"bundle that does not exist", get("/bundle/scene/atlantis.bundle"), 404},
        {"bundle folder itself", get("/bundle/scene/"), 404},
        {"POST to a bundle", formPost("/bundle/scene/city.bundle", "a=1"), 405},
    };
}

// Uses EXPECT and not ASSERT, so one wrong answer does not hide the cases after it.
void expectRefused(int port, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        RawAnswer answer = rawRequest(port, c.request);
        EXPECT_EQ(answer.status, c.status) << c.what << ":\n" << answer.text.substr(0, 400);
        // Independent of the table: a row that wrongly listed a 5xx as its expected status would
        // still fail here.
        EXPECT_TRUE(answer.status >= 400 && answer.status < 500) << c.what;
    }
}

TEST_F(MalformedRequestTest, BadSyncFormsAreRefusedWithA4xxAndCreateNoPlayer) {
    startServer();
    expectRefused(server->port(), syncCases());
    // The server is still healthy afterwards and no refused form left a player behind.
    auto reply = sync(syncForm());
    // The first player in a fresh database gets id 1. Had any refused form inserted a row, this
    // sync would be given a higher number.
    EXPECT_EQ(reply.at("userID").get<long long>(), 1) << "a refused sync created a player";
}

TEST_F(MalformedRequestTest, ASyncRightAtEveryLimitIsAccepted) {
    startServer();
    // Shows that the name limit counts characters: these 192 bytes pass, while 65 ASCII bytes are
    // refused in syncCases.
    std::string longName;
    for (int i = 0; i < 64; ++i) longName += "李";  // 64 characters, 192 bytes
    Fields form = syncForm();
    form = withField(form, "name", longName);
    form = withField(form, "token", std::string(4096, 't'));
    form = withField(form, "referrer", std::string(2048, 'r'));
    form = withField(form, "offer_app_completed", std::string(8192, 'o'));
    form = withField(form, "uuid", std::string(128, 'u'));
    form = withField(form, "coins", "2147483647");
    form = withField(form, "quality", "2");
    // Cars already in the form are removed first, so the loop brings the total to exactly 256.
    form = withoutField(form, "cars[]");
    for (int i = 0; i < 256; ++i) form.emplace_back("cars[]", "car_" + std::to_string(i));
    form.emplace_back("gpgs_id", std::string(128, 'g'));
    auto res = post("/cmd/sync_v3", form);
    // The result is empty when no answer arrived at all, so it has to be checked before it is
    // dereferenced.
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
}

TEST_F(MalformedRequestTest, RefusalsSayWhichFieldWasWrong) {
    startServer();
    auto res = post("/cmd/sync_v3", withField(syncForm(), "coins", "lots"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(nlohmann::json::parse(res->body).at("error"), "coins: not a number");
    // The reason travels twice, in the JSON body and in this header, and both must carry the same
    // text.
    EXPECT_EQ(res->get_header_value("X-Kestrune-Error"), "coins: not a number");
}

TEST_F(MalformedRequestTest, BundlePathsOutsideTheBundleFolderAre404) {
    auto c = config();
    std::filesystem::create_directories(dir.path() / "bundles" / "sub");
    // Each temporary stream is closed at the end of its statement, so the files are complete
    // before the server starts.
    std::ofstream(dir.path() / "bundles" / "sub" / "city.bundle") << "nested";
    std::ofstream(dir.path() / "bundles" / ".secret") << "hidden";
    std::ofstream(dir.path() / "outside.bundle") << "outside";
    c.bundleDir = (dir.path() / "bundles").string();
    startServer(c);
    expectRefused(server->port(), bundleCases());
}

TEST_F(MalformedRequestTest, ARaisedBodyCapLetsLargerFormsThrough) {
    auto c = config();
    // 262,144 bytes leave room for the 102,400 bytes of padding. The field name "pad" is unknown
    // to the form, which shows that extra fields are tolerated.
    c.maxBodyBytes = 256 * 1024;
    startServer(c);
    Fields padded = syncForm();
    padded.emplace_back("pad", std::string(100 * 1024, 'p'));
    auto res = post("/cmd/sync_v3", padded);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << res->body;
}

}  // namespace
}  // namespace kestrune::server::testing
