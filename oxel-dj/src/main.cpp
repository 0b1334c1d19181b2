// oxel-dj: the DJ application. It takes no arguments and ends only through OUT's long hold.
#include "dj_app.h"
#include "oxeldj/platform/odj_platform.h"

int main() {
    dj_app_start();
    for (;;) odj_sleep_ns(dj_app_frame());
}
