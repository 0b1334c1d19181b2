// The file-node test view (to be built).
#include "lib_select_views.h"

void push_test_view() {}
