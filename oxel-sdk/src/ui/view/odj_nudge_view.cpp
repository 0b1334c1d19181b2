/*
 * The constructor returns null for any deck, so callers must test the result.
 */
#include "oxeldj/ui/view/odj_nudge_view.h"

odj_view_t *odj_new_nudge_view(struct odj_deck *) { return nullptr; }
