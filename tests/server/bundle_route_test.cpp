// Level bundles and the trivial route.
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

// Checks which files the bundle route hands out, and the fixed answer of /hello. Tests that need
// bundles fill a folder in the fixture's temporary directory and set bundleDir before they start
// the server, then compare status and body over HTTP.
class BundleRouteTest : public ServerTest {};

TEST_F(BundleRouteTest, ServesTheBytesOfABundleInTheFolder) {
    auto c = config();
    std::filesystem::create_directories(dir.path() / "bundles");
    std::string bytes;
    // Since 7 is odd, i * 7 runs through all 256 byte values, including NUL and line ends, so any
    // text handling on the way would change the body.
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7));
    std::ofstream(dir.path() / "bundles" / "winter.kslevel", std::ios::binary) << bytes;
    c.bundleDir = (dir.path() / "bundles").string();
    startServer(c);
    auto cl = client();
    auto res = cl.Get("/bundle/scene/winter.kslevel");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, bytes);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
}

TEST_F(BundleRouteTest, OnlyRegularFilesWhoseRealPathIsInTheFolderAreServed) {
    namespace fs = std::filesystem;
    const fs::path bundles = dir.path() / "bundles";
    const fs::path outside = dir.path() / "secret";
    fs::create_directories(bundles);
    fs::create_directories(outside);
    std::ofstream(bundles / "village.kslevel", std::ios::binary) << "village bytes";
    std::ofstream(outside / "players.key", std::ios::binary) << "not for players";
    // Every link carries the .kslevel ending, so the name alone gives no reason to refuse it; the
    // resolved target decides. The relative link is resolved from the bundles folder, so ../secret
    // leads to the sibling folder outside it, while alias ends inside and is served.
    fs::create_symlink(outside / "players.key", bundles / "leak.kslevel");
    fs::create_symlink("../secret/players.key", bundles / "relative.kslevel");
    fs::create_symlink(bundles / "village.kslevel", bundles / "alias.kslevel");
    fs::create_directory_symlink(outside, bundles / "folder.kslevel");
    fs::create_symlink(bundles / "missing.kslevel", bundles / "dangling.kslevel");
    auto c = config();
    c.bundleDir = bundles.string();
    startServer(c);
    struct Case {
        const char* name;
        int status;
    };
    for (const Case& k :
         {Case{"village.kslevel", 200}, Case{"alias.kslevel", 200}, Case{"leak.kslevel", 404},
          Case{"relative.kslevel", 404}, Case{"folder.kslevel", 404}, Case{"dangling.kslevel", 404}}) {
        auto cl = client();
        auto res = cl.Get((std::string("/bundle/scene/") + k.name).c_str());
        ASSERT_TRUE(res) << k.name;
        EXPECT_EQ(res->status, k.status) << k.name;
        // Checked for the refused names too: a 404 that still carried the outside file's bytes
        // would be a leak.
        EXPECT_EQ(res->body.find("not for players"), std::string::npos) << k.name;
        if (k.status == 200) {
            EXPECT_EQ(res->body, "village bytes") << k.name;
        }
    }
}

TEST_F(BundleRouteTest, WithoutABundleFolderEveryBundleIs404) {
    startServer();
    auto cl = client();
    auto res = cl.Get("/bundle/scene/winter.kslevel");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
}

TEST_F(BundleRouteTest, HelloAnswersTrivially) {
    startServer();
    auto cl = client();
    auto res = cl.Get("/hello");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, "hello\n");
}

}  // namespace
}  // namespace kestrune::server::testing
