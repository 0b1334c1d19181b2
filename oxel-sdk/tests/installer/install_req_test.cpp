// The install request: a 512-byte image of the package's path.
#include "oxeldj/system/installer/odj_installer.h"
#include "support/odj_test_root.h"

#include <cstring>
#include <string>

namespace {

// Checks the install request both as raw bytes on disk and as the path read back, since a round
// trip alone would miss a wrong size or padding.
class InstallReq : public OdjRootTest {};

TEST_F(InstallReq, PathRoundTripsInExactly512Bytes) {
    const char *path = "/media/internal/installers/app.pkg";
    ASSERT_TRUE(odj_install_req_write(path));
    const std::string image = read_file(ODJ_INSTALL_REQ);
    ASSERT_EQ(image.size(), ODJ_INSTALL_REQ_SIZE);
    EXPECT_EQ(image.substr(0, std::strlen(path)), path);
    EXPECT_EQ(image.substr(std::strlen(path)), std::string(ODJ_INSTALL_REQ_SIZE - std::strlen(path), '\0'));
    odj_install_req_t req;
    ASSERT_TRUE(odj_install_req_read(&req));
    EXPECT_STREQ(req.path, path);
    odj_install_req_remove();
    EXPECT_FALSE(odj_install_req_read(&req));
}

TEST_F(InstallReq, PathThatDoesNotFitIsRefusedWhole) {
    ASSERT_TRUE(odj_install_req_write("/media/internal/installers/kept.pkg"));
    // One slash and 510 letters make 511 characters, which with the closing NUL fill the 512 bytes
    // exactly; one letter more leaves no room for the NUL.
    const std::string longest = "/" + std::string(ODJ_INSTALL_REQ_SIZE - 2, 'a');
    const std::string too_long = longest + "b";
    EXPECT_FALSE(odj_install_req_write(too_long.c_str()));
    odj_install_req_t req;
    // The refused write must leave the earlier request whole, neither emptied nor overwritten with
    // a cut path.
    ASSERT_TRUE(odj_install_req_read(&req));
    EXPECT_STREQ(req.path, "/media/internal/installers/kept.pkg");
    ASSERT_TRUE(odj_install_req_write(longest.c_str()));
    ASSERT_TRUE(odj_install_req_read(&req));
    EXPECT_EQ(std::string(req.path), longest);
}

TEST_F(InstallReq, ShortOrUnterminatedRequestsReadSafely) {
    odj_install_req_t req;
    write_file(ODJ_INSTALL_REQ, std::string(100, 'a'));
    EXPECT_FALSE(odj_install_req_read(&req));
    // A full-sized image without a NUL is still accepted, but its last byte gives way to the
    // terminator, so 511 characters remain.
    write_file(ODJ_INSTALL_REQ, std::string(ODJ_INSTALL_REQ_SIZE, 'a'));
    ASSERT_TRUE(odj_install_req_read(&req));
    EXPECT_EQ(std::strlen(req.path), ODJ_INSTALL_REQ_SIZE - 1);
}

}  // namespace
