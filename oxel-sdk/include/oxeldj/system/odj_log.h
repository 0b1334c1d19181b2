// The subject-and-level logger. The earlier generation (oxel-lib, oxel-drive) has none: there
// odj_log prints every message as a plain line on standard output, without a tag, a filter or
// odj_log_init. The earliest (oxel-sdk-test) carries no logging at all: odj_log drops every line.
#pragma once

typedef enum {
    ODJ_LOG_ANY = 0,
    ODJ_LOG_PLAYBACK = 1,
    ODJ_LOG_UI = 2,
    ODJ_LOG_USB = 3,
    ODJ_LOG_LIBRARY = 4,
    ODJ_LOG_INIT = 5,
    ODJ_LOG_FS = 6,
    ODJ_LOG_RECORDING = 7,
    ODJ_LOG_MIXER = 8,
    ODJ_LOG_SUBJECT_COUNT = 9,
} odj_log_subject_t;

typedef enum {
    ODJ_LOG_NONE = 0,
    ODJ_LOG_DEBUG = 1,
    ODJ_LOG_MSG = 2,
    ODJ_LOG_ERROR = 3,
    ODJ_LOG_CRASH = 4,
} odj_log_level_t;

typedef struct {
    odj_log_level_t log_level;
    int subject_masks;
    bool log_printf;
    bool log_to_file;
} odj_log_settings_t;

void odj_log_init();
void odj_log_refresh_settings();
void odj_log(odj_log_subject_t subject, odj_log_level_t level, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Where a passing line goes besides standard output: the on-screen log widget installs itself here
// when it exists. Called from any thread; the sink must be safe for that.
typedef void (*odj_log_line_sink_t)(const char *line);
void odj_log_set_line_sink(odj_log_line_sink_t sink);

int odj_cur_log_num(odj_log_subject_t subject);
int odj_new_log_num(odj_log_subject_t subject);
void odj_put_cur_log(odj_log_subject_t subject, char *line1, char *line2, char *line3);
void odj_process_latest_crash_log_file();
