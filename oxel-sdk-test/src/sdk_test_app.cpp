#include "sdk_test_app.h"

#include "oxeldj/gen1/odj_gen1.h"

void sdk_test_app_start() { odj_gen1::odj_gen1_install(); }

uint64_t sdk_test_app_frame() { return 8'000'000; }
