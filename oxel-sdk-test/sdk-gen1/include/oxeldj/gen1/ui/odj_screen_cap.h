// The earliest generation's screen capture: the view stack writes an armed capture directly.
#pragma once

namespace odj_gen1 {

// The screen as "<uuid>.bmp" (a fresh UUID) in /media/internal/logs; "Error saving BMP: <reason>"
// when the file cannot be written, nothing when the picture cannot be read.
void odj_write_screen_cap();

}  // namespace odj_gen1
