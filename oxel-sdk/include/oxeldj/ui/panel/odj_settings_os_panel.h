// The settings panel's OS page: the installed system's name and version, and an OS update picked
// from the installers folder, checked and, once confirmed, handed to the install view. UI thread only.
//
// The page sits on the System page (which the settings root pushed): its back control pops that
// page, and the install view's failure dialog returns to the settings root. The browser, the
// dialogs and the install view are pushed on the settings root, above the System page.
//
// An update is an image file that the platform's mount script mounts at /mnt/update, holding its
// release record and images. Choosing one mounts it, checks its record and every image it carries
// (plain file names, 8-digit checksums that match) and the free space of /media/internal (two and
// a half times the images' size), and unmounts it again whatever the outcome: only an image that
// passes every check is offered. A refusal is printed and the browser stays for another choice.
#pragma once

#include "oxeldj/ui/panel/odj_settings_panel.h"

// The OS page, or NULL when out of memory.
odj_view_t *odj_new_settings_os_panel(odj_settings_page_exit_fn exit_cb);
// The page's state: `data` the accepted update's release record (an odj_os_sysreg_t the page owns),
// `str` the system's path of its image file, `b` set once an update is accepted. NULL for another
// view.
odj_settings_panel_state_t *odj_settings_os_panel_state(odj_view_t *page);
