/*
 * Makes no view: the caller gets null for every argument.
 */
#include "oxeldj/ui/view/odj_scope_view.h"

odj_view_t *odj_new_scope_view(odj_soundcard_t *, odj_soundcard_node_name_t) { return nullptr; }
