// Test support: one call that returns every area of the SDK linked into the test program to its
// start-up state (between tests, while none of the areas' threads run).
#pragma once

void odj_reset_areas_for_test();
