// The file write node: data after a header the caller fills in while writing, and a full disk
// (/dev/full, which takes no data) reported rather than lost.
#include "oxeldj/gen2/pipeline/odj_file_write_node.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/odj_test_root.h"

namespace file_write_node_test {
namespace {

using odj_gen2::odj_file_write_node_write;
using odj_gen2::odj_new_file_write_node;

constexpr const char *kFile = "/media/internal/out.bin";
// Takes nothing: every write that reaches it fails with ENOSPC.
constexpr const char *kFullDisk = "/dev/full";

class FileWriteNode : public OdjRootTest {
protected:
    void make(const char *path, const uint8_t *header, size_t header_size) {
        node_.reset(odj_new_file_write_node(path, header, header_size));
        ASSERT_TRUE(node_);
    }
    odj_pipeline_node_ptr node_;
};

TEST_F(FileWriteNode, TheHeaderAsFilledInWhileWritingIsWrittenAtClose) {
    uint8_t header[8] = {'L', 'E', 'N', '=', 0, 0, 0, 0};
    rooted(kFile, true);
    make(rooted(kFile).c_str(), header, sizeof header);
    ASSERT_EQ(node_->open(node_.get()), ODJ_ERROR_OKAY);
    const std::string data = "0123456789";
    ASSERT_EQ(odj_file_write_node_write(node_.get(), data.data(), data.size()), ODJ_ERROR_OKAY);
    header[4] = uint8_t(data.size());
    ASSERT_EQ(node_->close(node_.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(read_file(kFile), std::string("LEN=\x0a\0\0\0", 8) + data);
}

TEST_F(FileWriteNode, WithoutAHeaderOnlyTheDataIsWritten) {
    rooted(kFile, true);
    write_file(kFile, "an older and longer file");
    make(rooted(kFile).c_str(), nullptr, 0);
    ASSERT_EQ(node_->open(node_.get()), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_file_write_node_write(node_.get(), "abc", 3), ODJ_ERROR_OKAY);
    ASSERT_EQ(node_->close(node_.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(read_file(kFile), "abc");
}

TEST_F(FileWriteNode, AFullDiskIsReported) {
    uint8_t header[8] = {};
    // More than the stream holds back, so the write itself reaches the disk.
    const std::vector<uint8_t> big(1 << 16, 0x5A);
    const struct {
        const char *what;
        const uint8_t *header;
        size_t data;
        bool write_fails;
    } cases[] = {
        {"a write too big to be held back", nullptr, big.size(), true},
        {"a held-back write, flushed at close", nullptr, 16, false},
        {"the header rewritten at close", header, 0, false},
        {"data and the header at close", header, 16, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        make(kFullDisk, c.header, c.header ? sizeof header : 0);
        ASSERT_EQ(node_->open(node_.get()), ODJ_ERROR_OKAY);
        if (c.data) {
            EXPECT_EQ(odj_file_write_node_write(node_.get(), big.data(), c.data),
                      c.write_fails ? ODJ_ERROR_NO_SPACE : ODJ_ERROR_OKAY);
        }
        // After a failed write what the stream still holds back is the library's affair.
        const odj_error_type_t closed = node_->close(node_.get());
        if (!c.write_fails) {
            EXPECT_EQ(closed, ODJ_ERROR_NO_SPACE);
        }
        EXPECT_EQ(odj_gen2::odj_file_write_node_state(node_.get())->fd, nullptr);  // closed all the same
    }
}

TEST_F(FileWriteNode, OpeningAFileThatCannotBeMadeIsReported) {
    const std::string path = rooted("/media/internal/no-such-folder/out.bin");
    make(path.c_str(), nullptr, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(node_->open(node_.get()), ODJ_ERROR_MISSING);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to open: " + path + "\n");
    EXPECT_EQ(odj_file_write_node_write(node_.get(), "x", 1), ODJ_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(node_->close(node_.get()), ODJ_ERROR_OKAY);
}

}  // namespace
}  // namespace file_write_node_test
