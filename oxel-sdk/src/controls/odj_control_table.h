// The active-control table seen whole: replacing it at once (control maps, UI thread) and looking
// up candidates against one version of it (control thread).
#pragma once

#include <span>

#include "oxeldj/controls/odj_controls.h"

// A cleared table that is not in use, to be filled and then committed. UI thread.
odj_control_active_state_t &odj_control_table_begin_replace();
// Makes `next` the active table in one store.
void odj_control_table_commit_replace(odj_control_active_state_t &next);

// The first id of `ids` that is active, or -1. The whole walk is judged against one table: a map
// change that lands during the walk makes it start over, so the answer is the old map's or the
// new map's, never a mix of the two. Any thread; no lock.
int odj_control_first_active(std::span<const odj_control_id_t> ids);
