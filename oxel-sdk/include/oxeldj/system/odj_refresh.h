// The UI refresh rate of the moment. Settings start-up sets it from the stored refresh index; the
// UI's frame timing reads it. Any thread may read it.
#pragma once

// Stores the rate in Hz (atomic).
void odj_ui_set_refresh_hz(int hz);
// The rate in Hz; 10 until something sets it (a program without a settings database keeps 10).
int odj_ui_get_refresh_hz();
