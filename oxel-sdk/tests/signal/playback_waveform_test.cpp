// The playback and thumbnail waveforms drawn onto a canvas of characters: the window's geometry,
// which points each column shows, the alert strip around the song, the decode window's samples
// when zoomed in, and files that do not hold what they announce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_thumbnail_waveform.h"
#include "signal/audio_test_support.h"
#include "signal/decode_test_support.h"
#include "support/odj_test_root.h"

namespace {

constexpr const char *kSongId = "0123456789abcdef0123456789abcdef";
constexpr int kSpp = ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT;

// A canvas of characters: '.' black, '#' white, 'a' the alert strip, ' ' never drawn. Drawing
// outside it fails the test.
class Canvas {
public:
    Canvas(int32_t w, int32_t h, int32_t alert_h = 4) : px_(size_t(w) * h, ' ') {
        c_.context = this;
        c_.w = w;
        c_.h = h;
        c_.alert_h = alert_h;
        c_.fill_black = [](odj_waveform_canvas_t *c) {
            ++of(c)->fills;
            std::fill(of(c)->px_.begin(), of(c)->px_.end(), '.');
        };
        c_.vline_white = [](odj_waveform_canvas_t *c, int32_t x, int32_t y0, int32_t y1) {
            of(c)->paint(x, 1, std::min(y0, y1), std::abs(y1 - y0) + 1, '#');
        };
        c_.alert_strip = [](odj_waveform_canvas_t *c, int32_t x, int32_t w, int32_t y) {
            of(c)->paint(x, w, y, c->alert_h, 'a');
        };
    }
    odj_waveform_canvas_t *get() { return &c_; }
    // Column x, top row first.
    std::string column(int32_t x) const {
        std::string s;
        for (int32_t y = 0; y < c_.h; ++y) s += px_[size_t(y) * c_.w + x];
        return s;
    }
    int columns_with(char what) const {
        int n = 0;
        for (int32_t x = 0; x < c_.w; ++x) n += column(x).find(what) != std::string::npos;
        return n;
    }
    int fills = 0;

private:
    static Canvas *of(odj_waveform_canvas_t *c) { return static_cast<Canvas *>(c->context); }
    void paint(int32_t x, int32_t w, int32_t y, int32_t h, char v) {
        ASSERT_TRUE(x >= 0 && w > 0 && x + w <= c_.w && y >= 0 && h > 0 && y + h <= c_.h)
            << "drawn at " << x << "," << y << " size " << w << "x" << h;
        for (int32_t r = y; r < y + h; ++r)
            for (int32_t col = x; col < x + w; ++col) px_[size_t(r) * c_.w + col] = v;
    }
    odj_waveform_canvas_t c_{};
    std::vector<char> px_;
};

// A column text from runs: runs({{4, '.'}, {9, '#'}, {3, '.'}}).
std::string runs(std::initializer_list<std::pair<int, char>> parts) {
    std::string s;
    for (const auto &[n, c] : parts) s += std::string(size_t(n), c);
    return s;
}

// A waveform file: the header announcing `frames` points, then `points` (which may hold more or
// fewer than announced).
std::string waveform_bytes(int32_t frames, int32_t norm, int32_t spp, const std::vector<uint8_t> &points) {
    odj_waveform_header_t h{};
    h.frame_count = frames;
    h.norm_val = norm;
    h.samples_per_point = spp;
    std::strcpy(h.song_entity_id, kSongId);
    return std::string(reinterpret_cast<const char *>(&h), sizeof h) + std::string(points.begin(), points.end());
}

std::string playback_file() { return std::string(ODJ_WAVEFORM_PLAYBACK_DIR) + "/" + kSongId; }
std::string thumb_file() { return std::string(ODJ_WAVEFORM_THUMB_DIR) + "/" + kSongId; }

class PlaybackWaveform : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        std::strcpy(song.entity_id, kSongId);
    }
    // The song's playback waveform: `points` with their own count, or `frames` announced.
    void write_points(const std::vector<uint8_t> &points, int32_t norm, int32_t frames = -1) {
        write_file(playback_file(), waveform_bytes(frames < 0 ? int32_t(points.size()) : frames, norm, kSpp, points));
    }
    odj_pipeline_node_ptr make(odj_waveform_style_t style, int32_t w, double zoom,
                               odj_pipeline_node_t *decode = nullptr, bool hires = false, odj_deck_t *deck = nullptr) {
        return odj_pipeline_node_ptr(odj_new_playback_waveform(deck, decode, style, &song, w, hires, zoom));
    }
    // Puts the window's centre on a point (fractions allowed).
    static void centre_on(odj_pipeline_node_t *node, double point) {
        node->move_window(node, point * kSpp - odj_waveform_state(node)->win_pcm_sample_head);
    }
    odj_library_song_t song{};
};

// ---- Files and arguments ----------------------------------------------------------------------

TEST_F(PlaybackWaveform, FilesAndArgumentsThatGiveNoNode) {
    struct Case {
        const char *what;
        bool file;
        int32_t frames, spp;
        size_t stored;  // points in the file
        size_t cut;     // the file cut to this many bytes (0: whole)
        double zoom;
        int32_t w;
        bool node;
    };
    const Case cases[] = {
        {"a good file", true, 100, kSpp, 100, 0, 1.0, 128, true},
        {"no file", false, 100, kSpp, 100, 0, 1.0, 128, false},
        {"no samples per point", true, 100, 0, 100, 0, 1.0, 128, false},
        {"negative samples per point", true, 100, -kSpp, 100, 0, 1.0, 128, false},
        {"negative point count", true, -1, kSpp, 100, 0, 1.0, 128, false},
        {"fewer points than announced", true, 100, kSpp, 50, 0, 1.0, 128, false},
        {"shorter than a header", true, 100, kSpp, 100, 20, 1.0, 128, false},
        {"zoom 0", true, 100, kSpp, 100, 0, 0.0, 128, false},
        {"negative zoom", true, 100, kSpp, 100, 0, -1.0, 128, false},
        {"zoom not a number", true, 100, kSpp, 100, 0, std::numeric_limits<double>::quiet_NaN(), 128, false},
        {"no width", true, 100, kSpp, 100, 0, 1.0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &path : {playback_file(), thumb_file()}) {
            std::filesystem::remove(rooted(path));
            if (!c.file) continue;
            std::string bytes = waveform_bytes(c.frames, 200, c.spp, std::vector<uint8_t>(c.stored, 7));
            if (c.cut) bytes.resize(c.cut);
            write_file(path, bytes);
        }
        EXPECT_EQ(make(ODJ_WAVEFORM_SYM, c.w, c.zoom) != nullptr, c.node);
        // The thumbnail has no zoom and no width: only the file decides.
        if (c.zoom > 0.0 && c.w > 0) {
            odj_pipeline_node_ptr thumb(odj_new_thumbnail_waveform(thumb_file().c_str()));
            EXPECT_EQ(thumb != nullptr, c.node);
        }
    }
}

// ---- The window -----------------------------------------------------------------------------------

TEST_F(PlaybackWaveform, WindowIsLaidOutForZoomAndWidth) {
    write_points(std::vector<uint8_t>(1000, 9), 9);
    odj_pipeline_node_ptr node = make(ODJ_WAVEFORM_SYM, 128, 1.0);
    ASSERT_TRUE(node);
    odj_waveform_state_t *s = odj_waveform_state(node.get());
    EXPECT_EQ(s->win_back_pixel_count, 64);
    EXPECT_EQ(s->win_fwd_pixel_count, 64);
    EXPECT_EQ(s->win_pixel_count, 128);
    EXPECT_EQ(s->win_back_point_count, 64);
    EXPECT_EQ(s->win_fwd_point_count, 64);
    EXPECT_EQ(s->win_point_count, 128);
    EXPECT_EQ(s->samples_per_point, 256.0);
    EXPECT_EQ(s->win_point_count * s->samples_per_point, 32768.0);
    EXPECT_EQ(s->samples_per_pixel, 256.0);
    EXPECT_TRUE(s->needs_render && s->needs_full_render);

    Canvas canvas(128, 16);
    odj_waveform_render(node.get(), canvas.get());
    EXPECT_FALSE(s->needs_render || s->needs_full_render);
    ASSERT_EQ(odj_playback_waveform_resize_window(node.get(), 2.0, 100), ODJ_ERROR_OKAY);
    EXPECT_EQ(s->win_pixel_count, 100);
    EXPECT_EQ(s->win_back_point_count, 100);
    EXPECT_EQ(s->win_point_count, 200);
    EXPECT_EQ(s->points_per_pixel, 2.0);
    EXPECT_EQ(s->samples_per_pixel, 512.0);
    EXPECT_TRUE(s->needs_render && s->needs_full_render);
    // An odd width rounds its halves up.
    ASSERT_EQ(odj_playback_waveform_resize_window(node.get(), 0.5, 119), ODJ_ERROR_OKAY);
    EXPECT_EQ(s->win_back_pixel_count, 60);
    EXPECT_EQ(s->win_pixel_count, 120);
    EXPECT_EQ(s->win_point_count, 60);
    // A zoom that is no zoom leaves the window as it was.
    for (double bad : {0.0, -2.0}) {
        EXPECT_EQ(odj_playback_waveform_resize_window(node.get(), bad, 100), ODJ_ERROR_SYS_ERROR);
        EXPECT_EQ(s->points_per_pixel, 0.5);
        EXPECT_EQ(s->win_pixel_count, 120);
    }
}

TEST_F(PlaybackWaveform, OnlyAHeadMoveAcrossAPixelAsksForAFullRender) {
    write_points(std::vector<uint8_t>(1000, 9), 9);
    odj_pipeline_node_ptr node = make(ODJ_WAVEFORM_SYM, 128, 2.0);
    ASSERT_TRUE(node);
    odj_waveform_state_t *s = odj_waveform_state(node.get());
    Canvas canvas(128, 16);
    odj_waveform_render(node.get(), canvas.get());

    // 300 samples are 1.17 points, 0.59 pixels at 2 points per pixel: the pixel head rounds to 1.
    struct Step {
        double samples;
        int32_t pixel_head, new_pixels;
        bool full;
    };
    const Step steps[] = {
        {100, 0, 0, false}, {200, 0, 0, false}, {300, 1, 1, true}, {2048, 4, 3, true}, {-4096, -8, -12, true},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.samples);
        const double before = s->win_point_head;
        ASSERT_EQ(node->move_window(node.get(), st.samples - s->win_pcm_sample_head), ODJ_ERROR_OKAY);
        EXPECT_DOUBLE_EQ(s->win_point_head, st.samples / kSpp);
        EXPECT_NE(s->win_point_head, before);
        EXPECT_EQ(s->win_pixel_head, st.pixel_head);
        EXPECT_EQ(bool(s->needs_full_render), st.full);
        EXPECT_EQ(bool(s->needs_render), st.full);
        if (st.full) {
            EXPECT_EQ(s->render_new_pixels, st.new_pixels);
        }
        // Each frame the view's update asks for a render, and a full one only after a pixel move.
        node->update_wait(node.get());
        EXPECT_TRUE(s->needs_render);
        EXPECT_EQ(bool(s->needs_full_render), st.full);
        odj_waveform_render(node.get(), canvas.get());
    }
}

TEST_F(PlaybackWaveform, FollowsTheHeadTheDeckPublished) {
    write_points(std::vector<uint8_t>(1000, 9), 9);
    odj_dj_deck_state_t dj{};
    odj_deck_t deck{};
    deck.type = ODJ_DECK_TYPE_DJ;
    deck.state = &dj;
    dj.head_origin_d = 100.0 * kSpp;
    odj_deck_register_pipeline_port();
    odj_pipeline_node_ptr node = make(ODJ_WAVEFORM_SYM, 128, 1.0, nullptr, false, &deck);
    ASSERT_TRUE(node);
    odj_waveform_state_t *s = odj_waveform_state(node.get());
    node->update_wait(node.get());
    EXPECT_EQ(s->win_pcm_sample_head, 100.0 * kSpp);
    EXPECT_EQ(s->win_point_head, 100.0);
    EXPECT_EQ(s->win_pixel_head, 100);
    EXPECT_EQ(s->render_new_pixels, 100);
    Canvas canvas(128, 16);
    odj_waveform_render(node.get(), canvas.get());
    dj.head_origin_d = 40.0 * kSpp;
    node->update_wait(node.get());
    EXPECT_EQ(s->win_pixel_head, 40);
    EXPECT_EQ(s->render_new_pixels, -60);
    // Moves between two renders add up.
    dj.head_origin_d = 45.0 * kSpp;
    node->update_wait(node.get());
    EXPECT_EQ(s->render_new_pixels, -55);
}

// ---- Columns from the file --------------------------------------------------------------------------

TEST_F(PlaybackWaveform, ColumnsStandWhereTheStyleSays) {
    // Point 52 is the loudest (a full half of the height), point 45 half as loud.
    std::vector<uint8_t> points(100, 0);
    points[52] = 200;
    points[45] = 100;
    write_points(points, 200);
    struct Case {
        odj_waveform_style_t style;
        std::string loud, half;
    };
    const Case cases[] = {
        {ODJ_WAVEFORM_SYM, runs({{16, '#'}}), runs({{4, '.'}, {9, '#'}, {3, '.'}})},
        {ODJ_WAVEFORM_TOP_HALF, runs({{8, '.'}, {8, '#'}}), runs({{12, '.'}, {4, '#'}})},
        {ODJ_WAVEFORM_BOTTOM_HALF, runs({{8, '#'}, {8, '.'}}), runs({{4, '#'}, {12, '.'}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        odj_pipeline_node_ptr node = make(c.style, 32, 1.0);
        ASSERT_TRUE(node);
        centre_on(node.get(), 50.0);
        Canvas canvas(32, 16);
        odj_waveform_render(node.get(), canvas.get());
        // Column 16 is the head: point 52 lies two columns right of it, point 45 five left.
        EXPECT_EQ(canvas.column(18), c.loud);
        EXPECT_EQ(canvas.column(11), c.half);
        EXPECT_EQ(canvas.columns_with('#'), 2);
        EXPECT_EQ(canvas.columns_with('a'), 0);
    }
}

TEST_F(PlaybackWaveform, AColumnShowsTheLoudestPointItCovers) {
    // At 3 points per pixel the column two right of the head stands for points 155 .. 157 and the
    // next one for 158 .. 160.
    std::vector<uint8_t> points(300, 0);
    points[156] = 50;
    points[157] = 200;
    points[159] = 100;
    write_points(points, 200);
    odj_pipeline_node_ptr node = make(ODJ_WAVEFORM_TOP_HALF, 32, 3.0);
    ASSERT_TRUE(node);
    centre_on(node.get(), 150.0);
    Canvas canvas(32, 16);
    odj_waveform_render(node.get(), canvas.get());
    EXPECT_EQ(canvas.column(18), runs({{8, '.'}, {8, '#'}}));
    EXPECT_EQ(canvas.column(19), runs({{12, '.'}, {4, '#'}}));
    EXPECT_EQ(canvas.columns_with('#'), 2);
}

TEST_F(PlaybackWaveform, AlertStripMarksTheViewBeyondTheSong) {
    write_points(std::vector<uint8_t>(20, 255), 255);  // a song of 20 points, all loud
    struct Case {
        odj_waveform_style_t style;
        double head;                   // in points
        int32_t alert_from, alert_to;  // the columns of the strip
        int32_t row;                   // its top row
    };
    const Case cases[] = {
        {ODJ_WAVEFORM_SYM, 4.0, 0, 12, 6},    // before the start
        {ODJ_WAVEFORM_SYM, 18.0, 18, 32, 6},  // after the end
        {ODJ_WAVEFORM_TOP_HALF, 4.0, 0, 12, 12},    {ODJ_WAVEFORM_BOTTOM_HALF, 18.0, 18, 32, 0},
        {ODJ_WAVEFORM_SYM, -100.0, 0, 32, 6},        // far before: the whole view
        {ODJ_WAVEFORM_TOP_HALF, 1000.0, 0, 32, 12},  // far after
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << " head " << c.head);
        odj_pipeline_node_ptr node = make(c.style, 32, 1.0);
        ASSERT_TRUE(node);
        centre_on(node.get(), c.head);
        Canvas canvas(32, 16);
        odj_waveform_render(node.get(), canvas.get());
        const std::string strip = runs({{c.row, '.'}, {4, 'a'}, {12 - c.row, '.'}});
        const std::string loud = c.style == ODJ_WAVEFORM_SYM        ? runs({{16, '#'}})
                                 : c.style == ODJ_WAVEFORM_TOP_HALF ? runs({{8, '.'}, {8, '#'}})
                                                                    : runs({{8, '#'}, {8, '.'}});
        for (int32_t x = 0; x < 32; ++x)
            EXPECT_EQ(canvas.column(x), x >= c.alert_from && x < c.alert_to ? strip : loud) << "column " << x;
    }
}

TEST_F(PlaybackWaveform, EmptyAndSilentSongsDrawNoColumns) {
    struct Case {
        const char *what;
        int32_t frames, norm;
        uint8_t level;
        int alert_columns;
    };
    const Case cases[] = {
        {"no points: the alert strip over the whole view", 0, 200, 0, 32},
        {"silence", 100, 0, 0, 0},
        {"a loudest point of 0 over points that are not", 100, 0, 90, 0},
        {"points of 0", 100, 200, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write_points(std::vector<uint8_t>(size_t(c.frames), c.level), c.norm);
        odj_pipeline_node_ptr node = make(ODJ_WAVEFORM_SYM, 32, 1.0);
        ASSERT_TRUE(node);
        centre_on(node.get(), 50.0 * (c.frames > 0));
        Canvas canvas(32, 16);
        odj_waveform_render(node.get(), canvas.get());
        EXPECT_EQ(canvas.fills, 1);
        EXPECT_EQ(canvas.columns_with('#'), 0);
        EXPECT_EQ(canvas.columns_with('a'), c.alert_columns);
    }
}

TEST_F(PlaybackWaveform, PointsAreReadOnlyFromTheSong) {
    Canvas canvas(32, 16);
    {
        // Bytes past the announced points are not the song's.
        SCOPED_TRACE("past the end");
        std::vector<uint8_t> bytes(40, 255);
        std::fill(bytes.begin(), bytes.begin() + 10, 0);
        write_points(bytes, 255, 10);
        odj_pipeline_node_ptr node = make(ODJ_WAVEFORM_SYM, 32, 4.0);
        ASSERT_TRUE(node);
        centre_on(node.get(), 8.0);  // the head's column stands for points 6 .. 10
        odj_waveform_render(node.get(), canvas.get());
        EXPECT_EQ(canvas.columns_with('#'), 0);
        EXPECT_EQ(canvas.column(16), std::string(16, '.'));
    }
    {
        // Before point 0 lies the header: at 20 points per pixel the window starts 31 points
        // before it, and column 1 stands for points -10 .. 10.
        SCOPED_TRACE("before the start");
        write_points(std::vector<uint8_t>(400, 0), 255);
        odj_pipeline_node_ptr node = make(ODJ_WAVEFORM_SYM, 32, 20.0);
        ASSERT_TRUE(node);
        centre_on(node.get(), 300.0);
        odj_waveform_render(node.get(), canvas.get());
        EXPECT_EQ(canvas.columns_with('#'), 0);
        EXPECT_EQ(canvas.column(1), std::string(16, '.'));
    }
    {
        // A file cut short after it was opened reads as silence, not as the last picture.
        SCOPED_TRACE("a short read");
        write_points(std::vector<uint8_t>(100, 255), 255);
        odj_pipeline_node_ptr node = make(ODJ_WAVEFORM_SYM, 32, 1.0);
        ASSERT_TRUE(node);
        centre_on(node.get(), 50.0);
        odj_waveform_render(node.get(), canvas.get());
        EXPECT_EQ(canvas.columns_with('#'), 32);
        std::filesystem::resize_file(rooted(playback_file()), ODJ_WAVEFORM_HEADER_SIZE + 40);
        odj_waveform_render(node.get(), canvas.get());
        // Points 34 .. 39 are still there, the rest is gone.
        EXPECT_EQ(canvas.columns_with('#'), 6);
        EXPECT_EQ(canvas.column(0), std::string(16, '#'));
        EXPECT_EQ(canvas.column(6), std::string(16, '.'));
    }
}

// ---- Samples of the decode window -----------------------------------------------------------------

// A square wave of full scale, 8 frames up and 8 down.
std::vector<float> square(int frames) {
    std::vector<float> v(size_t(frames), 0.0f);
    for (int i = 0; i < frames; ++i) v[size_t(i)] = (i / 8) % 2 ? -1.0f : 1.0f;
    return v;
}

TEST_F(PlaybackWaveform, ZoomedInItDrawsTheDisplayCopyOfTheDecodeWindow) {
    write_points(std::vector<uint8_t>(100, 255), 255);
    // A decode window with a display copy that the test hands over as the pipeline thread would.
    odj_test::FakeDecodeWindow win(1, 5120, square(20000));
    odj_decode_node_state_t *dec = win.state();
    dec->song_pcm_duration = 20200.0;
    std::vector<float> copy(4 * size_t(dec->win_sample_count), 0.0f);
    dec->ui_buffer = copy.data();
    dec->install_ui_buffer = [](odj_pipeline_node_t *n) {
        odj_decode_node_state(n)->ui_buffer_req.store(1, std::memory_order_release);
    };
    const auto hand_over = [&](double head) {
        win.set_head(head);
        std::copy(dec->out_buffer, dec->out_buffer + copy.size(), copy.begin());
        dec->ui_head = dec->head;
        dec->ui_buffer_req.store(0, std::memory_order_release);
    };

    // A quarter point per pixel: 64 samples per column.
    odj_pipeline_node_ptr node = make(ODJ_WAVEFORM_SYM, 32, 0.25, win.node(), true);
    ASSERT_TRUE(node);
    odj_waveform_state_t *s = odj_waveform_state(node.get());
    EXPECT_EQ(dec->ui_buffer_req.load(), 1);  // asked for a copy
    Canvas canvas(32, 64);
    // No copy yet: the picture stays and the node still wants to render.
    odj_waveform_render(node.get(), canvas.get());
    EXPECT_EQ(canvas.fills, 0);
    EXPECT_TRUE(s->needs_render);

    // Columns at 19500 + 64 k: the square ends at 20000 (k = 8 still reaches it), the song at
    // 20200 (k = 11 lies beyond).
    hand_over(19500.0);
    odj_waveform_render(node.get(), canvas.get());
    EXPECT_EQ(canvas.fills, 1);
    EXPECT_FALSE(s->needs_render);
    EXPECT_EQ(dec->ui_buffer_req.load(), 1);                           // the next copy
    const std::string full = runs({{20, '.'}, {25, '#'}, {19, '.'}});  // 12 rows per unit either way
    const std::string strip = runs({{27, '.'}, {4, 'a'}, {33, '.'}});  // 5 rows above the middle
    for (int32_t x = 0; x < 32; ++x)
        EXPECT_EQ(canvas.column(x), x <= 24 ? full : x <= 26 ? std::string(64, '.') : strip) << "column " << x;

    // Near the start: columns before sample 0 show the strip.
    hand_over(100.0);
    odj_waveform_render(node.get(), canvas.get());
    for (int32_t x = 0; x < 32; ++x) EXPECT_EQ(canvas.column(x), x <= 14 ? strip : full) << "column " << x;

    // Zoomed out the file serves, whatever the copy does.
    ASSERT_EQ(odj_playback_waveform_resize_window(node.get(), 2.0, 32), ODJ_ERROR_OKAY);
    odj_waveform_render(node.get(), canvas.get());
    EXPECT_EQ(canvas.fills, 3);
    EXPECT_EQ(dec->ui_buffer_req.load(), 1);
}

TEST_F(PlaybackWaveform, TheDisplayCopyCarriesTheHeadOfItsWindow) {
    using namespace odj_decode_test;
    write_points(std::vector<uint8_t>(1000, 255), 255);
    const std::string wav = rooted("/media/internal/music/index.wav", true);
    write_index_wav(wav, 44100);
    SongFixture fixture(wav);
    Deck deck(fixture.get());
    deck.refresh_and_update();
    odj_pipeline_node_ptr node = make(ODJ_WAVEFORM_SYM, 32, 0.25, deck.node.get(), true);
    ASSERT_TRUE(node);
    odj_decode_node_state_t *dec = deck.state();

    deck.block(nullptr);  // the copy is taken at 512
    EXPECT_EQ(dec->ui_head.origin_d, 512.0);
    for (int b = 0; b < 3; ++b) deck.block(nullptr);  // no new request: the copy stays
    EXPECT_EQ(dec->head.origin_d, 2048.0);
    EXPECT_EQ(dec->ui_head.origin_d, 512.0);
    // The columns follow the copy's head: the song starts 8 columns left of it.
    Canvas canvas(32, 64);
    odj_waveform_render(node.get(), canvas.get());
    for (int32_t x = 0; x < 32; ++x)
        EXPECT_EQ(canvas.column(x).find('a') != std::string::npos, x < 8) << "column " << x;
    deck.block(nullptr);
    EXPECT_EQ(dec->ui_head.origin_d, 2560.0);
}

// ---- Thumbnail --------------------------------------------------------------------------------------

class ThumbnailWaveform : public OdjRootTest {
protected:
    odj_pipeline_node_ptr make(const std::vector<uint8_t> &points, int32_t norm) {
        write_file(thumb_file(), waveform_bytes(int32_t(points.size()), norm, 1000, points));
        return odj_pipeline_node_ptr(odj_new_thumbnail_waveform(thumb_file().c_str()));
    }
};

TEST_F(ThumbnailWaveform, ThreeHundredPointsShareAHundredColumns) {
    // Point i stands at column round(i / 3): 151 and 152 at 50 and 51, 298 at 99, 299 past the edge.
    std::vector<uint8_t> points(300, 0);
    points[0] = 127;
    points[150] = 0;
    points[151] = 255;
    points[152] = 51;
    points[298] = 255;
    points[299] = 255;
    odj_pipeline_node_ptr node = make(points, 255);
    ASSERT_TRUE(node);
    Canvas canvas(100, 20);
    odj_waveform_render(node.get(), canvas.get());
    EXPECT_EQ(canvas.fills, 1);
    EXPECT_EQ(canvas.column(0), runs({{10, '.'}, {10, '#'}}));  // 20 x 127 / 255 rows from the bottom
    EXPECT_EQ(canvas.column(50), runs({{20, '#'}}));
    EXPECT_EQ(canvas.column(51), runs({{16, '.'}, {4, '#'}}));
    EXPECT_EQ(canvas.column(99), runs({{20, '#'}}));
    EXPECT_EQ(canvas.columns_with('#'), 4);
}

TEST_F(ThumbnailWaveform, EmptyAndSilentFilesDrawNothing) {
    const std::pair<std::vector<uint8_t>, int32_t> files[] = {
        {{}, 255}, {std::vector<uint8_t>(300, 80), 0}, {std::vector<uint8_t>(300, 0), 255}};
    for (const auto &[points, norm] : files) {
        odj_pipeline_node_ptr node = make(points, norm);
        ASSERT_TRUE(node);
        Canvas canvas(100, 20);
        odj_waveform_render(node.get(), canvas.get());
        EXPECT_EQ(canvas.fills, 1);
        EXPECT_EQ(canvas.columns_with('#'), 0);
    }
}

TEST_F(ThumbnailWaveform, TheFileIsClosedOnceRead) {
    odj_pipeline_node_ptr node = make(std::vector<uint8_t>(300, 255), 255);
    ASSERT_TRUE(node);
    EXPECT_EQ(odj_waveform_state(node.get())->waveform_fd, -1);
    std::filesystem::remove(rooted(thumb_file()));
    Canvas canvas(100, 20);
    odj_waveform_render(node.get(), canvas.get());
    EXPECT_EQ(canvas.columns_with('#'), 100);
}

}  // namespace
