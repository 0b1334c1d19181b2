// A DJ deck as the views over its waveform see it: a plain record whose published head, loop and
// nudge a test sets directly (the loop published as the pipeline thread would), with no decoder
// and no pipeline thread behind it.
#pragma once

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_readout.h"

struct odj_test_view_deck {
    odj_deck_t deck{};
    odj_dj_deck_state_t dj{};
    explicit odj_test_view_deck(double head = 0) {
        deck.type = ODJ_DECK_TYPE_DJ;
        deck.state = &dj;
        dj.head_origin_d = head;
    }
    // An enabled loop between two song positions.
    void loop(double start, double end) {
        odj_deck_control_loop_state_t &l = deck.controls.loop_state;
        l.is_enabled = true;
        l.start_origin_d = start;
        l.end_origin_d = end;
        l.pcm_len = end - start;
        odj_dj_deck_publish_readout(&deck);  // as the pipeline thread would after its cycle
    }
};
