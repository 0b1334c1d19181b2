#include "oxeldj/ui/view/odj_log_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <string>

#include "oxeldj/system/odj_fs.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/view/odj_label_view.h"
#include "oxeldj/ui/view/odj_modal_view.h"
#include "oxeldj/ui/view/odj_scroll_view.h"
#include "ui/view/odj_view_kind.h"

namespace {

// A bracketed time stamp and the blank after it.
constexpr std::size_t kStampLength = 14;
constexpr std::size_t kTailLines = 20;
// LOG looks at the file again on the frame after this many frames without new lines.
constexpr int32_t kFramesBetweenLooks = 120;

odj_log_view_state_t *log_of(odj_view_t *view) { return odj_view_state_of<odj_log_view_state_t>(view); }

// Opens a regular file for reading. Anything else (a FIFO, a device) could block the UI thread or
// never end, so it is refused; opening without blocking keeps a FIFO from stalling the open itself.
std::FILE *open_regular(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE *fp = ::fdopen(fd, "r");
    if (!fp) ::close(fd);
    return fp;
}

void close_file(odj_log_view_state_t *s) {
    if (s->log_fp) std::fclose(s->log_fp);
    s->log_fp = nullptr;
}

// Reads the next line into log_line; false at the end of the file. A line longer than the buffer
// keeps its start and the rest is skipped, so it stays one row. With `wait_for_newline` a last line
// without its newline is still being written: it is left for the next look (false) rather than
// shown in two pieces.
bool read_line(odj_log_view_state_t *s, bool wait_for_newline) {
    std::FILE *fp = s->log_fp;
    const off_t start = ::ftello(fp);
    if (!std::fgets(s->log_line, sizeof s->log_line, fp)) return false;
    // Counted by the file position, not strlen: a NUL byte in the line must not hide its newline.
    const off_t got = ::ftello(fp) - start;
    if (got > 0 && s->log_line[got - 1] == '\n') return true;
    int c;
    while ((c = std::fgetc(fp)) != EOF && c != '\n') {
    }
    if (c == EOF && wait_for_newline) {
        std::clearerr(fp);
        ::fseeko(fp, start, SEEK_SET);
        return false;
    }
    return true;
}

// The text of a row, in place: newlines become blanks; a line that starts with "[" loses its time
// stamp. A shorter "[" line carries no stamp and is shown whole rather than emptied.
const char *row_text(char *line) {
    std::size_t n = 0;
    for (; line[n]; ++n)
        if (line[n] == '\n' || line[n] == '\r') line[n] = ' ';
    return line[0] == '[' && n >= kStampLength ? line + kStampLength : line;
}

// Rows stack downwards from the content's end.
void add_row(odj_log_view_state_t *s, const char *text) {
    if (!s->scroll_view) return;
    odj_point_t end{};
    odj_scroll_view_get_size(s->scroll_view, &end);
    odj_view_t *label = odj_new_label_view(text, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    if (!label) return;
    label->frame.x = 1;
    label->frame.y = end.y;
    odj_scroll_view_add_subview(s->scroll_view, label);
}

// The content's bottom edge to the view's bottom.
void scroll_to_end(odj_log_view_state_t *s) {
    if (!s->scroll_view) return;
    odj_point_t end{};
    odj_scroll_view_get_size(s->scroll_view, &end);
    odj_scroll_view_to_point(s->scroll_view, {0, end.y - s->scroll_view->frame.h});
}

// TAIL and CAT: the file's last `keep` lines at once, then the file is closed.
void show_file(odj_log_view_state_t *s, std::size_t keep) {
    std::deque<std::string> rows;
    while (s->log_fp && read_line(s, false)) {
        rows.emplace_back(row_text(s->log_line));
        if (rows.size() > keep) rows.pop_front();
    }
    close_file(s);
    for (const std::string &row : rows) add_row(s, row.c_str());
}

// Starts over with an empty column: the file now holds less than was shown, so it was cleared or
// replaced and the rows shown no longer belong to it.
void forget_rows(odj_view_t *view, odj_log_view_state_t *s) {
    const odj_rect_t frame = s->scroll_view ? s->scroll_view->frame : odj_rect_t{};
    if (s->scroll_view) odj_remove_subview_of(view, s->scroll_view);
    s->scroll_view = odj_new_scroll_view(&frame);
    if (s->scroll_view) odj_add_subview(view, s->scroll_view);
    s->log_offset = 0;
}

// LOG's next look: the file reopened where the last one ended.
bool look_again(odj_view_t *view, odj_log_view_state_t *s) {
    std::FILE *fp = open_regular(s->log_path);
    if (!fp) return false;
    struct stat st;
    if (::fstat(::fileno(fp), &st) == 0 && st.st_size < s->log_offset) forget_rows(view, s);
    if (::fseeko(fp, s->log_offset, SEEK_SET) != 0) {
        std::fclose(fp);
        return false;
    }
    s->log_fp = fp;
    return true;
}

// LOG: one line per frame while there are lines; after the end, another look every so often that
// adds only what was written since.
void follow_file(odj_view_t *view, odj_log_view_state_t *s) {
    if (!s->log_fp) {
        if (s->log_counter++ <= kFramesBetweenLooks) return;
        s->log_counter = 0;
        if (!look_again(view, s)) return;
    }
    if (!read_line(s, true)) {
        close_file(s);
        return;
    }
    s->log_offset = ::ftello(s->log_fp);
    add_row(s, row_text(s->log_line));
    scroll_to_end(s);
}

// The scroll view paints the screen black under the rows.
void draw_log(odj_view_t *view, odj_view_clip_t *) {
    odj_log_view_state_t *s = log_of(view);
    switch (s->type) {
        case ODJ_LOG_VIEW_TYPE_LOG: follow_file(view, s); return;
        case ODJ_LOG_VIEW_TYPE_TAIL:
        case ODJ_LOG_VIEW_TYPE_CAT:
            if (!s->needs_layout_update) return;
            s->needs_layout_update = false;
            show_file(s, s->type == ODJ_LOG_VIEW_TYPE_TAIL ? kTailLines : std::numeric_limits<std::size_t>::max());
            if (s->type == ODJ_LOG_VIEW_TYPE_TAIL) scroll_to_end(s);
            return;
        case ODJ_LOG_VIEW_CMD: return;
    }
}

void handle_log_event(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked || odj_view_is_leaving(view)) return;
    odj_log_view_state_t *s = log_of(view);
    const float step = float(event->i_val);
    switch (event->id) {
        case ODJ_UI_CONTROL_JOG_ADJUST_0: odj_scroll_view_by_point(s->scroll_view, {0, step}); break;
        case ODJ_UI_CONTROL_TONE_1_ADJUST_0: odj_scroll_view_by_point(s->scroll_view, {2 * step, 0}); break;
        case ODJ_UI_CONTROL_TONE_2_ADJUST_0: odj_scroll_view_by_point(s->scroll_view, {0, 2 * step}); break;
        case ODJ_UI_CONTROL_JOG_RELEASE_0:
        case ODJ_UI_CONTROL_NAV_RELEASE_0:
            std::printf("popping from: %p\n", static_cast<void *>(s->parent_view));
            if (s->parent_view) odj_pop_subview_of(s->parent_view, true);
            break;
        default: return;
    }
    event->blocked = true;
}

void free_log_state(odj_view_t *view) {
    close_file(log_of(view));
    odj_view_free_state(view);
}

}  // namespace

odj_view_t *odj_new_log_view(const char *path, odj_log_view_type_t type, odj_view_t *parent, const odj_rect_t *frame) {
    const char *file = path ? path : "";
    odj_file_ptr fp;
    if (type != ODJ_LOG_VIEW_CMD) fp.reset(open_regular(file));
    // A cut path would name another file: one that does not fit is not opened at all.
    if (std::strlen(file) >= sizeof odj_log_view_state_t::log_path || (type != ODJ_LOG_VIEW_CMD && !fp)) {
        std::printf("failed to open: %s\n", file);
        return nullptr;
    }
    odj_view_ptr owner(odj_new_modal_view(odj_modal_rect()));
    if (!owner || !odj_view_replace_state<odj_log_view_state_t>(owner.get())) return nullptr;
    odj_view_t *view = owner.release();
    view->type = ODJ_VIEW_LOG;
    view->map = ODJ_CONTROL_MAP_SETTINGS_PANEL;
    view->handle_control_event = handle_log_event;
    view->deinit_state = free_log_state;
    // CMD keeps the modal's black screen.
    if (type != ODJ_LOG_VIEW_CMD) view->draw = draw_log;
    odj_log_view_state_t *s = log_of(view);
    s->type = type;
    s->parent_view = parent;
    std::snprintf(s->log_path, sizeof s->log_path, "%s", file);
    s->log_fp = fp.release();
    s->needs_layout_update = true;
    s->scroll_view = odj_new_scroll_view(frame);
    if (!odj_view_adopt_parts(view, {s->scroll_view})) return nullptr;
    return view;
}
