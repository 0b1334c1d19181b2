#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oxeldj/gen2/library/odj_library_playlist.h"
#include "oxeldj/library/odj_library_song.h"
#include "support/odj_test_root.h"

namespace gen2_library_playlist {
namespace {

using namespace odj_gen2;

class Gen2PlaylistTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        playlist.reset(odj_library_create_playlist_dto());
        ASSERT_NE(playlist, nullptr);
    }

    // A new song record (no data records) whose id is `id`, or a new one.
    static odj_library_song_t *song(const char *id = nullptr) {
        odj_library_song_t *s = odj_library_create_song_dto();
        if (id) std::strcpy(s->entity_id, id);
        return s;
    }

    // The entries' ids head to tail, after checking that every link agrees with its neighbour's.
    std::vector<std::string> ids() const {
        std::vector<std::string> found;
        const odj_library_song_t *prev = nullptr;
        for (const odj_library_song_t *s = playlist->songs; s; prev = s, s = s->next) {
            EXPECT_EQ(s->prev, prev) << "entry " << found.size();
            found.push_back(s->entity_id);
        }
        EXPECT_EQ(int(found.size()), playlist->song_count);
        return found;
    }

    odj_library_playlist_ptr playlist;
};

TEST_F(Gen2PlaylistTest, AddingAppendsAtTheTail) {
    odj_library_song_t *a = song(), *b = song(), *c = song();
    for (odj_library_song_t *s : {a, b, c}) odj_library_playlist_add_song(playlist.get(), s);
    EXPECT_EQ(ids(), (std::vector<std::string>{a->entity_id, b->entity_id, c->entity_id}));
    EXPECT_EQ(std::strncmp(playlist->table_name, "Playlist_", 9), 0);
    EXPECT_TRUE(odj_library_is_entity_id(playlist->table_name + 9));
}

TEST_F(Gen2PlaylistTest, RemovingOneOfThreeLinksTheOthers) {
    for (int removed = 0; removed < 3; ++removed) {
        playlist.reset(odj_library_create_playlist_dto());
        std::vector<std::string> added;
        for (int i = 0; i < 3; ++i) {
            odj_library_song_t *s = song();
            added.push_back(s->entity_id);
            odj_library_playlist_add_song(playlist.get(), s);
        }
        odj_library_song_graph_ptr given(song(added[removed].c_str()));  // the caller's own graph of that song
        odj_library_playlist_remove_song(playlist.get(), given.get(), nullptr);
        EXPECT_EQ(given->entity_id, added[removed]);  // still the caller's, not freed
        added.erase(added.begin() + removed);
        EXPECT_EQ(ids(), added) << "removed entry " << removed;
    }
}

TEST_F(Gen2PlaylistTest, RemovingASongInTwiceRemovesBothEntries) {
    odj_library_song_t *first = song();
    const std::string twice = first->entity_id;
    odj_library_song_t *other = song();
    odj_library_playlist_add_song(playlist.get(), first);
    odj_library_playlist_add_song(playlist.get(), other);
    odj_library_playlist_add_song(playlist.get(), song(twice.c_str()));
    odj_library_song_graph_ptr given(song(twice.c_str()));
    odj_library_playlist_remove_song(playlist.get(), given.get(), nullptr);
    EXPECT_EQ(ids(), std::vector<std::string>{other->entity_id});
    odj_library_song_graph_ptr unknown(song());
    odj_library_playlist_remove_song(playlist.get(), unknown.get(), nullptr);
    EXPECT_EQ(ids(), std::vector<std::string>{other->entity_id});
}

// The entry given is freed as it is found; the entries after it are still compared with its id.
TEST_F(Gen2PlaylistTest, RemovingThroughAnEntryRemovesEveryEntryOfItsSong) {
    odj_library_song_t *entry = song();
    const std::string id = entry->entity_id;
    odj_library_song_t *other = song();
    for (odj_library_song_t *s : {entry, other, song(id.c_str()), song(id.c_str())}) {
        odj_library_playlist_add_song(playlist.get(), s);
    }
    odj_library_playlist_remove_song(playlist.get(), entry, nullptr);
    EXPECT_EQ(ids(), std::vector<std::string>{other->entity_id});
}

TEST_F(Gen2PlaylistTest, RemovingTheLastEntryEmptiesTheList) {
    odj_library_song_t *only = song();
    odj_library_playlist_add_song(playlist.get(), only);
    odj_library_playlist_remove_song(playlist.get(), only, nullptr);
    EXPECT_EQ(playlist->songs, nullptr);
    EXPECT_EQ(ids(), std::vector<std::string>{});
    odj_library_song_t *again = song();
    odj_library_playlist_add_song(playlist.get(), again);
    EXPECT_EQ(ids(), std::vector<std::string>{again->entity_id});
}

}  // namespace
}  // namespace gen2_library_playlist
