// oxel-sdk-test. It takes no arguments and runs until the OUT button is pressed.
#include "oxeldj/platform/odj_platform.h"
#include "sdk_test_app.h"

int main() {
    sdk_test_app_start();
    for (;;) odj_sleep_ns(sdk_test_app_frame());
}
