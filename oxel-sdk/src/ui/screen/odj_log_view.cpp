#include "oxeldj/ui/screen/odj_log_view.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <new>

#include "oxeldj/system/odj_fs.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_scroll_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

// The file's lines as far as they are known, and the rows that show some of them. UI thread only.
struct odj_log_lines {
    std::deque<int64_t> starts;  // where each line known so far begins, in file order; grows at
                                 // either end without copying what it holds
    int64_t scan_at = 0;         // CAT, LOG: where reading goes on; TAIL: where looking back goes on
    int64_t line_at = 0;         // CAT, LOG: where the line being read began
    bool at_end = false;         // LOG: the end was reached; the next look is awaited
    bool tail_started = false;   // TAIL: the look back has its starting point
    int64_t first_row = 0;       // the line of the scroll view's bottom subview
    int64_t row_count = 0;       // the rows made: lines first_row on, in order
    float row_h = -1;            // a row's height; below 0 until measured
};

namespace {

// A bracketed time stamp and the blank after it.
constexpr std::size_t kStampLength = 14;
constexpr std::size_t kTailLines = 20;
// LOG looks at the file again on the frame after this many frames without new lines.
constexpr int32_t kFramesBetweenLooks = 120;
// What one frame reads of the file to find its lines, at most: a 5 MB file takes 80 frames, and no
// frame waits for more than a 64 KiB read (and the rows it makes).
constexpr int64_t kReadPerFrame = 64 * 1024;
// What the view reads of a file going forwards, at most: its start is shown, and a file with no
// end in sight (a huge one, a kernel file that reads on and on) stops being read there.
constexpr int64_t kMostShown = 8 * 1024 * 1024;
constexpr std::size_t kChunk = 4096;
// The rows kept made: a few screens' worth around the one in view, so that a file of any length
// costs a frame no more than a short one; a file this short has all its rows.
constexpr int64_t kWindowRows = 32;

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

// Bytes of the file at `at`, by position: the view reads any part of the file in any order. -1 on
// an error, fewer than asked at its end.
ssize_t read_at(odj_log_view_state_t *s, char *buf, std::size_t n, int64_t at) {
    if (!s->log_fp) return -1;
    ssize_t got;
    do {
        got = ::pread(::fileno(s->log_fp), buf, n, off_t(at));
    } while (got < 0 && errno == EINTR);
    return got;
}

// Reads on from where the last slice stopped and notes each line whose newline it finds, until
// `max_lines` are noted, a frame's share is read or the file ends (`at_end`; a last line without its
// newline is then left to the caller). The file ends for the view where its shown part does.
// Returns the lines noted.
std::size_t read_forward(odj_log_view_state_t *s, std::size_t max_lines, bool *at_end) {
    odj_log_lines &l = *s->lines;
    char buf[kChunk];
    std::size_t noted = 0;
    *at_end = l.scan_at >= kMostShown;
    for (int64_t left = std::min(kReadPerFrame, kMostShown - l.scan_at); left > 0 && noted < max_lines;) {
        const ssize_t got = read_at(s, buf, std::size_t(std::min<int64_t>(left, kChunk)), l.scan_at);
        if (got <= 0) {
            *at_end = true;
            break;
        }
        left -= got;
        const char *p = buf;
        const char *const end = buf + got;
        while (noted < max_lines) {
            const void *nl = std::memchr(p, '\n', std::size_t(end - p));
            if (!nl) {
                p = end;
                break;
            }
            l.starts.push_back(l.line_at);
            ++noted;
            p = static_cast<const char *>(nl) + 1;
            l.line_at = l.scan_at + (p - buf);
        }
        l.scan_at += p - buf;
    }
    return noted;
}

// CAT: a frame's share of the file; at its end a last line without its newline is a line too.
void read_whole_file(odj_log_view_state_t *s) {
    odj_log_lines &l = *s->lines;
    bool at_end = false;
    read_forward(s, std::numeric_limits<std::size_t>::max(), &at_end);
    if (!at_end) return;
    if (l.line_at < l.scan_at) l.starts.push_back(l.line_at);
    s->needs_layout_update = false;
}

// TAIL: looks back from the end of the file as it was on the first draw, a frame's share at a time,
// for where its last kTailLines lines begin. A newline is where the next line begins, unless it is
// the file's last byte.
void find_tail(odj_log_view_state_t *s) {
    odj_log_lines &l = *s->lines;
    if (!l.tail_started) {
        struct stat st;
        l.scan_at = s->log_fp && ::fstat(::fileno(s->log_fp), &st) == 0 ? int64_t(st.st_size) - 1 : -1;
        l.tail_started = true;
    }
    char buf[kChunk];
    for (int64_t left = kReadPerFrame; left > 0 && l.starts.size() < kTailLines && l.scan_at > 0;) {
        const int64_t from = std::max<int64_t>(0, l.scan_at - std::min<int64_t>(left, kChunk));
        const ssize_t got = read_at(s, buf, std::size_t(l.scan_at - from), from);
        if (got != l.scan_at - from) {
            l.scan_at = 0;  // the file shrank or cannot be read: what was found is what there is
            break;
        }
        left -= got;
        for (ssize_t i = got - 1; i >= 0 && l.starts.size() < kTailLines; --i)
            if (buf[i] == '\n') l.starts.push_front(from + i + 1);
        l.scan_at = from;
    }
    if (l.starts.size() < kTailLines && l.scan_at > 0) return;
    if (l.starts.size() < kTailLines && l.scan_at == 0) l.starts.push_front(0);
    s->needs_layout_update = false;
}

// The text of a row, in place: newlines become blanks; a line that starts with "[" loses its time
// stamp. A shorter "[" line carries no stamp and is shown whole rather than emptied.
const char *row_text(char *line) {
    std::size_t n = 0;
    for (; line[n]; ++n)
        if (line[n] == '\n' || line[n] == '\r') line[n] = ' ';
    return line[0] == '[' && n >= kStampLength ? line + kStampLength : line;
}

// Every row has the height of the font's line, whatever its text.
float row_height(odj_log_lines &l) {
    if (l.row_h < 0) {
        SDL_Texture *tex = nullptr;
        int32_t w = 0, h = 0;
        odj_render_text(" ", ODJ_FONT_6, kWhite, &tex, &w, &h);
        if (tex) SDL_DestroyTexture(tex);
        l.row_h = float(h);
    }
    return l.row_h;
}

// The row of line `line`, in its place in the column: the line's start, at most 1023 bytes, up to
// and with its newline. A longer line keeps its start, so it stays one row.
odj_view_t *make_row(odj_log_view_state_t *s, int64_t line) {
    odj_log_lines &l = *s->lines;
    const ssize_t got = read_at(s, s->log_line, sizeof s->log_line - 1, l.starts[std::size_t(line)]);
    std::size_t n = got > 0 ? std::size_t(got) : 0;
    // Found by its byte, not strlen: a NUL byte in the line must not hide its newline.
    if (const void *nl = std::memchr(s->log_line, '\n', n))
        n = std::size_t(static_cast<const char *>(nl) - s->log_line) + 1;
    s->log_line[n] = '\0';
    odj_view_t *label = odj_new_label_view(row_text(s->log_line), ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite);
    if (!label) return nullptr;
    label->frame.x = 1;
    label->frame.y = float(line) * l.row_h;
    return label;
}

// Makes the rows of lines [first, end) and drops the others, keeping those already made; the
// scroll view's subviews stay in line order.
void keep_rows(odj_log_view_state_t *s, int64_t first, int64_t end) {
    odj_view_t *sv = s->scroll_view;
    odj_log_lines &l = *s->lines;
    int64_t made_first = l.first_row, made_end = l.first_row + l.row_count;
    if (made_end <= first || made_first >= end) {
        while (sv->subviews) odj_remove_subview_of(sv, sv->subviews);
        made_first = made_end = first;
    }
    for (; made_first < first; ++made_first) odj_remove_subview_of(sv, sv->subviews);
    for (; made_end > end; --made_end) odj_remove_subview_of(sv, sv->top_subview);
    for (; made_first > first; --made_first) {
        odj_view_t *row = make_row(s, made_first - 1);
        if (!row) break;
        odj_add_bottom_subview_to(sv, row);
    }
    for (; made_end < end; ++made_end) {
        odj_view_t *row = make_row(s, made_end);
        if (!row) break;
        odj_add_subview(sv, row);
    }
    l.first_row = made_first;
    l.row_count = made_end - made_first;
}

// The column is as long as the lines known so far, whether their rows are made or not.
void set_extent(odj_log_view_state_t *s) {
    if (!s->scroll_view) return;
    odj_point_t size{};
    odj_scroll_view_get_size(s->scroll_view, &size);
    odj_scroll_view_set_size(s->scroll_view, {size.x, float(s->lines->starts.size()) * row_height(*s->lines)});
}

// Rows are made for the lines near the part of the column in view: a window that moves only when
// what is in view leaves it.
void lay_out_rows(odj_log_view_state_t *s) {
    odj_view_t *sv = s->scroll_view;
    if (!sv || !s->lines) return;
    odj_log_lines &l = *s->lines;
    const int64_t count = int64_t(l.starts.size());
    const float h = row_height(l);
    int64_t first = 0, end = std::min(count, kWindowRows);
    if (h > 0 && count > kWindowRows) {
        // Where the rows are drawn this frame: the scroll view moves towards its target in its own
        // draw, after this one.
        const odj_scroll_offset_t &o = sv->subview_clip.scroll_offset;
        const float top = -(o.cur_y + (o.set_y - o.cur_y) * odj_scroll_view_ease_factor());
        const int64_t seen_first = std::clamp<int64_t>(int64_t(std::floor(top / h)), 0, count - 1);
        const int64_t seen_end =
            std::clamp<int64_t>(int64_t(std::ceil((top + sv->frame.h) / h)), seen_first + 1, count);
        if (seen_first >= l.first_row && seen_end <= l.first_row + l.row_count) return;
        const int64_t margin = std::max<int64_t>(0, (kWindowRows - (seen_end - seen_first)) / 2);
        first = std::clamp<int64_t>(seen_first - margin, 0, count - kWindowRows);
        end = first + kWindowRows;
    }
    keep_rows(s, first, end);
}

// The content's bottom edge to the view's bottom.
void scroll_to_end(odj_log_view_state_t *s) {
    if (!s->scroll_view) return;
    odj_point_t end{};
    odj_scroll_view_get_size(s->scroll_view, &end);
    odj_scroll_view_to_point(s->scroll_view, {0, end.y - s->scroll_view->frame.h});
}

// Starts over with an empty column: the file now holds less than was shown, so it was cleared or
// replaced and the rows shown no longer belong to it.
void forget_rows(odj_view_t *view, odj_log_view_state_t *s) {
    const odj_rect_t frame = s->scroll_view ? s->scroll_view->frame : odj_rect_t{};
    if (s->scroll_view) odj_remove_subview_of(view, s->scroll_view);
    s->scroll_view = odj_new_scroll_view(&frame);
    if (s->scroll_view) odj_add_subview(view, s->scroll_view);
    s->log_offset = 0;
    odj_log_lines &l = *s->lines;
    l.starts.clear();
    l.first_row = l.row_count = 0;
}

// LOG's next look: the file opened again (it may have been replaced), reading on where the last
// look ended.
bool look_again(odj_view_t *view, odj_log_view_state_t *s) {
    std::FILE *fp = open_regular(s->log_path);
    if (!fp) return false;
    struct stat st;
    const bool shrank = ::fstat(::fileno(fp), &st) == 0 && st.st_size < s->log_offset;
    close_file(s);
    s->log_fp = fp;
    if (shrank) forget_rows(view, s);
    s->lines->scan_at = s->lines->line_at = s->log_offset;
    s->lines->at_end = false;
    return true;
}

// LOG: one line per frame while there are lines; after the end, another look every so often that
// adds only what was written since. A line being written waits for its newline. True when a line
// was added.
bool follow_file(odj_view_t *view, odj_log_view_state_t *s) {
    odj_log_lines &l = *s->lines;
    if (l.at_end) {
        if (s->log_counter++ <= kFramesBetweenLooks) return false;
        s->log_counter = 0;
        if (!look_again(view, s)) return false;
    }
    bool at_end = false;
    if (read_forward(s, 1, &at_end) == 0) {
        if (at_end) {
            l.at_end = true;
            l.scan_at = l.line_at;
        }
        return false;
    }
    s->log_offset = l.line_at;
    return true;
}

// Reads the frame's share of the file, then makes the rows near the view. The scroll view paints
// the screen black under the rows.
void draw_log(odj_view_t *view, odj_view_clip_t *) {
    odj_log_view_state_t *s = log_of(view);
    if (!s->lines) return;
    bool to_end = false;
    try {
        switch (s->type) {
        case ODJ_LOG_VIEW_TYPE_LOG: to_end = follow_file(view, s); break;
        case ODJ_LOG_VIEW_TYPE_CAT:
            if (s->needs_layout_update) read_whole_file(s);
            break;
        case ODJ_LOG_VIEW_TYPE_TAIL:
            if (!s->needs_layout_update) break;
            find_tail(s);
            // Its lines are found from the end, so they are shown once all are found.
            if (s->needs_layout_update) return;
            to_end = true;
            break;
        case ODJ_LOG_VIEW_CMD: return;
        }
    } catch (const std::bad_alloc &) {
        // No memory for more lines: the file is shown as far as it was read.
        s->needs_layout_update = false;
        s->lines->at_end = true;
    }
    set_extent(s);
    if (to_end) scroll_to_end(s);
    lay_out_rows(s);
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

// The line record, or NULL without memory (its list allocates as it is made).
odj_log_lines *new_lines() noexcept {
    try {
        return new odj_log_lines{};
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

void free_log_state(odj_view_t *view) {
    close_file(log_of(view));
    delete log_of(view)->lines;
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
    if (type != ODJ_LOG_VIEW_CMD) s->lines = new_lines();
    s->scroll_view = odj_new_scroll_view(frame);
    if (type != ODJ_LOG_VIEW_CMD && !s->lines) {
        if (s->scroll_view) odj_free_view(s->scroll_view);
        odj_free_view(view);
        return nullptr;
    }
    if (!odj_view_adopt_parts(view, {s->scroll_view})) return nullptr;
    return view;
}
