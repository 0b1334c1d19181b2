#include "oxeldj/ui/toolkit/odj_view.h"

#include <cstdio>
#include <cstdlib>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "ui/odj_ui_state.h"

namespace {

// Deleted views, chained through `next`, the most recently deleted first.
odj_view_t *&delete_stack() { return odj_ui_state().delete_stack; }

constexpr int kUpdateSubviewsLimit = 2049;

void base_deinit(odj_view_t *view) {
    // Off the stack before its state goes: a kind that deletes views it holds outside the tree
    // while freeing its state puts them on the head, and they are freed in the same pass.
    delete_stack() = view->next;
    odj_view_deinit_state(view);
    std::free(view);
}

// Frees the deleted views above `stop` on the delete stack (every one for nullptr); returns how many.
int free_deleted_down_to(const odj_view_t *stop) {
    int freed = 0;
    while (delete_stack() && delete_stack() != stop) {
        odj_view_t *head = delete_stack();
        odj_view_t *rest = head->next;
        odj_view_deinit(head);
        // A kind whose deinit does not pop the stack must not keep the loop on a freed record.
        if (delete_stack() == head) delete_stack() = rest;
        ++freed;
    }
    return freed;
}

void activate_map_of(odj_view_t *view) {
    // A map outside the table is refused and changes nothing: the view comes to the front anyway.
    if (view->map != ODJ_CONTROL_MAP_NONE) (void)odj_activate_control_map(view->map);
}

// Sends `leaving` out with its hide animation; it is removed from `parent` when that completes.
void start_leaving(odj_view_t *parent, odj_view_t *leaving, bool animated) {
    odj_anim_t *out = &leaving->out_anim;
    odj_anim_init(out, leaving);
    out->superview = parent;
    out->view = leaving;
    out->cb_fn = odj_remove_subview_of;
    leaving->anim = out;
    if (!animated) out->frame = int32_t(out->frames);
}

// Brings `target` to the front again: its map, and its show animation replayed.
void reveal(odj_view_t *target, bool animated) {
    activate_map_of(target);
    odj_anim_t *in = &target->in_anim;
    odj_anim_init(in, target);
    if (!animated) in->frame = int32_t(in->frames);
    target->anim = in;
}

// The earlier generation traces every pop: the parent, the leaving view and the one revealed, each
// with its id (-1 for none).
void trace_pop(odj_view_t *view, odj_view_t *top, odj_view_t *below) {
    if (!odj_generation_profile().trace.view_pop) return;
    const auto id_of = [](const odj_view_t *v) { return v ? int(v->id) : -1; };
    std::printf("odj_pop_subview_of: %p/%d top: %p/%d prev: %p/%d\n", static_cast<void *>(view), id_of(view),
                static_cast<void *>(top), id_of(top), static_cast<void *>(below), id_of(below));
}

}  // namespace

odj_view_t *odj_new_view(const odj_rect_t *frame) {
    auto *view = static_cast<odj_view_t *>(std::calloc(1, sizeof(odj_view_t)));
    if (!view) return nullptr;
    view->id = odj_ui_state().next_view_id++;
    view->type = ODJ_VIEW_BASE;
    view->deinit = base_deinit;
    view->update_subviews = odj_update_subviews;
    view->update_subview_clip = odj_view_stack_update_subview_clip;
    if (frame) view->frame = *frame;
    return view;
}

void odj_update_subviews(odj_view_t *view) {
    int visited = 0;
    for (odj_view_t *sub = view->subviews; sub; sub = sub->next) {
        if (visited == kUpdateSubviewsLimit) {
            std::puts("view recurse limit: odj_update_subviews");
            return;
        }
        ++visited;
        odj_view_update_subviews(sub);
    }
}

void odj_add_subview(odj_view_t *view, odj_view_t *subview) {
    subview->next = nullptr;
    subview->prev = view->top_subview;
    if (view->top_subview)
        view->top_subview->next = subview;
    else
        view->subviews = subview;
    view->top_subview = subview;
    view->subview_count++;
}

void odj_add_bottom_subview_to(odj_view_t *view, odj_view_t *subview) {
    subview->prev = nullptr;
    subview->next = view->subviews;
    if (view->subviews)
        view->subviews->prev = subview;
    else
        view->top_subview = subview;
    view->subviews = subview;
    view->subview_count++;
}

void odj_add_subview_behind(odj_view_t *view, odj_view_t *target, odj_view_t *subview) {
    if (!target || target == view->subviews) {
        odj_add_bottom_subview_to(view, subview);
        return;
    }
    subview->prev = target->prev;
    subview->next = target;
    target->prev->next = subview;
    target->prev = subview;
    view->subview_count++;
}

void odj_remove_subview_of(odj_view_t *view, odj_view_t *subview) {
    // A deleted view's links belong to the delete stack: unlinking it again would cut the parent's
    // list (a second completion callback, or a remove after a delete).
    if (!view || !subview || subview->is_deleting) return;
    if (subview->prev)
        subview->prev->next = subview->next;
    else if (view->subviews == subview)
        view->subviews = subview->next;
    if (subview->next)
        subview->next->prev = subview->prev;
    else if (view->top_subview == subview)
        view->top_subview = subview->prev;
    view->subview_count--;
    odj_delete_view(subview);
}

void odj_delete_view(odj_view_t *view) {
    if (!view || view->is_deleting) return;
    view->is_deleting = true;
    view->next = nullptr;
    view->prev = nullptr;
    odj_remove_all_subviews_of(view);
    // Pushed after its subtree, so the parent is freed first.
    view->next = delete_stack();
    delete_stack() = view;
}

void odj_remove_all_subviews_of(odj_view_t *view) {
    for (odj_view_t *sub = view->subviews; sub;) {
        odj_view_t *above = sub->next;
        odj_delete_view(sub);
        sub = above;
    }
    view->subviews = nullptr;
    view->top_subview = nullptr;
    view->subview_count = 0;
}

bool odj_subview_exists_in(odj_view_t *view, odj_view_t *target) {
    for (odj_view_t *sub = view->top_subview; sub; sub = sub->prev)
        if (sub == target) return true;
    return false;
}

void odj_push_subview(odj_view_t *view, odj_view_t *subview, bool animated) {
    odj_view_t *old_top = view->top_subview;
    odj_add_subview(view, subview);
    activate_map_of(subview);
    subview->in_anim.cb_fn = nullptr;
    subview->out_anim.cb_fn = nullptr;
    odj_anim_t *in = &subview->in_anim;
    if (in->init_fn) {
        in->init_fn(in, subview);
        in->superview = view;
        in->view = subview;
    }
    if (!animated || !in->init_fn) in->frame = int32_t(in->frames);
    subview->anim = in;

    if (old_top && old_top->out_anim.type != ODJ_ANIM_NONE) {
        odj_anim_t *out = &old_top->out_anim;
        odj_anim_init(out, old_top);
        if (!animated) out->frame = int32_t(out->frames);
        old_top->anim = out;
    }
}

void odj_push_subview_behind(odj_view_t *view, odj_view_t *target, odj_view_t *subview, bool animated) {
    odj_add_subview_behind(view, target, subview);
    odj_pop_to_subview_of(view, subview, animated);
}

void odj_pop_to_subview_of(odj_view_t *view, odj_view_t *target, bool animated) {
    int above = 0;
    odj_view_t *sub = view->top_subview;
    for (; sub && sub != target; sub = sub->prev) ++above;
    if (!sub || !target || above > view->subview_count) return;
    for (odj_view_t *leaving = view->top_subview; leaving != target;) {
        odj_view_t *below = leaving->prev;
        start_leaving(view, leaving, animated);
        leaving = below;
    }
    reveal(target, animated);
}

void odj_pop_n_subviews_of(odj_view_t *view, int n, bool animated) {
    // A view must remain to be revealed.
    if (n < 0 || n >= view->subview_count) return;
    odj_view_t *sub = view->top_subview;
    for (int i = 0; i < n && sub; ++i) {
        odj_view_t *below = sub->prev;
        start_leaving(view, sub, animated);
        sub = below;
    }
    if (sub) reveal(sub, animated);
}

void odj_pop_subview_of(odj_view_t *view, bool animated) {
    odj_view_t *top = view->top_subview;
    odj_view_t *below = top ? top->prev : nullptr;
    trace_pop(view, top, below);
    // Popping the last view would leave nothing in front and no map to activate.
    if (!below) return;
    activate_map_of(below);
    start_leaving(view, top, animated);
    // The view below finished its show animation when it was pushed: one step puts it back at its
    // end point at once, without replaying the slide.
    if (below->in_anim.type != ODJ_ANIM_NONE) {
        odj_anim_t *in = &below->in_anim;
        odj_anim_update(in, below);
        if (!animated) in->frame = int32_t(in->frames);
        below->anim = in;
    }
}

void odj_print_subviews_of(odj_view_t *view) {
    std::printf("Subviews of: %p\n", static_cast<void *>(view));
    for (odj_view_t *sub = view->subviews; sub; sub = sub->next)
        std::printf("  %p<%p>%p\n", static_cast<void *>(sub->prev), static_cast<void *>(sub),
                    static_cast<void *>(sub->next));
    std::printf("\n");
}

odj_view_t *odj_view_delete_stack_head() { return delete_stack(); }

int odj_view_free_deleted() {
    const int freed = free_deleted_down_to(nullptr);
    delete_stack() = nullptr;
    return freed;
}

void odj_free_view(odj_view_t *view) {
    if (!view || view->is_deleting) return;
    odj_view_t *const waiting = delete_stack();
    // The view and its subtree go on top of the views already waiting, and only they are freed.
    odj_delete_view(view);
    free_deleted_down_to(waiting);
}

void odj_view_delete_stack_clear() { delete_stack() = nullptr; }
