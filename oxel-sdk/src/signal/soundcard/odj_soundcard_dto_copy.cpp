// Copying a preset record. Each copy owns the states of its own stages, so the copy is bound anew
// instead of sharing the source's EQ and filter states.
#include <cstring>

#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"

void odj_soundcard_copy_dto(const odj_soundcard_dto_t *source, odj_soundcard_dto_t *destination) {
    if (!source || !destination || source == destination) return;
    odj_soundcard_dto_release_dsp_states(destination);
    *destination = *source;
    for (int name : odj_soundcard_dsp_chain_names) {
        odj_soundcard_dsp_dto_t *dsp = odj_soundcard_dto_get_dsp_for_node_name(destination, name);
        if (!dsp) continue;
        bool bound = false;
        for (odj_soundcard_dsp_stage_dto_t &stage : dsp->stages) {
            bound = bound || stage.data;
            stage.data = nullptr;  // the source's, not ours
            stage.release_data = nullptr;
        }
        if (bound || dsp->set_gain) odj_soundcard_put_dsp_state_for_dto(dsp);
    }
}
