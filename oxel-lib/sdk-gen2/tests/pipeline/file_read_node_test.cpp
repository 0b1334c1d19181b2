// The file read node over files the tests write: bytes whose value is their own position, so a
// cache shows at a glance which part of the file it mirrors.
#include "oxeldj/gen2/pipeline/odj_file_read_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/odj_test_root.h"

namespace file_read_node_test {
namespace {

using odj_gen2::odj_file_read_node_state;
using odj_gen2::odj_new_file_read_node;

// The path as write_file takes it; the node itself is given the rooted form.
constexpr const char *kFile = "/media/internal/raw.bin";

class FileReadNode : public OdjRootTest {
protected:
    // A file of `header` bytes 0xEE followed by `data` bytes counting 0, 1, 2 ...
    std::string make_file(size_t header, size_t data) {
        // The 0xEE header bytes read as 238, a value the data here does not reach with its 100
        // bytes, so header bytes leaking into a cache would stand out.
        std::string bytes(header, char(0xEE));
        for (size_t i = 0; i < data; ++i) bytes.push_back(char(i));
        write_file(kFile, bytes);
        return rooted(kFile);
    }
    // Leaves a freshly opened node in node_, replacing any earlier one. The cache holds cache_len
    // elements of cache_size bytes each. The helper returns void because the ASSERT macros require
    // it.
    void open(size_t header, size_t data, size_t cache_len, size_t cache_size = 1) {
        node_.reset(odj_new_file_read_node(make_file(header, data).c_str(), cache_len, cache_size, header));
        ASSERT_TRUE(node_);
        ASSERT_EQ(node_->open(node_.get()), ODJ_ERROR_OKAY);
    }
    void update() { odj_pipeline_node_update_wait(node_.get()); }
    void move(double offset) { ASSERT_EQ(node_->move_window(node_.get(), offset), ODJ_ERROR_OKAY); }
    // Copies the whole cache, counted in bytes: three elements of two bytes give six numbers. As
    // ints they print readably when a comparison fails.
    std::vector<int> cache() {
        const auto *s = odj_file_read_node_state(node_.get());
        return std::vector<int>(s->cache, s->cache + s->cache_len * s->cache_size);
    }
    bool at_eof() { return odj_file_read_node_state(node_.get())->at_eof; }

    odj_pipeline_node_ptr node_;
};

// Moves are relative to the current window: 0 + 3 = 3, then 3 - 2 = 1. Each new window overlaps
// the old one, so bytes seen before and bytes newly needed must join up in both directions.
TEST_F(FileReadNode, CacheMirrorsTheWindowAsItMoves) {
    open(0, 100, 5);
    ASSERT_EQ(node_->reset_window(node_.get(), 0.0), ODJ_ERROR_OKAY);
    update();
    EXPECT_EQ(cache(), (std::vector<int>{0, 1, 2, 3, 4}));
    move(3);
    update();
    EXPECT_EQ(cache(), (std::vector<int>{3, 4, 5, 6, 7}));
    move(-2);
    update();
    EXPECT_EQ(cache(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(at_eof());
}

// The two moves come without an update between them. 3 - 10 would be -7, but the window stops at
// 0, which is the first byte after the four header bytes.
TEST_F(FileReadNode, AWindowMovedBeforeTheDataStopsAtItsStart) {
    open(4, 100, 5);
    move(3);
    move(-10);
    update();
    EXPECT_EQ(cache(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(node_->window_state->ext_ref_addr, 0u);
}

TEST_F(FileReadNode, TheEndOfTheFileReadsAsZerosAndHoldsTheWindow) {
    open(0, 100, 5);
    update();
    // Only bytes 97, 98 and 99 remain from here, so the update below fills the last two places
    // with zeros and sets at_eof.
    move(97);
    update();
    EXPECT_TRUE(at_eof());
    EXPECT_EQ(cache(), (std::vector<int>{97, 98, 99, 0, 0}));
    // With the end already seen, a forward move is accepted without an error but leaves the window
    // at 97.
    move(1);
    update();
    EXPECT_EQ(node_->window_state->ext_ref_addr, 97u);
    EXPECT_EQ(cache(), (std::vector<int>{97, 98, 99, 0, 0}));
    // Back is still possible.
    move(-1);
    update();
    // Starting at 96 shows that the held-back step was not remembered; otherwise going back one
    // would land on 97.
    EXPECT_EQ(cache(), (std::vector<int>{96, 97, 98, 99, 0}));
}

// A window whose back part lies before the data start shows zeros there, never the header.
TEST_F(FileReadNode, BeforeTheDataStartReadsZerosNotTheHeader) {
    // The cache starts at ext_ref_addr - int_ref_addr_index. The first two cases give 0 - 2 and 1
    // - 3, both -2, so two filler zeros precede data bytes 0, 1 and 2. The third gives 3 - 2 = 1
    // and holds data only.
    const struct {
        const char *what;
        uint64_t ext_ref_addr;
        uint32_t int_ref_addr_index;
        std::vector<int> cache;
    } cases[] = {
        {"the whole back part before the start", 0, 2, {0, 0, 0, 1, 2}},
        {"part of the back part before the start", 1, 3, {0, 0, 0, 1, 2}},
        {"the back part inside the data", 3, 2, {1, 2, 3, 4, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open(4, 100, 5);
        // The window is set directly to place the reference point inside the cache, after open has
        // given each case a new node.
        node_->window_state->ext_ref_addr = c.ext_ref_addr;
        node_->window_state->int_ref_addr_index = c.int_ref_addr_index;
        update();
        EXPECT_EQ(cache(), c.cache);
    }
}

TEST_F(FileReadNode, OpenReadsTheHeaderAndElementsFollowIt) {
    std::string bytes = "HDR!";
    for (int i = 0; i < 20; ++i) bytes.push_back(char(i));
    write_file(kFile, bytes);
    // Three elements of two bytes each, following a four-byte header.
    node_.reset(odj_new_file_read_node(rooted(kFile).c_str(), 3, 2, 4));
    ASSERT_TRUE(node_);
    ASSERT_EQ(node_->open(node_.get()), ODJ_ERROR_OKAY);
    // The length is passed explicitly because the header is raw bytes without a terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(odj_file_read_node_state(node_.get())->header), 4), "HDR!");
    move(2);  // two-byte elements: data position 2 is byte 4 of the data
    update();
    EXPECT_EQ(cache(), (std::vector<int>{4, 5, 6, 7, 8, 9}));
}

// Creating the node succeeds even without the file; the error comes from open, along with a line
// on stdout. The node stays usable afterwards: its cache exists and reads as zeros, and close
// still returns OKAY.
TEST_F(FileReadNode, AMissingFileIsReportedAtOpen) {
    node_.reset(odj_new_file_read_node(rooted("/media/internal/none.bin").c_str(), 5, 1, 0));
    ASSERT_TRUE(node_);
    testing::internal::CaptureStdout();
    EXPECT_EQ(node_->open(node_.get()), ODJ_ERROR_MISSING);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to open: " + rooted("/media/internal/none.bin") + "\n");
    update();  // nothing open: nothing read
    EXPECT_EQ(cache(), (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(node_->close(node_.get()), ODJ_ERROR_OKAY);
}

}  // namespace
}  // namespace file_read_node_test
