/*
 * Runs the file helpers on real files below a per-test root and checks result codes, file contents
 * and what is left in the folders. Most tests lay out files with the fixture's helpers, call one
 * helper with full rooted paths and read the tree back. Failure cases also check that an old
 * target keeps its bytes and that no temporary file remains. Shell commands go through the
 * platform layer, which answers with prepared text and records what was asked. The path tests that
 * use plain strings need no root.
 */
#include "oxeldj/system/odj_fs.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "support/odj_test_root.h"

#include <libxml/encoding.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The fixture's helpers take paths as the console names them, while the functions under test get
// full paths, so a test passes their arguments through rooted() or uses what file() returns.
class FsTest : public OdjRootTest {
protected:
    // A file below the test's root with `content`; returns its full path.
    std::string file(const std::string &abs_path, const std::string &content) {
        write_file(abs_path, content);
        return rooted(abs_path);
    }
    // The bytes run 3, 10, 17 and so on, and repeat after 256 because 7 is odd. Data that is cut
    // short or shifted by less than a full period therefore compares unequal.
    static std::string bytes(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 + 3);
        return s;
    }
};

// ---- Copying -----------------------------------------------------------------------------------

TEST_F(FsTest, CopyFileMakesTheFolderAndSetsTheMode) {
    std::string data = bytes(200000);
    std::string src = file("/a/src.bin", data);
    // Neither /b nor /b/c exists yet, so the copy has to make both.
    std::string dst = rooted("/b/c/dst.bin");
    EXPECT_EQ(odj_fs_copy_file(src.c_str(), dst.c_str(), false), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(read_file("/b/c/dst.bin"), data);
    struct stat st;
    ASSERT_EQ(stat(dst.c_str(), &st), 0);
    // The mask drops the file type bits that stat puts in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0744u);
}

TEST_F(FsTest, CopyFileResults) {
    std::string src = file("/a/src", "new");
    std::string dst = file("/a/dst", "old");
    // The last argument allows overwriting; without it an existing target is refused and keeps its
    // content.
    EXPECT_EQ(odj_fs_copy_file(src.c_str(), dst.c_str(), false), ODJ_HEALTH_STATUS_FILE_EXISTS);
    EXPECT_EQ(read_file("/a/dst"), "old");
    EXPECT_EQ(odj_fs_copy_file(src.c_str(), dst.c_str(), true), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(read_file("/a/dst"), "new");
    EXPECT_EQ(odj_fs_copy_file(rooted("/a/none").c_str(), dst.c_str(), true), ODJ_HEALTH_STATUS_FILE_MISSING);
    file("/a/plain", "x");  // a file where the target's folder should be
    EXPECT_EQ(odj_fs_copy_file(src.c_str(), rooted("/a/plain/dst").c_str(), false), ODJ_HEALTH_STATUS_BAD_DIR);

    // The hashed copy answers the same situations from the other result family, whose numbers
    // differ, so the expectations are written out again. The missing source is reported although
    // the target exists.
    EXPECT_EQ(odj_fs_copy_file_with_hash(rooted("/a/none").c_str(), dst.c_str(), true), ODJ_ERROR_FILE_MISSING);
    EXPECT_EQ(odj_fs_copy_file_with_hash(src.c_str(), dst.c_str(), false), ODJ_ERROR_FILE_EXISTS);
    EXPECT_EQ(odj_fs_copy_file_with_hash(src.c_str(), rooted("/a/plain/dst").c_str(), false), ODJ_ERROR_BAD_DIR);
    EXPECT_EQ(odj_fs_copy_file_with_hash(src.c_str(), rooted("/a/hashed").c_str(), false), ODJ_ERROR_OKAY);
    EXPECT_EQ(read_file("/a/hashed"), "new");
}

// A write that fails part way (a full disk; here a file size limit) must not leave a partial copy
// behind, nor report success; an overwriting copy or extraction also leaves the old target as it
// was (a limit that the new file passes and the old one does not). Runs in a child so the limit
// stays there.
TEST_F(FsTest, FailedWriteRemovesThePartialCopyAndKeepsTheOldTarget) {
    // At 300,000 bytes the source is well above the 100,000 byte limit set below. The extraction
    // asks for 250,000 bytes from offset 1000, which ends at 251,000 and so lies inside the
    // source: it fails on the write and not on the range.
    std::string src = file("/a/big", bytes(300000));
    struct case_t {
        const char *name;
        // Both result families are brought down to int, because the result leaves the child as its
        // exit status, which carries eight bits.
        int (*copy)(const char *, const char *);
        int expected;
    };
    const case_t cases[] = {
        {"plain", [](const char *s, const char *d) { return int(odj_fs_copy_file(s, d, true)); },
         odj_result_code(ODJ_HEALTH_STATUS_NO_SPACE)},
        {"hashed", [](const char *s, const char *d) { return int(odj_fs_copy_file_with_hash(s, d, true)); },
         odj_result_code(ODJ_ERROR_NO_SPACE)},
        {"extract",
         [](const char *s, const char *d) { return int(odj_fs_extract_file_from_binary(s, d, 1000, 250000, true)); },
         odj_result_code(ODJ_HEALTH_STATUS_NO_SPACE)},
        {"free name",
         [](const char *s, const char *d) {
             char placed[1024];
             return int(odj_fs_copy_file_to_free_name(s, d, placed, sizeof placed));
         },
         odj_result_code(ODJ_HEALTH_STATUS_NO_SPACE)},
        {"whole write",
         [](const char *, const char *d) {
             // This case writes from memory and ignores the source path.
             const std::string data(300000, 'x');
             return int(odj_fs_write_file_atomically(d, data.data(), data.size()));
         },
         odj_result_code(ODJ_HEALTH_STATUS_NO_SPACE)},
    };
    const std::string old_take = "the only copy of the old take";
    for (const case_t &c : cases) {
        for (bool with_old : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with_old ? " over an old target" : ""));
            fs::remove_all(rooted("/t"));
            fs::create_directories(rooted("/t"));
            std::string dst = rooted("/t/dst");
            if (with_old) file("/t/dst", old_take);
            // The child inherits whatever is still buffered, and a flush there would print it a
            // second time.
            fflush(stdout);
            pid_t pid = fork();
            if (pid == 0) {
                // By default this signal kills a process that writes past its file size limit.
                // Ignored, it lets the write fail with an error that the copy can handle.
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit lim = {100000, 100000};
                setrlimit(RLIMIT_FSIZE, &lim);
                // _exit ends the child without running the test program's exit handlers or
                // flushing its inherited buffers, and passes the result code to the parent.
                _exit(c.copy(src.c_str(), dst.c_str()));
            }
            int status = 0;
            waitpid(pid, &status, 0);
            // A child killed by a signal has no exit status to compare.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.expected);
            // Without an old target the failed copy must leave no file under the target's name;
            // with one, that file must still be there.
            EXPECT_EQ(fs::exists(dst), with_old);
            if (with_old) {
                EXPECT_EQ(read_file("/t/dst"), old_take);
            }
            // Nothing else is left in the folder (no temporary file).
            EXPECT_EQ(std::distance(fs::directory_iterator(rooted("/t")), fs::directory_iterator()), with_old ? 1 : 0);
        }
    }
}

// A copy to a free name never replaces a file: a taken name gets the next number before the
// extension, and the name given comes back.
TEST_F(FsTest, CopyToAFreeNameNumbersTakenNames) {
    const std::string src = file("/a/src", "new");
    struct case_t {
        const char *target;
        std::vector<std::string> taken;
        const char *placed;
    };
    // Numbering starts at 2 and goes up until a name is free. A taken "song (2).mp3" does not
    // matter while "song.mp3" itself is free. The number goes before the last dot of the file
    // name, so a dot in a folder name and the leading dot of a hidden file do not count as the
    // start of an extension.
    const case_t cases[] = {
        {"/m/song.mp3", {}, "/m/song.mp3"},
        {"/m/song.mp3", {"/m/song.mp3"}, "/m/song (2).mp3"},
        {"/m/song.mp3", {"/m/song.mp3", "/m/song (2).mp3"}, "/m/song (3).mp3"},
        {"/m/song.mp3", {"/m/song (2).mp3"}, "/m/song.mp3"},
        {"/m/a.b/noext", {"/m/a.b/noext"}, "/m/a.b/noext (2)"},
        {"/m/.hidden", {"/m/.hidden"}, "/m/.hidden (2)"},
        {"/m/two.dots.flac", {"/m/two.dots.flac"}, "/m/two.dots (2).flac"},
    };
    for (const case_t &c : cases) {
        SCOPED_TRACE(c.target);
        // The folder is removed and comes back only through the taken files, so in the case with
        // nothing taken the copy has to make it.
        fs::remove_all(rooted("/m"));
        for (const std::string &t : c.taken) file(t, "old " + t);
        char placed[1024] = "x";
        ASSERT_EQ(odj_fs_copy_file_to_free_name(src.c_str(), rooted(c.target).c_str(), placed, sizeof placed),
                  ODJ_HEALTH_STATUS_OKAY);
        EXPECT_EQ(std::string(placed), rooted(c.placed));
        EXPECT_EQ(read_file(c.placed), "new");
        // Each taken file holds its own path as content, so an overwritten or exchanged file would
        // show.
        for (const std::string &t : c.taken) EXPECT_EQ(read_file(t), "old " + t);
        // Nothing but the copy joined the folder (no temporary file left).
        size_t files = 0;
        // The count goes down into subfolders because one case puts its files in /m/a.b; folders
        // add 0.
        for (const auto &e : fs::recursive_directory_iterator(rooted("/m"))) files += e.is_regular_file();
        EXPECT_EQ(files, c.taken.size() + 1);
    }
    char placed[1024] = "x";
    EXPECT_EQ(odj_fs_copy_file_to_free_name(rooted("/a/none").c_str(), rooted("/m/x").c_str(), placed, sizeof placed),
              ODJ_HEALTH_STATUS_FILE_MISSING);
    // A failed copy clears the name, so the "x" set above is gone and a caller finds no path to a
    // file that was not made.
    EXPECT_STREQ(placed, "");
    file("/a/plain", "x");  // a file where the target's folder should be
    EXPECT_EQ(odj_fs_copy_file_to_free_name(src.c_str(), rooted("/a/plain/x").c_str(), placed, sizeof placed),
              ODJ_HEALTH_STATUS_BAD_DIR);
}

// Copies of same-named files made at once each keep their own bytes under a name of their own.
TEST_F(FsTest, CopiesToAFreeNameAtOnceNeverShareAName) {
    constexpr int kCopies = 8;
    std::vector<std::string> sources;
    // The sources share their first 50,000 bytes and differ in length, 50,000 to 50,007, so the
    // size tells which source a copy came from.
    for (int i = 0; i < kCopies; ++i)
        sources.push_back(file("/src" + std::to_string(i) + "/song.mp3", bytes(50000 + i)));
    std::vector<std::string> placed(kCopies);
    std::vector<int> results(kCopies, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kCopies; ++i) {
        // The index is captured by value because the loop goes on while the thread runs. The two
        // result vectors already have their full size, so each thread writes its own element and
        // nothing is reallocated.
        threads.emplace_back([&, i] {
            char name[1024];
            results[size_t(i)] = int(odj_fs_copy_file_to_free_name(sources[size_t(i)].c_str(),
                                                                   rooted("/m/song.mp3").c_str(), name, sizeof name));
            placed[size_t(i)] = name;
        });
    }
    // The results may be read only after every thread has ended.
    for (std::thread &t : threads) t.join();
    std::vector<std::string> names;
    for (int i = 0; i < kCopies; ++i) {
        EXPECT_EQ(results[size_t(i)], int(ODJ_HEALTH_STATUS_OKAY));
        std::string bytes_there;
        {
            // The reported name is already a full path, so it is opened directly and not through
            // read_file, which takes paths below the root.
            std::FILE *f = std::fopen(placed[size_t(i)].c_str(), "rb");
            ASSERT_NE(f, nullptr) << placed[size_t(i)];
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes_there.append(buf, n);
            std::fclose(f);
        }
        EXPECT_EQ(bytes_there, bytes(50000 + size_t(i))) << placed[size_t(i)];
        names.push_back(placed[size_t(i)]);
    }
    // std::unique finds only neighbouring duplicates, hence the sort. If it returns the end, all
    // eight names differ.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(std::distance(fs::directory_iterator(rooted("/m")), fs::directory_iterator()), kCopies);
}

// A copy onto the file itself, however the target is spelled or linked, is refused and the file
// keeps its bytes.
TEST_F(FsTest, CopyOntoItselfIsRefusedAndLosesNothing) {
    const std::string data = bytes(150000);
    std::string src = file("/a/song.wav", data);
    fs::create_directories(rooted("/b"));
    // The symbolic link leads back to the source path once resolved. The hard link is a second
    // name for the same file, which comparing resolved paths would not reveal.
    fs::create_symlink(src, rooted("/b/link.wav"));
    fs::create_hard_link(src, rooted("/b/hard.wav"));
    const char *targets[] = {"/a/song.wav", "/a/./song.wav", "/a/../a/song.wav", "/b/link.wav", "/b/hard.wav"};
    for (const char *t : targets) {
        SCOPED_TRACE(t);
        std::string dst = rooted(t);
        // Overwriting is allowed here and the copy is still refused: opening the target for
        // writing with truncation would empty the source before it was read.
        EXPECT_EQ(odj_fs_copy_file(src.c_str(), dst.c_str(), true), ODJ_HEALTH_STATUS_FILE_EXISTS);
        // Whatever the hashed copy prints is kept out of the test output and not checked.
        testing::internal::CaptureStdout();
        EXPECT_EQ(odj_fs_copy_file_with_hash(src.c_str(), dst.c_str(), true), ODJ_ERROR_FILE_EXISTS);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(read_file("/a/song.wav"), data);
    }
    // Three of the targets spell a path in /a, so a leftover temporary file there would raise this
    // count.
    EXPECT_EQ(std::distance(fs::directory_iterator(rooted("/a")), fs::directory_iterator()), 1);
}

TEST_F(FsTest, CopyDirContentsCopiesFilesAndFoldersButNotLinks) {
    file("/src/a.txt", "a");
    file("/src/.hidden", "h");
    file("/src/sub/b.txt", "b");
    // The link leads back to the folder being copied, so following it would never come to an end.
    fs::create_directory_symlink(rooted("/src"), rooted("/src/sub/loop"));
    // The result is 1 for success and -1 for failure, not a code from either result family.
    EXPECT_EQ(odj_fs_copy_dir_contents(rooted("/src").c_str(), rooted("/dst/x").c_str(), false), 1);
    EXPECT_EQ(read_file("/dst/x/a.txt"), "a");
    EXPECT_EQ(read_file("/dst/x/.hidden"), "h");
    EXPECT_EQ(read_file("/dst/x/sub/b.txt"), "b");
    // symlink_status looks at the entry itself, so even a copied link whose target is missing
    // would count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(rooted("/dst/x/sub/loop"))));
    // A second copy without overwrite stops at the first existing file.
    EXPECT_EQ(odj_fs_copy_dir_contents(rooted("/src").c_str(), rooted("/dst/x").c_str(), false), -1);
    EXPECT_EQ(odj_fs_copy_dir_contents(rooted("/none").c_str(), rooted("/dst/y").c_str(), false), -1);
}

// A folder copied into itself or into a folder below it (however the target is spelled, or
// reached through a link) would copy its own output without end: it is refused before anything is
// written.
TEST_F(FsTest, CopyDirIntoItselfIsRefusedBeforeAnythingIsWritten) {
    file("/src/a.txt", "a");
    file("/src/sub/b.txt", "b");
    fs::create_directory_symlink(rooted("/src"), rooted("/alias"));
    // Lists the paths below /src, relative to it and sorted, since the order in which a folder is
    // read is not fixed. The iterator does not follow folder links by default.
    auto tree = [&] {
        std::vector<std::string> names;
        for (const fs::directory_entry &e : fs::recursive_directory_iterator(rooted("/src")))
            names.push_back(e.path().string().substr(rooted("/src").size()));
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = tree();
    // Some of these targets do not exist yet, so the check must also work for a path that cannot
    // be resolved in full. The fifth goes through /other, which does not exist and must not be
    // made on the way. The last reaches /src through the link.
    const char *targets[] = {"/src", "/src/", "/src/sub/copy", "/src/./new/deeper", "/other/../src/sub", "/alias/copy"};
    for (const char *t : targets) {
        SCOPED_TRACE(t);
        testing::internal::CaptureStderr();
        EXPECT_EQ(odj_fs_copy_dir_contents(rooted("/src").c_str(), rooted(t).c_str(), true), -1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(tree(), before);
        EXPECT_FALSE(fs::exists(rooted("/other")));
    }
    // Beside the source, and from a folder into its parent, a copy goes ahead.
    EXPECT_EQ(odj_fs_copy_dir_contents(rooted("/src").c_str(), rooted("/src2").c_str(), false), 1);
    EXPECT_EQ(read_file("/src2/sub/b.txt"), "b");
    // The target contains the source here, not the other way round, so the copy cannot meet its
    // own output. It adds /src/b.txt beside the existing sub.
    EXPECT_EQ(odj_fs_copy_dir_contents(rooted("/src/sub").c_str(), rooted("/src").c_str(), false), 1);
    EXPECT_EQ(read_file("/src/b.txt"), "b");
}

TEST_F(FsTest, ExtractARange) {
    std::string data = bytes(1000);
    std::string bin = file("/pkg", data);
    std::string dst = rooted("/out");
    testing::internal::CaptureStdout();
    // The two numbers are the offset and the length in bytes, and the printed line shows them in
    // that order.
    EXPECT_EQ(odj_fs_extract_file_from_binary(bin.c_str(), dst.c_str(), 100, 50, false), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "extract " + bin + " to " + dst + " @100/50\n");
    EXPECT_EQ(read_file("/out"), data.substr(100, 50));
    // 990 + 10 is exactly the size of the file, the furthest a range may reach. Overwriting is
    // allowed from here on because /out exists.
    EXPECT_EQ(odj_fs_extract_file_from_binary(bin.c_str(), dst.c_str(), 990, 10, true), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(read_file("/out"), data.substr(990, 10));
    // An empty range that starts right at the end is valid and leaves an empty file.
    EXPECT_EQ(odj_fs_extract_file_from_binary(bin.c_str(), dst.c_str(), 1000, 0, true), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(read_file("/out"), "");
}

// An extraction that fails before it writes (a range reaching past the end is a damaged package, a
// package that is not there) reports it and leaves no padded or temporary file; an old target
// keeps its bytes.
TEST_F(FsTest, FailedExtractionKeepsTheOldTarget) {
    file("/pkg", bytes(1000));
    struct case_t {
        const char *bin;
        int64_t offset, length;
        odj_health_status_t expected;
    };
    // The package has 1000 bytes: 996 + 10 ends at 1006, offset 1001 starts past the end, and 0 +
    // 1001 is one byte too long. A negative offset or length gives the same result, while a
    // missing package has its own.
    const case_t cases[] = {
        {"/pkg", 996, 10, ODJ_HEALTH_STATUS_BAD_FILESIZE}, {"/pkg", 1001, 1, ODJ_HEALTH_STATUS_BAD_FILESIZE},
        {"/pkg", -1, 5, ODJ_HEALTH_STATUS_BAD_FILESIZE},   {"/pkg", 0, -1, ODJ_HEALTH_STATUS_BAD_FILESIZE},
        {"/pkg", 0, 1001, ODJ_HEALTH_STATUS_BAD_FILESIZE}, {"/none", 0, 1, ODJ_HEALTH_STATUS_MISSING},
    };
    const std::string old_manifest = "the manifest of the last good package";
    for (const case_t &c : cases) {
        for (bool with_old : {false, true}) {
            SCOPED_TRACE(std::string(c.bin) + " @" + std::to_string(c.offset) + "/" + std::to_string(c.length) +
                         (with_old ? " over an old target" : ""));
            fs::remove_all(rooted("/t"));
            fs::create_directories(rooted("/t"));
            const std::string dst = rooted("/t/out");
            if (with_old) file("/t/out", old_manifest);
            // Overwriting is allowed, so the old target cannot be the cause of the refusal.
            EXPECT_EQ(odj_fs_extract_file_from_binary(rooted(c.bin).c_str(), dst.c_str(), c.offset, c.length, true),
                      c.expected);
            EXPECT_EQ(fs::exists(dst), with_old);
            if (with_old) {
                EXPECT_EQ(read_file("/t/out"), old_manifest);
            }
            EXPECT_EQ(std::distance(fs::directory_iterator(rooted("/t")), fs::directory_iterator()), with_old ? 1 : 0);
        }
    }
    // The target's folder is not made.
    EXPECT_EQ(odj_fs_extract_file_from_binary(rooted("/pkg").c_str(), rooted("/no/dir/out").c_str(), 0, 1, true),
              ODJ_HEALTH_STATUS_BAD_DIR);
    EXPECT_FALSE(fs::exists(rooted("/no")));
}

// ---- Directories -------------------------------------------------------------------------------

TEST_F(FsTest, MkdirP) {
    EXPECT_EQ(odj_fs_mkdir_p(rooted("/x/y/z").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(rooted("/x/y/z")));
    // A folder that already exists counts as success, with or without a slash at the end.
    EXPECT_EQ(odj_fs_mkdir_p(rooted("/x/y/z/").c_str()), 0);
    file("/f", "file");
    // errno is cleared first, so the value checked below comes from this call.
    errno = 0;
    EXPECT_EQ(odj_fs_mkdir_p(rooted("/f/g/h").c_str()), -1);
    EXPECT_EQ(errno, ENOTDIR);
    // A plain file at the path itself is a failure too, although something of that name exists.
    EXPECT_EQ(odj_fs_mkdir_p(rooted("/f").c_str()), -1);
}

TEST_F(FsTest, RemoveDirNeverFollowsLinks) {
    file("/keep/precious", "p");
    file("/tree/a/b", "b");
    fs::create_directory_symlink(rooted("/keep"), rooted("/tree/a/link"));
    // This call empties the folder but keeps it; odj_fs_remove_dir below takes the folder away as
    // well.
    odj_fs_remove_dir_contents(rooted("/tree").c_str());
    EXPECT_TRUE(fs::is_directory(rooted("/tree")));
    EXPECT_TRUE(fs::is_empty(rooted("/tree")));
    file("/tree/c", "c");
    odj_fs_remove_dir(rooted("/tree").c_str());
    EXPECT_FALSE(fs::exists(rooted("/tree")));
    // The link inside the tree was removed as an entry, and the folder it pointed to kept its
    // file.
    EXPECT_EQ(read_file("/keep/precious"), "p");
}

// The scan passes its user pointer through unchanged, and here it is the vector that receives the
// paths. Each path is copied into a string, so the vector does not depend on the scan's own
// buffer.
void collect(const char *path, void *user) { static_cast<std::vector<std::string> *>(user)->push_back(path); }

TEST_F(FsTest, ScanDir) {
    file("/d/song_mix.mp3", "");
    file("/d/.mix_hidden", "");
    file("/d/other.wav", "");
    file("/d/mix_dir/inner_mix.mp3", "");
    file("/d/.hid_dir/deep_mix.mp3", "");
    file("/elsewhere/x_mix.mp3", "");
    fs::create_symlink(rooted("/elsewhere/x_mix.mp3"), rooted("/d/linked_mix.mp3"));
    fs::create_directory_symlink(rooted("/elsewhere"), rooted("/d/mix_link_dir"));
    fs::create_directory_symlink(rooted("/d"), rooted("/d/mix_dir/loop"));

    // The braces zero the whole pattern before the text is filled in.
    odj_fs_scan_pattern_t pattern{};
    std::snprintf(pattern.substr, sizeof pattern.substr, "mix");
    std::string d = rooted("/d");
    std::vector<std::string> found;
    // Without descending, the scan reports a link to a file like a file. It leaves out the hidden
    // .mix_hidden and the folders mix_dir and mix_link_dir, although their names match.
    odj_fs_scan_dir(d.c_str(), false, &pattern, collect, &found);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{d + "/linked_mix.mp3", d + "/song_mix.mp3"}));

    found.clear();
    // Descending goes into the hidden folder .hid_dir but not through folder links. That keeps
    // x_mix.mp3 out of the list and stops mix_dir/loop from leading round forever.
    odj_fs_scan_dir(d.c_str(), true, &pattern, collect, &found);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{d + "/.hid_dir/deep_mix.mp3", d + "/linked_mix.mp3",
                                               d + "/mix_dir/inner_mix.mp3", d + "/song_mix.mp3"}));

    found.clear();
    // No pattern means any name: song_mix.mp3, other.wav and the linked file make three.
    odj_fs_scan_dir(d.c_str(), false, nullptr, collect, &found);
    EXPECT_EQ(found.size(), 3u);
    // The list is not cleared before this call, so a size that stays at 3 shows that a missing
    // folder adds nothing.
    odj_fs_scan_dir(rooted("/none").c_str(), true, nullptr, collect, &found);
    EXPECT_EQ(found.size(), 3u);
}

TEST_F(FsTest, ParentDir) {
    file("/p/q/file", "");
    char dir[1024];
    EXPECT_EQ(odj_fs_put_parent_dir(rooted("/p/q/file").c_str(), dir), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_EQ(std::string(dir), rooted("/p/q"));
    // The parent must exist as a folder; cutting off the last part of the path is not enough.
    EXPECT_EQ(odj_fs_put_parent_dir(rooted("/p/none/file").c_str(), dir), ODJ_HEALTH_STATUS_BAD_DIR);
}

// ---- Path tests --------------------------------------------------------------------------------

TEST(FsPaths, Extensions) {
    struct case_t {
        const char *path, *ext;
    };
    // Only a dot in the last path component counts, and neither a leading dot nor a final one
    // starts an extension. Of several dots the last decides, so "x.tar.gz" gives "gz".
    const case_t cases[] = {{"/a/b.mp3", "mp3"}, {"/a.b/c", ""}, {"/a/.hidden", ""},
                            {"x.tar.gz", "gz"},  {"/a/b.", ""},  {"noext", ""}};
    for (const case_t &c : cases) {
        EXPECT_STREQ(odj_fs_get_file_extension(c.path), c.ext) << c.path;
        char dest[32] = "untouched";
        // The return value says whether there is an extension. The copy in dest carries the dot,
        // which the plain getter leaves out.
        EXPECT_EQ(odj_fs_put_file_extension(dest, c.path), c.ext[0] != '\0') << c.path;
        if (c.ext[0]) {
            EXPECT_EQ(std::string(dest), std::string(".") + c.ext);
        }
    }
    EXPECT_STREQ(odj_fs_get_file_extension(nullptr), "");
    EXPECT_FALSE(odj_fs_put_file_extension(nullptr, "a.b"));
}

TEST(FsPaths, Kinds) {
    EXPECT_TRUE(odj_fs_path_is_audio_filename("/m/a.FLAC"));
    EXPECT_TRUE(odj_fs_path_is_audio_filename("a.m4a"));
    // An extension in all capitals or all small letters is accepted, as above, but this mixed
    // spelling is not.
    EXPECT_FALSE(odj_fs_path_is_audio_filename("a.Mp3"));
    EXPECT_FALSE(odj_fs_path_is_audio_filename("a.ogg"));
    EXPECT_TRUE(odj_fs_path_is_image_filename("a.JPEG"));
    EXPECT_FALSE(odj_fs_path_is_image_filename("a.gif"));
    EXPECT_TRUE(odj_fs_path_is_external_database_filename("a.json"));
    EXPECT_FALSE(odj_fs_path_is_external_database_filename("a.sqlite"));
    EXPECT_FALSE(odj_fs_path_is_external_database_dir("/x"));
    EXPECT_FALSE(odj_fs_path_is_attached_msd("/x"));
    EXPECT_TRUE(odj_fs_path_is_media_partition("/media/internal/music"));
    EXPECT_FALSE(odj_fs_path_is_media_partition("/media/usb"));
    // The name "log" without an extension counts, and "log.txt" does not.
    EXPECT_TRUE(odj_fs_path_is_logfile("/x/log"));
    EXPECT_FALSE(odj_fs_path_is_logfile("/x/log.txt"));
}

// The file helpers see rooted paths: below the root the media partition is still itself.
TEST_F(FsTest, MediaPartitionBelowTheRoot) {
    EXPECT_TRUE(odj_fs_path_is_media_partition(rooted("/media/internal/music/a.mp3").c_str()));
    EXPECT_FALSE(odj_fs_path_is_media_partition(rooted("/media/usb/a.mp3").c_str()));
    EXPECT_FALSE(odj_fs_path_is_media_partition(nullptr));
}

// Only the partition itself and what lies below it once "." and ".." are resolved count, as the
// console names it and below the root; a neighbour that shares the name's beginning does not.
TEST_F(FsTest, MediaPartitionIsTheFolderAndWhatLiesBelowIt) {
    // The answer follows the resolved path: "/media/internal/../../etc" becomes /etc and is
    // outside, while "music/../a.mp3" stays inside. "/media/internalX" needs the comparison to
    // stop at a whole folder name, and a path without the leading slash does not count.
    const std::pair<const char *, bool> cases[] = {
        {"/media/internal", true},
        {"/media/internal/", true},
        {"/media/internal/music/a.mp3", true},
        {"/media//internal/./music", true},
        {"/media/internal/music/../a.mp3", true},
        {"/media/internalX/a", false},
        {"/media/internal2", false},
        {"/media/internal/../../etc", false},
        {"/media/internal/..", false},
        {"/media/internal/music/../../usb", false},
        {"/media", false},
        {"media/internal/a", false},
        {"", false},
    };
    for (const auto &[path, inside] : cases) {
        EXPECT_EQ(odj_fs_path_is_media_partition(path), inside) << path;
        // Appending to the root makes sense only for a path with a leading slash; without one the
        // text would run into the root's last folder name.
        if (*path == '/') {
            EXPECT_EQ(odj_fs_path_is_media_partition((root() + path).c_str()), inside) << root() + path;
        }
    }
}

TEST_F(FsTest, FolderKinds) {
    fs::create_directories(rooted("/empty"));
    file("/hidden_only/.x.mp3", "");
    file("/songs/a.WAV", "");
    file("/nested/sub/readme", "");
    file("/flac/a.flac", "");
    EXPECT_TRUE(odj_fs_path_is_dir(rooted("/empty").c_str()));
    EXPECT_FALSE(odj_fs_path_is_dir(rooted("/songs/a.WAV").c_str()));
    EXPECT_FALSE(odj_fs_path_is_dir_with_files(rooted("/empty").c_str()));
    // A hidden file makes a folder count as having files, but the next check does not count a
    // hidden song as audio.
    EXPECT_TRUE(odj_fs_path_is_dir_with_files(rooted("/hidden_only").c_str()));
    EXPECT_FALSE(odj_fs_path_is_audio_dir(rooted("/hidden_only").c_str()));
    EXPECT_TRUE(odj_fs_path_is_audio_dir(rooted("/songs").c_str()));
    // A subfolder is enough here, although it holds no song.
    EXPECT_TRUE(odj_fs_path_is_audio_dir(rooted("/nested").c_str()));
    EXPECT_FALSE(odj_fs_path_is_audio_dir(rooted("/flac").c_str()));
}

TEST_F(FsTest, XmlLibraryCheck) {
    std::string good = file("/c/collection.xml", "<DJ_PLAYLISTS><COLLECTION/></DJ_PLAYLISTS>");
    std::string bad = file("/c/broken.XML", "<DJ_PLAYLISTS><COLLECTION>");
    std::string other = file("/c/collection.txt", "<DJ_PLAYLISTS/>");
    // Declares an entity that names a file that does not exist: the check never loads it.
    std::string external = file("/c/external.xml",
                                "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY e SYSTEM \"file:///no/such/file\">]>\n"
                                "<d>&e;</d>");
    EXPECT_TRUE(odj_fs_path_is_rb_xml_library(good.c_str()));
    // The content is well formed, so it is the .txt extension that is refused.
    EXPECT_FALSE(odj_fs_path_is_rb_xml_library(other.c_str()));
    testing::internal::CaptureStdout();
    // The capital .XML extension gets past the name check, since the message comes from the
    // parsing step. The file fails because its elements are not closed.
    EXPECT_FALSE(odj_fs_path_is_rb_xml_library(bad.c_str()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: could not parse RB xml file\n");
    // The root element here is "d", so the check asks for well-formed XML and not for particular
    // element names.
    EXPECT_TRUE(odj_fs_path_is_rb_xml_library(external.c_str()));
}

TEST_F(FsTest, XmlLibraryCheckLeavesTheParsersSharedStateAlone) {
    // What another thread's parse relies on (here an encoding alias) outlives the check.
    ASSERT_EQ(xmlAddEncodingAlias("UTF-8", "ODJ-TEST-ALIAS"), 0);
    const std::string good = file("/c/collection.xml", "<DJ_PLAYLISTS><COLLECTION/></DJ_PLAYLISTS>");
    const std::string bad = file("/c/broken.xml", "<DJ_PLAYLISTS><COLLECTION>");
    // Both outcomes are tried, as a parse that fails may clean up along another path. A
    // library-wide cleanup such as xmlCleanupParser would drop the alias.
    for (const std::string &path : {good, bad}) {
        (void)odj_fs_path_is_rb_xml_library(path.c_str());
        EXPECT_STREQ(xmlGetEncodingAlias("ODJ-TEST-ALIAS"), "UTF-8") << path;
    }
    (void)xmlDelEncodingAlias("ODJ-TEST-ALIAS");
}

// ---- Sizes -------------------------------------------------------------------------------------

TEST_F(FsTest, Sizes) {
    std::string f = file("/s", std::string(2500000, 'x'));
    EXPECT_EQ(odj_fs_get_size(f.c_str()), 2500000);
    // The float size is in millions of bytes, not in units of 1024 * 1024: 2,500,000 bytes give
    // 2.5.
    EXPECT_FLOAT_EQ(odj_fs_get_filesize(f.c_str()), 2.5f);
    // A missing file has size 0, so a caller cannot tell it from an empty one by this value.
    EXPECT_EQ(odj_fs_get_size(rooted("/none").c_str()), 0);
    EXPECT_EQ(odj_fs_get_filesize(rooted("/none").c_str()), 0.0f);
    // Beyond 2 GB without writing it: a sparse file.
    std::string sparse = rooted("/sparse");
    ASSERT_EQ(truncate(f.c_str(), 0), 0);
    // truncate needs an existing file, so an empty one is made first and then stretched without
    // its bytes being written.
    ASSERT_NE(odj_file_ptr(std::fopen(sparse.c_str(), "wb")), nullptr);
    ASSERT_EQ(truncate(sparse.c_str(), 5000000000LL), 0);
    // Five billion does not fit in 32 bits, so a narrower type anywhere on the way would change
    // the number.
    EXPECT_EQ(odj_fs_get_size(sparse.c_str()), 5000000000LL);

    // This has to be checked before the partition's folder is made below.
    EXPECT_EQ(odj_fs_media_space(), 0u);  // no media partition below this root
    fs::create_directories(rooted("/media/internal"));
    EXPECT_GT(odj_fs_media_space(), 0u);
    EXPECT_GT(odj_fs_get_free_media_space(), 0.0f);
}

// ---- Whole files and commands ------------------------------------------------------------------

TEST_F(FsTest, ReadBufferDropsOnlyAFinalNewline) {
    struct case_t {
        std::string content, text;
    };
    // One newline at the end is dropped and no more: "a\n\n" keeps its first. The two long texts,
    // one with and one without a final newline, check that length does not change the rule.
    const case_t cases[] = {
        {"abc\n", "abc"},
        {"abc", "abc"},
        {"", ""},
        {"\n", ""},
        {"a\n\n", "a\n"},
        {std::string(16384, 'z'), std::string(16384, 'z')},
        {std::string(40000, 'q') + "\n", std::string(40000, 'q')},
    };
    for (const case_t &c : cases) {
        std::string f = file("/r", c.content);
        char *text = odj_fs_read_buffer(f.c_str());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.text) << c.content.size();
        // The buffer belongs to the caller and is released with free, not with delete.
        std::free(text);
    }
    EXPECT_EQ(odj_fs_read_buffer(rooted("/none").c_str()), nullptr);
    // A folder opens but cannot be read: the read error is reported, as it stands.
    fs::create_directories(rooted("/folder"));
    // The message goes to standard error and has no newline at its end.
    testing::internal::CaptureStderr();
    EXPECT_EQ(odj_fs_read_buffer(rooted("/folder").c_str()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "File I/O error occurred!");
}

TEST_F(FsTest, WriteBuffer) {
    std::string f = rooted("/w");
    // The result is the number of bytes written, so 0 for an empty text is a success; it also
    // empties the old file. Failure is -1, and a missing folder is not made.
    EXPECT_EQ(odj_fs_write_buffer(f.c_str(), "hello"), 5);
    EXPECT_EQ(read_file("/w"), "hello");
    EXPECT_EQ(odj_fs_write_buffer(f.c_str(), ""), 0);
    EXPECT_EQ(read_file("/w"), "");
    EXPECT_EQ(odj_fs_write_buffer(rooted("/no/dir/w").c_str(), "x"), -1);
}

TEST_F(FsTest, PopenKeepsTheLastPiece) {
    struct case_t {
        const char *cmd;
        std::string printed, last;
    };
    // The output is read in pieces of up to 255 characters, which leaves room for the terminator
    // in a 256 byte buffer, and each piece replaces the one before. The long line has 301
    // characters with its newline, so its last piece has 46: 45 times "y" and the newline.
    const case_t cases[] = {
        {"two-lines", "first\nsecond\n", "second\n"},
        {"silent", "", ""},
        {"no-newline", "a\nb", "b"},
        {"long-line", "x\n" + std::string(300, 'y') + "\n", std::string(45, 'y') + "\n"},
    };
    for (const case_t &c : cases) {
        // The platform layer returns this text for the command, so no such program has to exist.
        odj_platform_set_popen_answer(c.cmd, c.printed);
        // The old content must go even when the command prints nothing, as in the silent case.
        char out[256] = "stale";
        odj_fs_get_popen(c.cmd, out);
        EXPECT_EQ(std::string(out), c.last) << c.cmd;
    }
    bool recorded = false;
    for (const std::string &cmd : odj_platform_recorded_commands())
        recorded |= cmd.find("two-lines") != std::string::npos;
    EXPECT_TRUE(recorded);
}

// ---- Digests -----------------------------------------------------------------------------------

TEST_F(FsTest, Digests) {
    struct case_t {
        std::string content;
        const char *file_hash;   // libmhash's byte order
        const char *crc32_tool;  // as the crc32 command prints it
    };
    // Both columns hold the same CRC-32 with its bytes in opposite order: cb f4 39 26 becomes 26
    // 39 f4 cb. The two forms must not be compared with each other.
    const case_t cases[] = {
        {"", "00000000", "00000000"},
        {"123456789", "2639f4cb", "cbf43926"},
        {"The quick brown fox jumps over the lazy dog", "39a34f41", "414fa339"},
    };
    for (const case_t &c : cases) {
        std::string f = file("/h", c.content);
        // Eight hex digits and the terminator.
        char out[9] = "";
        EXPECT_EQ(odj_put_file_hash(f.c_str(), out), 0);
        EXPECT_STREQ(out, c.file_hash);
        EXPECT_EQ(odj_put_crc32_file_hash(f.c_str(), out), 0);
        EXPECT_STREQ(out, c.crc32_tool);
    }
    char out[9] = "x";
    EXPECT_EQ(odj_put_file_hash(rooted("/none").c_str(), out), -1);
    EXPECT_EQ(odj_put_crc32_file_hash(rooted("/none").c_str(), out), -1);
    // After the failed calls the "x" is gone, so no old digest can be taken for a new one.
    EXPECT_STREQ(out, "");
    // Nothing reaches a shell: a name full of shell syntax is only a name.
    std::string odd = file("/odd; touch pwned $(id).bin", "123456789");
    EXPECT_EQ(odj_put_crc32_file_hash(odd.c_str(), out), 0);
    EXPECT_STREQ(out, "cbf43926");
    // No command was recorded for any of the digests above, so they are computed inside the
    // process.
    EXPECT_TRUE(odj_platform_recorded_commands().empty());
}

TEST_F(FsTest, DigestCoversEveryBlock) {
    // 100,000 bytes: one full 64,000-byte block and a shorter one. Changing the last byte changes it.
    std::string data = bytes(100000);
    char whole[9], changed[9];
    // Both versions go to the same path, so the first digest has to be taken before the file is
    // written again.
    odj_put_file_hash(file("/h", data).c_str(), whole);
    // Flips one bit in the last byte, which lies in the shorter second block of 36,000 bytes. A
    // digest of the first block alone would not change.
    data.back() ^= 1;
    odj_put_file_hash(file("/h", data).c_str(), changed);
    EXPECT_FALSE(odj_hashes_match(whole, changed));
    EXPECT_TRUE(odj_hashes_match(whole, whole));
    // A missing digest matches nothing.
    EXPECT_FALSE(odj_hashes_match(whole, nullptr));
}

}  // namespace
