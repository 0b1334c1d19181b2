// This generation's panel deck, as oxel-lib and oxel-drive have it: the recording, mixer and
// settings panels with the deck's hooks, and the widgets' hooks, whose layer holds only the volume
// and recording meters here (the generation's profile leaves the diagnostic widgets out). Once, at
// start, after odj_gen2_install and before odj_ui_init.
#pragma once

namespace odj_gen2 {

void odj_panel_deck_install();

}  // namespace odj_gen2
