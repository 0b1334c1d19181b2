// The one open view of a kind (the root menu, the artist menu, the playlists menu), found again by
// callers elsewhere that refresh it. A small record hung on the view names it, so it is forgotten
// with the view and no screen keeps a pointer to a freed one. UI thread only.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"
#include "oxeldj/ui/toolkit/odj_view_record.h"

template <typename Kind>
struct dj_open_view_mark_t {
    odj_view_t *view;
};

// Marks `view` as the open view of its kind (the latest marked one that is still there counts).
template <typename Kind>
void dj_mark_open_view(odj_view_t *view) {
    if (auto *mark = odj_view_hang_record<dj_open_view_mark_t<Kind>>(view)) mark->view = view;
}

// The open view of the kind, or null when none is.
template <typename Kind>
odj_view_t *dj_open_view() {
    const auto *mark = odj_view_latest_record<dj_open_view_mark_t<Kind>>();
    return mark ? mark->view : nullptr;
}
