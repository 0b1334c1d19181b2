/*
 * Gives the settings panel its rows for this generation from one constant table. The USB and
 * Software pages are made by functions that take no exit callback, so small adapters store it in
 * the new page, while the UI and Developer entries name their constructors directly.
 */
#include "oxeldj/gen2/ui/odj_settings_panel_rows.h"

#include <iterator>

#include "oxeldj/gen2/ui/odj_settings_software_panel.h"
#include "oxeldj/gen2/ui/odj_usb_status_view.h"
#include "oxeldj/ui/panel/odj_settings_developer_panel.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"

namespace odj_gen2 {
namespace settings_panel_rows {
namespace {

// The root closes the pages it pushed through their common fields' exit callback.
odj_view_t *usb_page(odj_settings_page_exit_fn exit_cb) {
    odj_view_t *page = odj_new_usb_status_view();
    // A page that could not be made is passed on as null, with no state touched.
    if (page) odj_usb_status_view_state(page)->page.exit_cb = exit_cb;
    return page;
}

odj_view_t *software_page(odj_settings_page_exit_fn exit_cb) {
    odj_view_t *page = odj_new_settings_software_panel();
    if (page) odj_settings_software_panel_state(page)->page.exit_cb = exit_cb;
    return page;
}

constexpr odj_settings_panel_row_t kRows[] = {
    {"UI", "ui_btn", odj_new_settings_ui_panel},
    {"USB", "usb_btn", usb_page},
    {"Software", nullptr, software_page},
    {"Developer", nullptr, odj_new_settings_developer_panel},
};

}  // namespace
}  // namespace settings_panel_rows

void odj_settings_panel_gen2_register() {
    // The table has static storage, so its address stays valid for the whole run.
    odj_settings_panel_set_rows(settings_panel_rows::kRows, int(std::size(settings_panel_rows::kRows)));
}

}  // namespace odj_gen2
