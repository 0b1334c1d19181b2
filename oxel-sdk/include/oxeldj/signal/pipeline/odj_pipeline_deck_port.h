// What the pipeline's nodes ask of the decks. The decks sit above the nodes they drive, so a node
// that must read a deck (the playback waveform follows its deck's head, a recorded take keeps the
// global sync tempo) goes through this record of functions, which the deck area registers at its
// start-up (odj_deck_register_pipeline_port, called by the deck manager's start). Until then a
// node reads no deck: the waveform stays where it is put and a take keeps no tempo.
//
// Threads: registered before the nodes use it; the waveform reads it on the UI thread, the record
// node on the record thread.
#pragma once

struct odj_deck;

typedef struct {
    // The play head the deck last published, in song samples (0 for a deck of another kind).
    double (*published_head)(struct odj_deck *deck);
    // True, with the common BPM in *bpm, while global sync is on.
    bool (*sync_bpm)(double *bpm);
} odj_pipeline_deck_port_t;

// The deck area registers its record (which must outlive every node); null takes it away.
void odj_pipeline_set_deck_port(const odj_pipeline_deck_port_t *port);
// The registered record, or null.
const odj_pipeline_deck_port_t *odj_pipeline_deck_port();
