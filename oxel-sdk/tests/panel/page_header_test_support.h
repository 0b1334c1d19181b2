// What a page's header says, for the tables of pages and the headers they open under.
#pragma once

#include <functional>

#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The first header in the page's tree: the header of the page's menu.
inline const odj_menu_header_view_state_t *odj_test_header_in(odj_view_t *view) {
    if (!view) return nullptr;
    if (const odj_menu_header_view_state_t *h = odj_menu_header_state(view)) return h;
    for (odj_view_t *v = view->subviews; v; v = v->next)
        if (const odj_menu_header_view_state_t *h = odj_test_header_in(v)) return h;
    return nullptr;
}

// A page, how a test makes it, and the header text and subtitle it must open under.
struct odj_test_header_case_t {
    const char *page;
    std::function<odj_view_t *()> make;
    const char *text;
    const char *subtitle;
};
