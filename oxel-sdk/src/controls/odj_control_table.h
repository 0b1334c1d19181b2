// Replacing the whole active-control table at once (control maps). UI thread.
#pragma once

#include "oxeldj/controls/odj_controls.h"

// A cleared table that is not in use, to be filled and then committed.
odj_control_active_state_t &odj_control_table_begin_replace();
// Makes `next` the active table in one store.
void odj_control_table_commit_replace(odj_control_active_state_t &next);
