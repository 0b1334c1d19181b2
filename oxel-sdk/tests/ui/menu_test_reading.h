// Reading what a screen shows, for the UI tests: the texts of its labels and tickers, and a menu's
// rows as a user reads them down the menu.
#pragma once

#include <string>
#include <vector>

#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"

// The text of a label or a ticker; "" for another view.
inline std::string odj_test_text_of(const odj_view_t *v) {
    if (!v || !v->state) return "";
    if (v->type == ODJ_VIEW_LABEL) return static_cast<const odj_label_state_t *>(v->state)->str;
    if (v->type == ODJ_VIEW_TICKER) return static_cast<const odj_ticker_state_t *>(v->state)->str;
    return "";
}

// Every text a view and its subviews show, in tree order.
inline void odj_test_collect_texts(const odj_view_t *view, std::vector<std::string> &out) {
    if (!view) return;
    if (std::string t = odj_test_text_of(view); !t.empty()) out.push_back(std::move(t));
    for (const odj_view_t *v = view->subviews; v; v = v->next) odj_test_collect_texts(v, out);
}
inline std::vector<std::string> odj_test_texts(const odj_view_t *view) {
    std::vector<std::string> out;
    odj_test_collect_texts(view, out);
    return out;
}

// A menu's row of that title, or null.
inline odj_view_t *odj_test_menu_row(odj_view_t *menu, const std::string &title) {
    for (odj_view_t *v = odj_menu_view_state(menu)->scroll_view->subviews; v; v = v->next)
        if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v); is && title == is->title) return v;
    return nullptr;
}

// A menu's rows in order: sections as [Title], items by title.
inline std::vector<std::string> odj_test_menu_rows(odj_view_t *menu) {
    std::vector<std::string> out;
    for (odj_view_t *v = odj_menu_view_state(menu)->scroll_view->subviews; v; v = v->next) {
        if (v->type == ODJ_VIEW_MENU_SECTION)
            out.push_back("[" + odj_test_text_of(static_cast<odj_menu_section_view_state_t *>(v->state)->title_norm) +
                          "]");
        else if (const odj_menu_item_view_state_t *is = odj_menu_item_state(v))
            out.push_back(is->title);
    }
    return out;
}
