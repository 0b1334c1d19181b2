// The rekordbox XML collection reader: tracks, their files, grids and marks, and the playlists.
// It runs on the import's scan thread: it builds the song list and the playlists and raises the
// counts the scan screen shows; the UI thread takes the lists over once the thread has ended.
// The document is read twice, each time freed as the parser moves on: once to check it whole before
// anything is made of it, and once to make the songs, one TRACK at a time, so that a large
// collection never sits in memory whole.
#include "import/dj_import_rb_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlversion.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "import/dj_import.h"
#include "import/dj_import_probe.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_key.h"
#include "oxeldj/library/odj_library_menu_query.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_util.h"
#include "oxeldj/system/odj_xml_stream.h"

namespace {

constexpr int xml_scan_cpu = 3;
constexpr size_t xml_long_name = 48;
constexpr size_t xml_name_head = 44;
constexpr size_t xml_ext_head = 4;
constexpr size_t xml_key_text_max = 15;
// Tracks read before their files are probed together: run back to back, the probes find FFmpeg's
// code and memory warm, and the song records made between them do not take the memory a probe has
// just freed for the next one.
constexpr size_t xml_track_batch = 32;

// A collection comes from the user's drive: the parser reaches no network, expands no entity and
// loads or applies no DTD.
constexpr int xml_parse_options = XML_PARSE_NONET
#if LIBXML_VERSION >= 21300
                                  | XML_PARSE_NO_XXE
#endif
    ;

// One attribute's text as the file spells it ("" when absent). Only its text counts: entity
// references are never expanded, and defaults a DTD would give are not applied.
class xml_attr_t {
public:
    xml_attr_t(const xmlNode *node, const char *name) {
        for (const xmlAttr *attr = node->properties; attr; attr = attr->next) {
            if (attr->ns || xmlStrcmp(attr->name, BAD_CAST name) != 0) continue;
            present_ = true;
            for (const xmlNode *part = attr->children; part; part = part->next) {
                if (part->type == XML_TEXT_NODE && part->content)
                    text_ += reinterpret_cast<const char *>(part->content);
            }
            return;
        }
    }
    bool present() const { return present_; }
    const char *c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }

private:
    bool present_ = false;
    std::string text_;
};

bool xml_is(const xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

const xmlNode *xml_first_child(const xmlNode *parent, const char *name) {
    for (const xmlNode *child = parent->children; child; child = child->next) {
        if (xml_is(child, name)) return child;
    }
    return nullptr;
}

std::string_view xml_trimmed(const char *text) {
    std::string_view view(text);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t' || view.front() == '+')) view.remove_prefix(1);
    return view;
}

// A decimal attribute: none when absent; a text that is no finite number reads as 0.
std::optional<double> xml_number(const xmlNode *node, const char *name) {
    const xml_attr_t attr(node, name);
    if (!attr.present()) return std::nullopt;
    const std::string_view text = xml_trimmed(attr.c_str());
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return std::isfinite(value) ? value : 0.0;
}

std::optional<int> xml_int(const xmlNode *node, const char *name) {
    const xml_attr_t attr(node, name);
    if (!attr.present()) return std::nullopt;
    const std::string_view text = xml_trimmed(attr.c_str());
    long long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Seconds at `rate` as a sample position; none for a negative or unreasonably large one.
std::optional<int64_t> xml_samples(double seconds, double rate) {
    const double samples = std::round(seconds * rate);
    if (!std::isfinite(samples) || samples < 0 || samples > double(INT64_MAX / 2)) return std::nullopt;
    return int64_t(samples);
}

template <size_t N>
void xml_copy(char (&dest)[N], const char *text) {
    const size_t n = strnlen(text, N - 1);
    std::memcpy(dest, text, n);
    dest[n] = '\0';
}

template <size_t N>
void xml_copy_or(char (&dest)[N], const xmlNode *node, const char *name, const char *fallback) {
    const xml_attr_t attr(node, name);
    xml_copy(dest, attr.empty() ? fallback : attr.c_str());
}

std::string_view xml_base_name(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// How many folders, counted from the file upwards, two paths have in common.
int xml_shared_folders(std::string_view a, std::string_view b) {
    int shared = 0;
    for (;;) {
        const size_t sa = a.rfind('/'), sb = b.rfind('/');
        if (sa == std::string_view::npos || sb == std::string_view::npos) return shared;
        a = a.substr(0, sa);
        b = b.substr(0, sb);
        if (a.empty() || b.empty() || xml_base_name(a) != xml_base_name(b)) return shared;
        ++shared;
    }
}

// The scan folder's files, listed once per scan; every track is looked up in the list.
class xml_file_index_t {
public:
    explicit xml_file_index_t(const char *scan_root) {
        std::string root = scan_root ? scan_root : "";
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        if (root.empty()) return;
        system_root_ = root;
        rooted_root_ = root[0] == '/' ? odj_path(root) : root;
        odj_fs_scan_dir(rooted_root_.c_str(), true, nullptr, &xml_file_index_t::add, this);
        std::sort(paths_.begin(), paths_.end());
        // The views point into the paths, which stay where they are from here on.
        by_name_.reserve(paths_.size());
        for (size_t i = 0; i < paths_.size(); ++i) by_name_.emplace(xml_base_name(paths_[i]), i);
    }

    // The file of a track whose decoded location is `location`, or null. A file named exactly as
    // the location's base name is the track's; only a long name, which may have been cut, is looked
    // for as a part of other names. Among several, the one whose folders match the location's most
    // closely, then the first by path.
    const std::string *find(std::string_view location) const {
        const std::string_view base = xml_base_name(location);
        if (base.empty()) return nullptr;
        std::vector<size_t> candidates;
        const auto [first, last] = by_name_.equal_range(base);
        for (auto it = first; it != last; ++it) candidates.push_back(it->second);
        if (candidates.empty() && base.size() > xml_long_name) {
            const std::string search = add_music_rb_xml_search_name(base);
            for (size_t i = 0; i < paths_.size(); ++i) {
                if (xml_base_name(paths_[i]).find(search) != std::string_view::npos) candidates.push_back(i);
            }
        }
        const std::string *best = nullptr;
        int best_shared = -1;
        std::sort(candidates.begin(), candidates.end());
        for (size_t i : candidates) {
            const int shared = xml_shared_folders(paths_[i], location);
            if (shared > best_shared) {
                best = &paths_[i];
                best_shared = shared;
            }
        }
        return best;
    }

private:
    static void add(const char *rooted_path, void *self_arg) {
        auto *self = static_cast<xml_file_index_t *>(self_arg);
        const std::string_view path(rooted_path);
        // Song records keep the path as the system names it.
        if (path.substr(0, self->rooted_root_.size()) != self->rooted_root_) return;
        self->paths_.push_back(self->system_root_ + std::string(path.substr(self->rooted_root_.size())));
    }

    std::string system_root_;
    std::string rooted_root_;
    std::vector<std::string> paths_;  // system paths, sorted
    std::unordered_multimap<std::string_view, size_t> by_name_;
};

// Which of the index's files are the user's, as add_music_is_users_file says, with each folder
// resolved once a scan: only the file itself, which may be a link, is looked at for every track.
class xml_users_files_t {
public:
    explicit xml_users_files_t(const std::vector<std::string> &roots) : roots_(roots) {}

    bool contains(const std::string &path) {
        const size_t slash = path.rfind('/');
        struct stat st {};
        // Without roots, the console's storage is the place, which the probe's own check knows.
        if (roots_.empty() || slash == std::string::npos || slash == 0 || lstat(odj_path(path).c_str(), &st) != 0 ||
            S_ISLNK(st.st_mode))
            return add_music_is_users_file(path.c_str(), roots_);
        const std::string folder = path.substr(0, slash);
        auto resolved = folders_.find(folder);
        if (resolved == folders_.end()) resolved = folders_.emplace(folder, odj_fs_resolved_path(folder)).first;
        if (resolved->second.empty()) return false;
        const std::string file = (resolved->second == "/" ? "" : resolved->second) + path.substr(slash);
        return odj_fs_resolved_within(file, roots_, false);
    }

private:
    const std::vector<std::string> &roots_;
    std::unordered_map<std::string, std::string> folders_;  // system path: resolved, "" when it is not
};

// A song's entity id, held in place: a large collection has many of them.
struct xml_song_id_t {
    char text[ODJ_LIBRARY_ID_SIZE];
};

// A track read from the document whose file is still to be found: its song and the attributes
// the rest of its reading needs, as the file spells them.
struct xml_read_track_t {
    odj_library_song_graph_ptr song;
    std::string location;
    std::string track_id;
};

// What one scan keeps: its files while the tracks are read, the tracks read and not yet added, the
// songs it made by the collection's track ids, with which the playlists name them, and the oldest
// song it still holds in the import's list.
struct xml_scan_t {
    dj_import_t *import;
    std::unique_ptr<const xml_file_index_t> files;
    xml_users_files_t users_files;
    std::vector<xml_read_track_t> batch;
    std::unordered_map<std::string, xml_song_id_t> song_ids;
    odj_library_song_t *oldest = nullptr;
    int held = 0;

    bool cancelled() const { return import->cancelled.load(std::memory_order_acquire); }
};

void xml_read_catalog(const xmlNode *track, odj_library_catalog_t *catalog) {
    xml_copy_or(catalog->artist, track, "Artist", "Unknown Artist");
    xml_copy_or(catalog->album, track, "Album", "Unknown Album");
    xml_copy_or(catalog->label, track, "Label", "None");
    xml_copy_or(catalog->genre, track, "Genre", "None");
    xml_copy_or(catalog->title, track, "Name", "");  // the file's name once it is found
    catalog->year = xml_int(track, "Year").value_or(0);
}

// The tempo and the beat grid: a grid exactly when the track has an AverageBpm the decks can play
// (anything else is no tempo); it starts on the next downbeat after the first TEMPO's anchor, or
// at 0 without one.
void xml_read_grid(const xmlNode *track, odj_library_performance_t *performance) {
    const std::optional<double> bpm = xml_number(track, "AverageBpm");
    if (!bpm || !odj_import_bpm_is_playable(*bpm)) return;
    performance->bpm = float(*bpm);
    performance->has_beat_grid = true;
    const std::optional<double> rate = xml_number(track, "SampleRate");
    const xmlNode *tempo = xml_first_child(track, "TEMPO");
    if (!rate || *rate <= 0 || !tempo) return;
    double start = xml_number(tempo, "Inizio").value_or(0.0) * *rate;
    // The anchor's beat in its bar: the grid moves on by the beats left to the next bar. Beats
    // outside a bar of four count as the downbeat.
    const int beat = xml_int(tempo, "Battito").value_or(1);
    if (beat >= 2 && beat <= 4) start += (5 - beat) * 60.0 * *rate / *bpm;
    start = std::round(start);
    if (std::isfinite(start) && start >= 0 && start <= double(INT_MAX))
        performance->beat_grid_start_sample = int(start);
}

// The marks as cue points, the last mark first; memory cues (Num -1) are left out.
void xml_read_cue_points(const xmlNode *track, odj_library_performance_t *performance) {
    const std::optional<double> rate = xml_number(track, "SampleRate");
    std::vector<odj_library_cuepoint_t *> cues;
    for (const xmlNode *mark = track->children; mark; mark = mark->next) {
        if (!xml_is(mark, "POSITION_MARK")) continue;
        const int num = xml_int(mark, "Num").value_or(0);
        if (num == -1) continue;
        odj_library_cuepoint_t *cue = odj_library_create_cuepoint_dto();
        if (!cue) continue;
        xml_copy(cue->performance_entity_id, performance->entity_id);
        xml_copy_or(cue->name, mark, "Name", "");
        cue->num = num;
        const std::optional<double> start = xml_number(mark, "Start");
        if (rate && start) cue->sample = xml_samples(*start, *rate).value_or(0);
        if (xml_attr_t(mark, "Type").present()) {
            cue->is_loop = xml_int(mark, "Type") == 4;
            const std::optional<double> end = xml_number(mark, "End");
            if (cue->is_loop && rate && end) {
                const std::optional<int64_t> end_sample = xml_samples(*end, *rate);
                cue->loop_len = end_sample ? std::max<int64_t>(0, *end_sample - cue->sample) : 0;
            }
        }
        cues.push_back(cue);
    }
    if (cues.empty()) return;
    auto *array = static_cast<odj_library_cuepoint_t **>(std::calloc(cues.size(), sizeof(odj_library_cuepoint_t *)));
    if (!array) {
        for (odj_library_cuepoint_t *cue : cues) odj_library_free_cuepoint_dto(cue);
        return;
    }
    std::reverse_copy(cues.begin(), cues.end(), array);
    performance->cuepoints = array;
    performance->cuepoint_count = int(cues.size());
}

// Finds and probes the track's file. A track without one keeps its location as it stands and is
// FILE_MISSING; every song with an error counts once. A song without a title takes its file's name.
void xml_find_file(const xml_read_track_t &track, xml_scan_t &scan) {
    odj_library_song_t *song = track.song.get();
    const std::string &location = track.location;
    char decoded[2048];
    odj_util_put_urldecode(decoded, sizeof decoded, location.c_str());
    const std::string search = add_music_rb_xml_search_name(xml_base_name(decoded));
    const std::string *file = scan.files->find(decoded);
    // A file whose links lead out of the user's places is none of the user's music.
    if (file && !scan.users_files.contains(*file)) file = nullptr;
    // The collection's tags are the song's; the file gives only its stream.
    if (file) add_music_probe_file(song, file->c_str(), nullptr, false);
    if (song->has_error) {
        odj_log(ODJ_LOG_LIBRARY, ODJ_LOG_ERROR, "Missing File: %s", search.c_str());
        scan.import->error_count.fetch_add(1, std::memory_order_relaxed);
    } else if (!file) {
        odj_log(ODJ_LOG_LIBRARY, ODJ_LOG_ERROR, "Can't Access: %s", search.c_str());
        (void)odj_import_mark_song_error(song, ODJ_LIBRARY_SONG_ERROR_FLAG_FILE_MISSING);
        scan.import->error_count.fetch_add(1, std::memory_order_relaxed);
        xml_copy(song->audio->filepath, location.c_str());
    }
    if (!song->catalog->title[0]) {
        const std::string title(xml_base_name(song->audio->filepath));
        xml_copy(song->catalog->title, title.c_str());
    }
}

// One TRACK as a song graph with a fresh entity id, put in the batch; nothing when it cannot be
// made.
void xml_read_track(const xmlNode *track, xml_scan_t &scan) {
    odj_library_song_graph_ptr song(odj_library_create_rb_xml_import_song_graph());
    if (!song || !song->audio || !song->catalog || !song->performance) return;
    xml_read_catalog(track, song->catalog);
    odj_library_performance_t *performance = song->performance;
    if (const xml_attr_t key(track, "Tonality"); std::strlen(key.c_str()) <= xml_key_text_max) {
        char text[xml_key_text_max + 1];
        xml_copy(text, key.c_str());
        performance->key = odj_library_get_key_for_id3(text);
    }
    xml_read_grid(track, performance);
    xml_read_cue_points(track, performance);
    scan.batch.push_back(
        {std::move(song), xml_attr_t(track, "Location").c_str(), xml_attr_t(track, "TrackID").c_str()});
}

// The import looks at the newest songs of its list only (newest first, as many as it scans at
// most): an older one is freed as soon as it falls out of them, so that a large collection's songs
// never sit in memory all at once. Its counts, its id and its match stay.
void xml_hold_song(odj_library_song_t *song, xml_scan_t &scan) {
    add_music_push_song(scan.import, song);
    if (!scan.oldest) scan.oldest = song;
    if (++scan.held <= ADD_MUSIC_MAX_SCANNED) return;
    odj_library_song_t *dropped = scan.oldest;
    scan.oldest = dropped->prev;
    add_music_unlink_song(scan.import, dropped);
    odj_library_free_song_graph(dropped);
    --scan.held;
}

void xml_add_track(xml_read_track_t &track, xml_scan_t &scan) {
    dj_import_t *import = scan.import;
    odj_library_song_t *song = track.song.release();
    // The track id only names the song within this collection (for its playlists).
    if (!track.track_id.empty()) {
        xml_song_id_t song_id{};
        xml_copy(song_id.text, song->entity_id);
        scan.song_ids.emplace(track.track_id, song_id);
    }
    // Counted as the song is added: a cancel drops the tracks of its batch not probed yet.
    import->cuepoint_count.fetch_add(song->performance->cuepoint_count, std::memory_order_relaxed);
    xml_hold_song(song, scan);
    import->song_count.fetch_add(1, std::memory_order_relaxed);
    char match[ODJ_LIBRARY_ID_SIZE] = {};
    if (odj_library_query_import_song_match(song, match, odj_library_db())) {
        song->import_context.can_merge = true;
        xml_copy(song->import_context.merge_source, match);
        import->matched_songs.emplace(song->entity_id, match);
        import->existing_count.fetch_add(1, std::memory_order_relaxed);
    }
}

// The batch's tracks in document order: their files found and probed, then the songs added. A
// cancel stops before the next probe; the tracks not probed yet are dropped.
void xml_add_batch(xml_scan_t &scan) {
    size_t probed = 0;
    for (; probed < scan.batch.size() && !scan.cancelled(); ++probed) xml_find_file(scan.batch[probed], scan);
    for (size_t i = 0; i < probed; ++i) xml_add_track(scan.batch[i], scan);
    scan.batch.clear();
}

// A playlist tree node as the stream passes it, kept until every track is read (a playlist names
// tracks by id, and the tree may come before the collection): a folder's announced count, or a
// playlist's title and the ids its rows name.
struct xml_list_node_t {
    bool is_playlist = false;
    int announced = 0;
    std::string title;
    std::vector<std::string> keys;
};

void xml_append_playlist(dj_import_t *import, odj_library_playlist_t *playlist) {
    playlist->next = nullptr;
    playlist->prev = import->playlist_tail;
    if (import->playlist_tail) {
        import->playlist_tail->next = playlist;
    } else {
        import->playlist_head = playlist;
    }
    import->playlist_tail = playlist;
}

// A playlist with rows naming the songs this scan made; tracks it did not make are left out.
void xml_add_playlist(const xml_list_node_t &node, xml_scan_t &scan) {
    scan.import->playlist_count.fetch_add(1, std::memory_order_relaxed);
    odj_library_playlist_t *playlist = odj_library_create_playlist_dto();
    if (!playlist) return;
    xml_copy(playlist->title, node.title.c_str());
    int num = 0;
    for (const std::string &key : node.keys) {
        const auto song = scan.song_ids.find(key);
        if (song == scan.song_ids.end()) continue;
        odj_library_menu_row_t row{};
        xml_copy(row.song_entity_id, song->second.text);
        row.num = num++;
        odj_library_playlist_append_row(playlist, &row);
    }
    xml_append_playlist(scan.import, playlist);
}

// The playlist tree in document order: a folder announces its count, a playlist is made.
void xml_add_playlists(const std::vector<xml_list_node_t> &nodes, xml_scan_t &scan) {
    scan.import->reading_playlists.store(true, std::memory_order_relaxed);
    for (const xml_list_node_t &node : nodes) {
        if (scan.cancelled()) return;
        if (node.is_playlist) {
            xml_add_playlist(node, scan);
        } else {
            scan.import->playlist_announced.fetch_add(node.announced, std::memory_order_relaxed);
        }
    }
}

// The first reading: whether the document has what a collection must, and its track count.
class xml_outline_t final : public odj_xml_stream_t {
public:
    bool has_product = false;
    bool has_collection = false;
    std::optional<int> entries;  // of the first COLLECTION

protected:
    void started(const xmlNode *element) override {
        if (!has_collection && xml_is(element, "COLLECTION")) {
            has_collection = true;
            entries = xml_int(element, "Entries");
        }
        has_product = has_product || xml_is(element, "PRODUCT");
    }
};

// The second reading: the tracks of the first COLLECTION, each once it has ended, and the tree of
// the first PLAYLISTS, kept until every track is read.
class xml_collection_t final : public odj_xml_stream_t {
public:
    explicit xml_collection_t(xml_scan_t &scan) : scan_(scan) {}

    bool has_playlists() const { return has_playlists_; }
    const std::vector<xml_list_node_t> &list_nodes() const { return list_nodes_; }

protected:
    void started(const xmlNode *element) override {
        const kind_t parent = kinds_.empty() ? kind_t::other : kinds_.back();
        kind_t kind = kind_t::other;
        if (!has_collection_ && xml_is(element, "COLLECTION")) {
            has_collection_ = true;
            kind = kind_t::collection;
        } else if (!has_playlists_ && xml_is(element, "PLAYLISTS")) {
            has_playlists_ = true;
            kind = kind_t::playlists;
        } else if (parent == kind_t::collection && xml_is(element, "TRACK")) {
            kind = kind_t::track;
            ++tracks_open_;
        } else if ((parent == kind_t::playlists || parent == kind_t::folder) && xml_is(element, "NODE")) {
            kind = keep_list_node(element);
        } else if (parent == kind_t::playlist && xml_is(element, "TRACK")) {
            // A playlist's rows follow it before any other node of the tree is kept.
            if (const xml_attr_t key(element, "Key"); !key.empty()) list_nodes_.back().keys.emplace_back(key.c_str());
        }
        kinds_.push_back(kind);
    }

    bool ended(const xmlNode *element) override {
        const kind_t kind = kinds_.back();
        kinds_.pop_back();
        if (kind != kind_t::track) return true;
        --tracks_open_;
        if (scan_.cancelled()) return false;
        xml_read_track(element, scan_);
        if (scan_.batch.size() >= xml_track_batch) xml_add_batch(scan_);
        return true;
    }

    // A track is read whole once it has ended: nothing within it goes before.
    bool keeps() const override { return tracks_open_ > 0; }

private:
    enum class kind_t { other, collection, track, playlists, folder, playlist };

    // A folder (Type 0) or a playlist (Type 1); other nodes, and all they hold, are ignored.
    kind_t keep_list_node(const xmlNode *node) {
        const std::optional<int> type = xml_int(node, "Type");
        if (type == 1) {
            xml_list_node_t &playlist = list_nodes_.emplace_back();
            playlist.is_playlist = true;
            playlist.title = xml_attr_t(node, "Name").c_str();
            return kind_t::playlist;
        }
        if (type != 0) return kind_t::other;
        list_nodes_.emplace_back().announced = std::max(0, xml_int(node, "Count").value_or(0));
        return kind_t::folder;
    }

    xml_scan_t &scan_;
    std::vector<kind_t> kinds_;  // of the open elements
    int tracks_open_ = 0;
    bool has_collection_ = false;
    bool has_playlists_ = false;
    std::vector<xml_list_node_t> list_nodes_;
};

// The tracks, then, unless the scan was cancelled meanwhile, the playlists. A document that no
// longer reads whole keeps what was read of it.
void xml_read_collection(const std::string &file, xml_scan_t &scan) {
    xml_collection_t collection(scan);
    scan.batch.reserve(xml_track_batch);
    (void)collection.read_file(file.c_str(), xml_parse_options);
    xml_add_batch(scan);
    scan.files.reset();  // the playlists need only the ids
    if (scan.cancelled() || !collection.has_playlists()) return;
    xml_add_playlists(collection.list_nodes(), scan);
}

}  // namespace

std::string add_music_rb_xml_search_name(std::string_view base_name) {
    if (base_name.size() <= xml_long_name) return std::string(base_name);
    const size_t dot = base_name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? std::string_view() : base_name.substr(dot);
    return std::string(base_name.substr(0, xml_name_head)) + std::string(ext.substr(0, xml_ext_head));
}

void add_music_rb_xml_scan(dj_import_t *import) {
    odj_sched_set_current(ODJ_SCHED_OTHER, 0, xml_scan_cpu, "import xml");
    const std::string path = import->path;
    odj_log(ODJ_LOG_LIBRARY, ODJ_LOG_MSG, "Scan XML: %s", std::string(xml_base_name(path)).c_str());
    const std::string file = !path.empty() && path[0] == '/' ? odj_path(path) : path;
    // The parser's process-wide state is never cleaned up: another thread (the collection check of
    // the add-music menu) may be parsing.
    xml_outline_t outline;
    if (!outline.read_file(file.c_str(), xml_parse_options) || !outline.has_collection || !outline.has_product) {
        odj_log(ODJ_LOG_LIBRARY, ODJ_LOG_ERROR, "Not a collection: %s", path.c_str());
        import->not_a_collection.store(true, std::memory_order_release);
        // A cancel the user asked for meanwhile stands.
        int scanning = ADD_MUSIC_PHASE_LIB_SCAN;
        import->phase.compare_exchange_strong(scanning, ADD_MUSIC_PHASE_FAILED);
        return;
    }
    import->track_total.store(outline.entries.value_or(1), std::memory_order_relaxed);

    xml_scan_t scan{import, std::make_unique<const xml_file_index_t>(import->scan_root),
                    xml_users_files_t(import->music_roots)};
    xml_read_collection(file, scan);
}
