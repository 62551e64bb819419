// Level bundles and the trivial route.
#include "server_fixture.h"

namespace kestrune::server::testing {
namespace {

class BundleRouteTest : public ServerTest {};

TEST_F(BundleRouteTest, ServesTheBytesOfABundleInTheFolder) {
    auto c = config();
    std::filesystem::create_directories(dir.path() / "bundles");
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7));
    std::ofstream(dir.path() / "bundles" / "winter.unity3d", std::ios::binary) << bytes;
    c.bundleDir = (dir.path() / "bundles").string();
    startServer(c);
    auto cl = client();
    auto res = cl.Get("/bundle/scene/winter.unity3d");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, bytes);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
}

TEST_F(BundleRouteTest, WithoutABundleFolderEveryBundleIs404) {
    startServer();
    auto cl = client();
    auto res = cl.Get("/bundle/scene/winter.unity3d");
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
