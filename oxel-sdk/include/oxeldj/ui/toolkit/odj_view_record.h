// A program's own record hung on a view: made when it is hung, destroyed when the view's state is
// freed (right after it, at the end of the frame that deleted the view), so a view that slides out
// still draws what its record holds. The record may be any C++ type (strings, vectors, owners); a
// view has at most one record of each type. UI thread only.
//
// Hang a record once the view's kind has set its state and deinit_state: the hang wraps the view's
// deinit_state, and a kind that replaced it afterwards would leave the record to the UI's reset.
#pragma once

#include <new>

#include "oxeldj/ui/toolkit/odj_view.h"

// The type-erased core of the templates below: `kind` tells records of different types apart and
// `destroy` ends a record. Hanging a second record of one kind on a view destroys the first. false,
// with `record` not taken, when the view is null or the hanging cannot be allocated.
[[nodiscard]] bool odj_view_hang(odj_view_t *view, const void *kind, void *record, void (*destroy)(void *));
// The record of `kind` hung on `view`, or null.
void *odj_view_hung(const odj_view_t *view, const void *kind);
// The record of `kind` hung last on a view that is still there, or null.
void *odj_view_hung_latest(const void *kind);
// Destroys every record still hung (their views freed without their deinit_state): the UI's reset.
void odj_view_records_release_all();

// One address per record type: the kind of a record.
template <typename T>
inline constexpr char odj_view_record_kind = 0;

// A new value-initialised record of type T hung on `view`; null for no view or no memory.
template <typename T>
[[nodiscard]] T *odj_view_hang_record(odj_view_t *view) {
    if (!view) return nullptr;
    T *record = new (std::nothrow) T{};
    if (!record) return nullptr;
    if (!odj_view_hang(view, &odj_view_record_kind<T>, record, [](void *r) { delete static_cast<T *>(r); })) {
        delete record;
        return nullptr;
    }
    return record;
}

// The record of type T hung on `view`, or null.
template <typename T>
T *odj_view_record_of(const odj_view_t *view) {
    return static_cast<T *>(odj_view_hung(view, &odj_view_record_kind<T>));
}

// The record of type T hung last on a view that is still there, or null: a screen's one open menu.
template <typename T>
T *odj_view_latest_record() {
    return static_cast<T *>(odj_view_hung_latest(&odj_view_record_kind<T>));
}
