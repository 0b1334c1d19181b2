// Making a folder that may be there already.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "oxeldj/gen1/system/odj_fs.h"
#include "support/odj_test_root.h"

namespace {

class Gen1MaybeMkdirTest : public OdjRootTest {};

// The order of the rows matters: the first creates the folder that the second then finds in place.
TEST_F(Gen1MaybeMkdirTest, ANewFolderAFolderAlreadyThereAndAFileInTheWay) {
    const std::string folder = rooted("/media/internal/logs", true);  // its parent exists
    const std::string file = rooted("/media/internal/a-file", true);
    // The unnamed stream closes at the end of this statement, so the file is on disk before the
    // loop runs.
    std::ofstream(file) << "x";
    const struct {
        const char *what;
        std::string path;
        int want;
        int want_errno;  // -1: not looked at
    } cases[] = {
        {"new folder", folder, 0, -1},
        {"folder already there", folder, 0, 0},
        {"a file has the name", file, -1, ENOTDIR},
        {"no parent", rooted("/media/internal/none/deeper", false), -1, ENOENT},
    };
    for (const auto &c : cases) {
        // EINTR is none of the wanted values, so the second row's 0 must have been set by the
        // call.
        errno = EINTR;  // a folder already there clears what was left
        EXPECT_EQ(odj_gen1::_odj_maybe_mkdir(c.path.c_str(), 0755), c.want) << c.what;
        if (c.want_errno >= 0) {
            EXPECT_EQ(errno, c.want_errno) << c.what;
        }
    }
    // The path must still be a directory after both calls on it.
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
