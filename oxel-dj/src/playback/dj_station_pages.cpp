/*
 * Builds the five station pages (EQ, filter, trim, sync, loop) and redraws them from live mixer
 * and deck values. A constructor makes the page off screen with its first sprites, records those
 * in a page_state_t and installs a draw function. That function pulls the values afresh when it
 * draws, then moves, swaps or replaces the recorded views. EQ, filter and trim read nodes of the
 * running mixer and keep their last look when there is none; sync and loop read the deck's
 * readout. Texts and sprites vary in width, so trim, sync and loop lay themselves out left to
 * right, from one view's right edge to the next.
 */
#include "playback/dj_station_pages.h"

#include <atomic>
#include <cmath>
#include <cstdio>

#include "app/dj_ui_state.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/system/odj_util.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_knob_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

// The file's own helpers, which its public functions below take in with a using-directive (the
// file is therefore built on its own, outside the unity batches).
namespace dj_pages {

constexpr uint32_t kWhite = 0xFFFFFFFF;
// Serves both as the gain at or below which a channel counts as silent and as the tolerance for
// comparing steps and offsets held as doubles.
constexpr double kTiny = 0.00001;
constexpr float kHiddenX = -25;  // a marker of the loop page out of sight
constexpr float kTextY = -2;     // labels sit two rows up: the font's cap line meets the sprites'
constexpr int kKnobs = 3;

// One record type serves all five pages; a constructor fills just the pointers its own draw
// function uses. The loop page counts on value_count starting at zero, since keep() appends from
// there.
struct page_state_t {
    odj_deck_station_t station;
    // The deck given at creation. draw_sync reads through it on later draws, so it must stay alive
    // as long as the page is drawn; draw_loop looks its deck up by station instead.
    odj_deck_t *deck;
    // The three encoder marks.
    odj_view_t *circle;
    odj_view_t *star;
    odj_view_t *tri;
    // EQ and filter.
    odj_view_t *knobs[kKnobs];
    odj_view_t *resonance;
    // Trim.
    odj_view_t *gain_label;
    odj_view_t *gain_db;
    odj_view_t *cue;
    odj_view_t *cue_label;
    odj_view_t *cue_db;
    // Sync.
    odj_view_t *sync;
    odj_view_t *mult;
    // Loop: the value views, made anew every draw.
    odj_view_t *values[8];
    // How many slots of values are in use; entries past it are stale and must not be touched.
    int value_count;
};

// The cast is unchecked: pass only pages made by new_page, whose state is a page_state_t.
page_state_t *state_of(odj_view_t *page) { return static_cast<page_state_t *>(page->state); }

// Sprites of a 5-row mark sit on row 1, taller ones higher, so they all end on row 6.
float sprite_y(odj_ui_asset_t id) { return 6.0f - float(odj_ui_assets[id].h); }

// Hands a null view straight back, so a view that could not be made becomes a null field, which
// show_sprite, place and right_of accept.
odj_view_t *add(odj_view_t *page, odj_view_t *view) {
    if (view) odj_add_subview(page, view);
    return view;
}

odj_view_t *add_sprite(odj_view_t *page, odj_ui_asset_t id, float x, float y) {
    return add(page, odj_new_asset_view_at(odj_ui_assets[id], nullptr, {x, y}));
}

odj_view_t *add_label(odj_view_t *page, const char *text, odj_font_t font, float x, float y) {
    odj_view_t *label = add(page, odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, kWhite));
    // The label sets its own width; only the position is changed here, so right_of can be used on
    // the result at once.
    if (label) {
        label->frame.x = x;
        label->frame.y = y;
    }
    return label;
}

// Shows another sprite in an asset view, at `x`, `y`.
void show_sprite(odj_view_t *view, odj_ui_asset_t id, float x, float y) {
    if (!view) return;
    const odj_ui_asset_rect_t &r = odj_ui_assets[id];
    auto *s = static_cast<odj_asset_view_state_t *>(view->state);
    // The source rectangle and the frame change together: sprites differ in size, and callers
    // measure the new width with right_of straight afterwards.
    s->asset_rect = {float(r.x), float(r.y), float(r.w), float(r.h)};
    view->frame = {x, y, float(r.w), float(r.h)};
}

void place(odj_view_t *view, float x, float y) {
    if (!view) return;
    view->frame.x = x;
    view->frame.y = y;
}

float right_of(const odj_view_t *view) { return view ? view->frame.x + view->frame.w : 0; }

// A label replaced by a new text (labels never change their text).
odj_view_t *replace_label(odj_view_t *page, odj_view_t *old, const char *text, float x, float y) {
    // The old view leaves the page here, so the caller must store the returned one over its old
    // pointer, even when it is null.
    if (old) odj_remove_subview_of(page, old);
    return add_label(page, text, ODJ_FONT_6, x, y);
}

// ---- the mixer ------------------------------------------------------------------------------------
// A node of the running mixer, or null: pages show the mixer's values only while it runs.
odj_soundcard_node_t *running_node(int name) {
    // The acquire load pairs with a release store of the pointer, so that the soundcard's fields
    // are seen filled in before they are read through it.
    odj_soundcard_t *sc = odj_soundcard().load(std::memory_order_acquire);
    if (!sc || sc->state.load() != ODJ_SOUNDCARD_STATE_RUNNING) return nullptr;
    return odj_soundcard_get_node_for_name(sc, name);
}

// The pre-fader and cue nodes of stations 1, 2 and the external one.
int prefade_name(odj_deck_station_t s) { return int(s) * 5 + 27; }
int cue_name(odj_deck_station_t s) { return int(s) * 5 + 29; }
// These tie the arithmetic above to the enums at compile time: if the nodes named here are
// renumbered, the build stops instead of a page showing another channel's values.
static_assert(ODJ_DECK_STATION_1 * 5 + 27 == ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE);
static_assert(ODJ_DECK_STATION_EXT * 5 + 27 == ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE);
static_assert(ODJ_DECK_STATION_2 * 5 + 29 == ODJ_SOUNDCARD_NODE_NAME_DECK_2_CUE);
static_assert(ODJ_DECK_STATION_EXT * 5 + 29 == ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE);

// Guards prefade_name and cue_name, which turn any station number into some node number. It relies
// on stations 1, 2 and the external one being consecutive in the enum.
bool has_mixer_nodes(odj_deck_station_t s) { return s >= ODJ_DECK_STATION_1 && s <= ODJ_DECK_STATION_EXT; }

// Null when the station has no mixer nodes, the mixer is not running, the node carries no DSP
// record or the channel has no stage of this type. Callers treat these alike and leave the page as
// it was.
odj_soundcard_dsp_stage_dto_t *prefade_stage(const page_state_t *s, int type) {
    if (!has_mixer_nodes(s->station)) return nullptr;
    odj_soundcard_node_t *node = running_node(prefade_name(s->station));
    return node && node->dsp_dto ? odj_soundcard_dto_get_dsp_stage_for_type(node, type) : nullptr;
}

// Gains as the trim page prints them: silence reads as the knob's floor.
void format_gain(double gain, char *out, size_t size) {
    // The test is negated so that a gain that is not a number also prints the floor, rather than
    // reaching the decibel conversion.
    if (!(gain > kTiny))
        std::snprintf(out, size, "-24.0");
    else
        std::snprintf(out, size, "%1.1f", odj_signal_db_for_gain(gain));
}

// ---- the page record ------------------------------------------------------------------------------
odj_view_t *new_page(odj_deck_t *deck, float hidden_x, odj_view_draw_fn draw) {
    // Copies the shared page rectangle, so that moving x off screen does not alter it for other
    // users.
    odj_rect_t frame = *odj_dj_deck_page_rect();
    frame.x = hidden_x;
    odj_view_t *page = odj_new_view_with_state<page_state_t>(&frame);
    if (!page) return nullptr;
    page->type = ODJ_VIEW_DJ_DECK_PAGE;
    page_state_t *s = state_of(page);
    s->station = deck ? deck->station : ODJ_DECK_STATION_NONE;
    s->deck = deck;
    page->draw = draw;
    return page;
}

// Pages rest just off the left edge until they slide in.
constexpr float kHidden = -120;
constexpr float kSyncHidden = -122;

// ---- EQ -------------------------------------------------------------------------------------------
void draw_eq(odj_view_t *page, odj_view_clip_t *) {
    page_state_t *s = state_of(page);
    // A preset may give the channel no EQ: the knobs keep what they show.
    odj_soundcard_dsp_stage_dto_t *eq = prefade_stage(s, ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ);
    if (!eq) return;
    for (int i = 0; i < kKnobs; ++i) {
        const odj_soundcard_dsp_knob_ref_t k = odj_soundcard_dsp_knob(eq, i);
        // A stage may bring its own mapping from knob value to displayed value; the general one is
        // used when it does not.
        const double shown = eq->get_knob_display_val
                                 ? eq->get_knob_display_val(*k.model, k.value->load())
                                 : odj_soundcard_dsp_get_knob_display_val(*k.model, k.value->load());
        if (s->knobs[i]) odj_knob_view_set_val(s->knobs[i], shown);
    }
}

// ---- filter ---------------------------------------------------------------------------------------
odj_ui_asset_t resonance_sprite(double knob) {
    // Four equal steps, a boundary belonging to the upper one: 0.25 gives RES_1, 0.6 gives RES_2,
    // and 0.75 and above give RES_3.
    if (knob < 0.25) return ODJ_UI_ASSET_DJ_KNOB_FILT_RES_0;
    if (knob < 0.5) return ODJ_UI_ASSET_DJ_KNOB_FILT_RES_1;
    if (knob < 0.75) return ODJ_UI_ASSET_DJ_KNOB_FILT_RES_2;
    return ODJ_UI_ASSET_DJ_KNOB_FILT_RES_3;
}

void draw_filt(odj_view_t *page, odj_view_clip_t *) {
    page_state_t *s = state_of(page);
    odj_soundcard_dsp_stage_dto_t *filt = prefade_stage(s, ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER);
    if (!filt) return;
    if (s->knobs[0]) odj_knob_view_set_val(s->knobs[0], filt->knob_0.load());
    const odj_ui_asset_t res = resonance_sprite(filt->knob_2.load());
    // The y is worked out again because the sprites may differ in height and must keep their
    // common bottom row.
    show_sprite(s->resonance, res, 40, sprite_y(res));
}

// ---- trim -----------------------------------------------------------------------------------------
void draw_trim(odj_view_t *page, odj_view_clip_t *) {
    page_state_t *s = state_of(page);
    if (!has_mixer_nodes(s->station)) return;
    odj_soundcard_node_t *pre = running_node(prefade_name(s->station));
    odj_soundcard_node_t *cue = running_node(cue_name(s->station));
    // Both nodes are checked before anything moves, so the page is never half updated, with a new
    // gain beside an old cue level.
    if (!pre || !cue || !pre->dsp_dto || !cue->dsp_dto) return;
    char text[32];

    format_gain(pre->dsp_dto->gain.load(), text, sizeof text);
    // The label must be replaced before anything to its right is placed, as its width follows the
    // text. If the dB sprite then ends at 40, the star goes to 50, the cue icon to 57, the
    // triangle to 71 and the cue label to 79.
    s->gain_label = replace_label(page, s->gain_label, text, 7, kTextY);
    place(s->gain_db, right_of(s->gain_label), sprite_y(ODJ_UI_ASSET_DJ_DB));

    place(s->star, right_of(s->gain_db) + 10, sprite_y(ODJ_UI_ASSET_DJ_PAGE_STAR));
    const float cue_x = (s->star ? s->star->frame.x : 0) + 7;
    show_sprite(s->cue, cue->dsp_dto->mute.load() ? ODJ_UI_ASSET_DJ_CUE_MUTE : ODJ_UI_ASSET_DJ_CUE, cue_x, -1);

    place(s->tri, cue_x + 14, sprite_y(ODJ_UI_ASSET_DJ_PAGE_TRI));
    format_gain(cue->dsp_dto->gain.load(), text, sizeof text);
    s->cue_label = replace_label(page, s->cue_label, text, (s->tri ? s->tri->frame.x : 0) + 8, kTextY);
    place(s->cue_db, right_of(s->cue_label), sprite_y(ODJ_UI_ASSET_DJ_DB));
}

// ---- sync -----------------------------------------------------------------------------------------
bool global_sync_active() {
    // Asking an unstarted manager would start it: not started, nothing is synced.
    return odj_deck_manager_started() && odj_deck_manager()->sync.active.load();
}

void draw_sync(odj_view_t *page, odj_view_clip_t *) {
    page_state_t *s = state_of(page);
    odj_deck_t *deck = s->deck;
    // Lit only when this deck can sync and sync is also active for the whole manager. The manager
    // is asked last, so a missing or unsyncable deck settles the matter without it.
    const bool synced = deck && deck->can_sync.load() && global_sync_active();
    show_sprite(s->sync, synced ? ODJ_UI_ASSET_DJ_SYNC : ODJ_UI_ASSET_DJ_NOSYNC, 6, -1);
    place(s->tri, right_of(s->sync) + 3, sprite_y(ODJ_UI_ASSET_DJ_PAGE_TRI));
    // Without a deck the factor is 1.0, which picks the normal sprite below.
    const double factor = deck ? odj_dj_deck_readout(deck).sync_factor : 1.0;
    odj_ui_asset_t mult = ODJ_UI_ASSET_DJ_SYNC_NORM;
    // Wide bands rather than exact matches: 2.0 shows double, 0.5 shows half, and anything from
    // 0.8 to 1.8, both ends included, shows normal.
    if (factor > 1.8)
        mult = ODJ_UI_ASSET_DJ_SYNC_DOUBLE;
    else if (factor < 0.8)
        mult = ODJ_UI_ASSET_DJ_SYNC_HALF;
    show_sprite(s->mult, mult, right_of(s->tri) + 8, sprite_y(mult));
}

// ---- loop -----------------------------------------------------------------------------------------
void clear_values(odj_view_t *page, page_state_t *s) {
    // Removes exactly what keep() recorded since the last clear, so a redraw does not pile new
    // views on old ones. The circle, star and triangle are not recorded and stay.
    for (int i = 0; i < s->value_count; ++i) odj_remove_subview_of(page, s->values[i]);
    s->value_count = 0;
}

odj_view_t *keep(page_state_t *s, odj_view_t *view) {
    // A view past the eighth slot would stay on the page unrecorded, and clear_values would not
    // remove it. The fullest draw, a loop on a song with a beatgrid and a step sprite, records
    // seven; enlarge the array before adding more.
    if (view && s->value_count < int(std::size(s->values))) s->values[s->value_count++] = view;
    return view;
}

odj_view_t *value_sprite(odj_view_t *page, page_state_t *s, odj_ui_asset_t id, float x) {
    return keep(s, add_sprite(page, id, x, sprite_y(id)));
}
// For the small arrows, which sit on a fixed row instead of ending on the common bottom row.
odj_view_t *value_sprite_at(odj_view_t *page, page_state_t *s, odj_ui_asset_t id, float x, float y) {
    return keep(s, add_sprite(page, id, x, y));
}
odj_view_t *value_label(odj_view_t *page, page_state_t *s, const char *text, float x) {
    return keep(s, add_label(page, text, ODJ_FONT_6_CAPS, x, kTextY));
}

// A song position or length as minutes, seconds and hundredths.
void format_msm(double samples, char *out) {
    // Converting a double outside int's range is undefined, so the value is first held within two
    // billion either way, and infinities and NaN become 0.
    const double clamped = std::isfinite(samples) ? std::fmax(-2e9, std::fmin(samples, 2e9)) : 0.0;
    // The rate is fixed, so 441000 samples read as ten seconds whatever the song's own rate. No
    // size is passed for out; draw_loop gives it 64 bytes.
    odj_util_put_msm_str_for_sample(int(clamped), 44100, out);
}

// The bar sprite of a loop length, or none past half a bar (shown as a number then).
bool bar_fraction_sprite(double bars, odj_ui_asset_t *id) {
    // Limits lie just above the nominal lengths, so 0.0625, 0.125, 0.25 and 0.5 get their own
    // sprites and a length between two takes the longer: 0.3 shows a half. From 0.6 up it returns
    // false and leaves id unset, and 2 is printed as a number.
    if (bars < 0.07)
        *id = ODJ_UI_ASSET_DJ_SIXTEENTH;
    else if (bars < 0.13)
        *id = ODJ_UI_ASSET_DJ_EIGHTH;
    else if (bars < 0.26)
        *id = ODJ_UI_ASSET_DJ_QUARTER;
    else if (bars < 0.6)
        *id = ODJ_UI_ASSET_DJ_HALF;
    else
        return false;
    return true;
}

bool quantize_sprite(double step, odj_ui_asset_t *id) {
    // Unlike loop lengths, a step must match within kTiny. Others, such as 0.5, return false with
    // id unset, and the caller then draws no step sprite.
    if (std::fabs(step - 1.0 / 16) < kTiny)
        *id = ODJ_UI_ASSET_DJ_SIXTEENTH;
    else if (std::fabs(step - 1.0 / 8) < kTiny)
        *id = ODJ_UI_ASSET_DJ_EIGHTH;
    else if (std::fabs(step - 1.0 / 4) < kTiny)
        *id = ODJ_UI_ASSET_DJ_QUARTER;
    else
        return false;
    return true;
}

void draw_loop(odj_view_t *page, odj_view_clip_t *) {
    page_state_t *s = state_of(page);
    // Looks the deck up on each draw, so the page follows whatever deck the station holds now.
    // With none it returns before clearing, and the last values stay up.
    const dj_station_t *station = dj_station(s->station);
    odj_deck_t *deck = station ? station->deck : nullptr;
    if (!deck) {
        std::puts("loop page draw w/no deck");
        return;
    }
    clear_values(page, s);
    // One copy of the readout serves the whole draw, so the icons, texts and layout agree with
    // each other.
    const odj_dj_deck_readout_t shown = odj_dj_deck_readout(deck);
    const bool looping = shown.loop_enabled;
    const bool grid = odj_dj_deck_has_beatgrid(deck);
    const double bpm = odj_dj_deck_song_bpm(deck);
    // Bars need a tempo: a song without one counts in time.
    const bool in_bars = shown.quantize && bpm > 0;
    char text[64];

    value_sprite(page, s, looping ? ODJ_UI_ASSET_DJ_LOOP : ODJ_UI_ASSET_DJ_NOLOOP, 6);

    odj_view_t *length = nullptr;
    odj_ui_asset_t fraction;
    // The order of the test matters: fraction is set only when bar_fraction_sprite returns true,
    // and it is not read otherwise.
    if (in_bars && bar_fraction_sprite(shown.loop_grid_length, &fraction)) {
        length = value_sprite(page, s, fraction, 15);
    } else {
        if (in_bars)
            std::snprintf(text, sizeof text, "%1.0f", shown.loop_grid_length);
        else
            format_msm(shown.loop_length, text);
        length = value_label(page, s, text, 15);
    }
    // From here x is the running left edge for the next view. A length ending at 22 puts the star
    // at 27 and what follows it at 34.
    float x = (length ? right_of(length) : 15) + 5;

    if (looping || grid) {
        place(s->star, x, sprite_y(ODJ_UI_ASSET_DJ_PAGE_STAR));
        x += 7;
    } else {
        // The star is a lasting view, so it is moved out of sight rather than removed, and a later
        // draw can bring it back.
        place(s->star, kHiddenX, sprite_y(ODJ_UI_ASSET_DJ_PAGE_STAR));
    }

    if (looping) {
        value_sprite(page, s, ODJ_UI_ASSET_BG_START, x);
        x += 8;
        if (in_bars) {
            // The loop start is turned from samples into a count on the beatgrid, using the song's
            // own sample rate and tempo.
            const double rate = odj_dj_deck_song_sample_rate(deck);
            std::snprintf(text, sizeof text, "%1.3f",
                          odj_signal_beatgrid_count_for_pcm_count(rate, shown.loop_start, bpm));
            x += 1;
        } else {
            format_msm(shown.loop_start, text);
        }
        if (odj_view_t *start = value_label(page, s, text, x)) x = right_of(start);
    }

    if (!grid) {
        // The triangle must be hidden before returning, as an earlier draw with a beatgrid may
        // have left it in view.
        place(s->tri, kHiddenX, sprite_y(ODJ_UI_ASSET_DJ_PAGE_TRI));
        return;
    }
    value_sprite(page, s, shown.quantize ? ODJ_UI_ASSET_DJ_QUANT : ODJ_UI_ASSET_DJ_NOQUANT, x);
    x += 8;
    odj_ui_asset_t step;
    if (quantize_sprite(shown.quantize_step, &step)) {
        // The edge moves on only if a step sprite was made; otherwise the gap below follows the
        // quantize icon directly.
        if (odj_view_t *v = value_sprite(page, s, step, x)) x = right_of(v);
    }
    x += 5;

    place(s->tri, x, sprite_y(ODJ_UI_ASSET_DJ_PAGE_TRI));
    x += 8;
    const double offset = shown.skip_offset;
    // While looping, or with an offset of practically zero, the plain skip icon stands in for the
    // number.
    if (looping || std::fabs(offset) <= kTiny) {
        value_sprite(page, s, ODJ_UI_ASSET_DJ_SKIP, x);
    } else if (offset > 0) {
        std::snprintf(text, sizeof text, "%1.3f", offset);
        odj_view_t *label = value_label(page, s, text, x);
        // A forward offset reads number then arrow; a backward one has the arrow first, followed
        // by the number with its minus sign, so -0.25 prints as -0.250.
        value_sprite_at(page, s, ODJ_UI_ASSET_ARROW_R_SM_1, (label ? right_of(label) : x) + 1, 1);
    } else {
        odj_view_t *arrow = value_sprite_at(page, s, ODJ_UI_ASSET_ARROW_L_SM_1, x, 1);
        std::snprintf(text, sizeof text, "%1.3f", offset);
        value_label(page, s, text, (arrow ? right_of(arrow) : x) + 3);
    }
}

// The encoders act through the control maps; the page only lets their events through.
void handle_loop_event(odj_view_t *, odj_control_event_t *event) { event->blocked = false; }

// Takes the frame by value so that callers can write it in braces and its address can still be
// passed on.
odj_view_t *add_knob(odj_view_t *page, odj_knob_type_t type, odj_rect_t frame) {
    return add(page, odj_new_knob_view(type, &frame));
}

}  // namespace dj_pages

using namespace dj_pages;

odj_view_t *new_eq_page_view(odj_deck_t *deck) {
    odj_view_t *page = new_page(deck, kHidden, draw_eq);
    if (!page) return nullptr;
    page_state_t *s = state_of(page);
    // The three marks and knobs have fixed places, 26 or 27 columns apart; draw_eq changes only
    // the knob values.
    s->circle = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_CIRCLE, 0, 1);
    s->knobs[0] = add_knob(page, ODJ_KNOB_TYPE_DET_UNITY, {6, 0, 15, 5});
    s->star = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_STAR, 26, 1);
    s->knobs[1] = add_knob(page, ODJ_KNOB_TYPE_DET_UNITY, {33, 0, 15, 5});
    s->tri = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_TRI, 53, 1);
    s->knobs[2] = add_knob(page, ODJ_KNOB_TYPE_DET_UNITY, {60, 0, 15, 5});
    return page;
}

odj_view_t *new_filt_page_view(odj_deck_t *deck) {
    odj_view_t *page = new_page(deck, kHidden, draw_filt);
    if (!page) return nullptr;
    page_state_t *s = state_of(page);
    s->circle = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_CIRCLE, 0, 1);
    // This page has no star: draw_filt reads knob_0 for this knob and knob_2 for the resonance
    // sprite.
    s->knobs[0] = add_knob(page, ODJ_KNOB_TYPE_FILT_BI, {6, 0, 21, 5});
    s->tri = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_TRI, 32, 1);
    s->resonance = add_sprite(page, ODJ_UI_ASSET_DJ_KNOB_FILT_RES_0, 40, sprite_y(ODJ_UI_ASSET_DJ_KNOB_FILT_RES_0));
    return page;
}

odj_view_t *new_trim_page_view(odj_deck_t *deck) {
    odj_view_t *page = new_page(deck, kHidden, draw_trim);
    if (!page) return nullptr;
    page_state_t *s = state_of(page);
    s->circle = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_CIRCLE, 0, 1);
    // The text and the zero x positions below are placeholders; draw_trim swaps the labels and
    // spreads the views out once both mixer nodes can be read.
    s->gain_label = add_label(page, "0", ODJ_FONT_6, 7, kTextY);
    s->gain_db = add_sprite(page, ODJ_UI_ASSET_DJ_DB, 0, sprite_y(ODJ_UI_ASSET_DJ_DB));
    s->star = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_STAR, 0, 1);
    s->cue = add_sprite(page, ODJ_UI_ASSET_DJ_CUE_MUTE, 0, -1);
    s->tri = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_TRI, 0, 1);
    s->cue_label = add_label(page, "0", ODJ_FONT_6, 0, kTextY);
    s->cue_db = add_sprite(page, ODJ_UI_ASSET_DJ_DB, 0, sprite_y(ODJ_UI_ASSET_DJ_DB));
    return page;
}

odj_view_t *new_sync_page_view(odj_deck_t *deck) {
    odj_view_t *page = new_page(deck, kSyncHidden, draw_sync);
    if (!page) return nullptr;
    page_state_t *s = state_of(page);
    s->circle = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_CIRCLE, 0, 1);
    s->sync = add_sprite(page, ODJ_UI_ASSET_DJ_SYNC, 6, -1);
    s->tri = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_TRI, 0, 1);
    s->mult = add_sprite(page, ODJ_UI_ASSET_DJ_SYNC_NORM, 0, sprite_y(ODJ_UI_ASSET_DJ_SYNC_NORM));
    return page;
}

odj_view_t *new_loop_page_view(odj_deck_t *deck) {
    odj_view_t *page = new_page(deck, kHidden, draw_loop);
    if (!page) return nullptr;
    // Set on this page alone; the other four keep the handler their view was created with.
    page->handle_control_event = handle_loop_event;
    page_state_t *s = state_of(page);
    s->circle = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_CIRCLE, 0, 1);
    // What the first draw replaces: a page with no loop and a one-bar length.
    keep(s, add_sprite(page, ODJ_UI_ASSET_DJ_NOLOOP, 6, sprite_y(ODJ_UI_ASSET_DJ_NOLOOP)));
    keep(s, add_label(page, "1", ODJ_FONT_6_CAPS, 15, kTextY));
    // The star and triangle are stored in their own fields and not passed to keep(), so
    // clear_values leaves them and draws merely move them.
    s->star = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_STAR, 0, 1);
    keep(s, add_sprite(page, ODJ_UI_ASSET_DJ_NOQUANT, 0, sprite_y(ODJ_UI_ASSET_DJ_NOQUANT)));
    keep(s, add_sprite(page, ODJ_UI_ASSET_DJ_EIGHTH, 0, sprite_y(ODJ_UI_ASSET_DJ_EIGHTH)));
    s->tri = add_sprite(page, ODJ_UI_ASSET_DJ_PAGE_TRI, 0, 1);
    keep(s, add_sprite(page, ODJ_UI_ASSET_DJ_SKIP, 0, sprite_y(ODJ_UI_ASSET_DJ_SKIP)));
    return page;
}
