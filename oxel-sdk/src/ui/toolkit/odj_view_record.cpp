#include "oxeldj/ui/toolkit/odj_view_record.h"

#include "ui/odj_ui_state.h"

// One record hung on a view. The list runs newest first, so the first entry of a kind is its latest.
struct odj_view_hung_t {
    odj_view_t *view;
    const void *kind;
    void *record;
    void (*destroy)(void *);
    odj_view_fn free_state;  // the view's own deinit_state; set on the view's first hanging only
    odj_view_hung_t *next;
};

namespace {

odj_view_hung_t *find(const odj_view_t *view, const void *kind) {
    for (odj_view_hung_t *h = odj_ui_state().hung_records; h; h = h->next)
        if (h->view == view && (h->kind == kind || !kind)) return h;
    return nullptr;
}

// The view's deinit_state while records hang on it: the view's own first, then its records, newest
// first (a record built after another may point into it).
void release_hung(odj_view_t *view) {
    odj_view_fn free_state = nullptr;
    odj_view_hung_t *mine = nullptr;  // the view's entries, newest first
    odj_view_hung_t **tail = &mine;
    for (odj_view_hung_t **link = &odj_ui_state().hung_records; *link;) {
        odj_view_hung_t *h = *link;
        if (h->view != view) {
            link = &h->next;
            continue;
        }
        *link = h->next;
        h->next = nullptr;
        *tail = h;
        tail = &h->next;
        if (h->free_state) free_state = h->free_state;
    }
    view->deinit_state = free_state;
    odj_view_deinit_state(view);
    while (mine) {
        odj_view_hung_t *h = mine;
        mine = h->next;
        h->destroy(h->record);
        delete h;
    }
}

}  // namespace

bool odj_view_hang(odj_view_t *view, const void *kind, void *record, void (*destroy)(void *)) {
    if (!view || !record) return false;
    if (odj_view_hung_t *same = find(view, kind)) {
        same->destroy(same->record);
        same->record = record;
        same->destroy = destroy;
        return true;
    }
    auto *h = new (std::nothrow) odj_view_hung_t{view, kind, record, destroy, nullptr, nullptr};
    if (!h) return false;
    if (view->deinit_state != release_hung) {
        h->free_state = view->deinit_state;
        view->deinit_state = release_hung;
    }
    odj_ui_state_t &s = odj_ui_state();
    h->next = s.hung_records;
    s.hung_records = h;
    return true;
}

void *odj_view_hung(const odj_view_t *view, const void *kind) {
    const odj_view_hung_t *h = view ? find(view, kind) : nullptr;
    return h ? h->record : nullptr;
}

void *odj_view_hung_latest(const void *kind) {
    for (odj_view_hung_t *h = odj_ui_state().hung_records; h; h = h->next)
        if (h->kind == kind) return h->record;
    return nullptr;
}

void odj_view_records_release_all() {
    odj_ui_state_t &s = odj_ui_state();
    while (odj_view_hung_t *h = s.hung_records) {
        s.hung_records = h->next;
        h->destroy(h->record);
        delete h;
    }
}
