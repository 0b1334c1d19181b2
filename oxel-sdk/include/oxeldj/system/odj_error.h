// Result codes, error markers and the SIGSEGV crash handler.
#pragma once

#include <atomic>

// Returned by most SDK operations; ODJ_ERROR_OKAY is success.
typedef enum {
    ODJ_ERROR_UNKNOWN = 0,
    ODJ_ERROR_OKAY = 1,
    ODJ_ERROR_NOT_INITIALIZED = 2,
    ODJ_ERROR_MISSING = 3,
    ODJ_ERROR_MISSING_DEPENDENCY = 4,
    ODJ_ERROR_EMPTY = 5,
    ODJ_ERROR_FULL = 6,
    ODJ_ERROR_SYS_ERROR = 7,
    ODJ_ERROR_NO_REG_RECORD = 8,
    ODJ_ERROR_BAD_REG_RECORD = 9,
    ODJ_ERROR_CRASHED = 10,
    ODJ_ERROR_NOEXEC = 11,
    ODJ_ERROR_FIRST_CRASH = 12,
    ODJ_ERROR_SDL_FAILED = 13,
    ODJ_ERROR_MISSING_GFX_RESOURCE = 14,
    ODJ_ERROR_NO_SPACE = 15,
    ODJ_ERROR_BAD_FILESIZE = 16,
    ODJ_ERROR_BAD_DIR = 17,
    ODJ_ERROR_BAD_PERMS = 18,
    ODJ_ERROR_FILE_EXISTS = 19,
    ODJ_ERROR_FILE_MISSING = 20,
    ODJ_ERROR_FAILED_COPY = 21,
    ODJ_ERROR_BAD_MANIFEST = 22,
    ODJ_ERROR_INVALID_EXE = 23,
    ODJ_ERROR_CORRUPT = 24,
    ODJ_ERROR_ROLLBACK = 25,
    ODJ_ERROR_LIBRARY_DB_ERROR = 26,
    ODJ_ERROR_MISSING_LIBRARY_DB = 27,
    ODJ_ERROR_LIBRARY_EMPTY = 28,
    ODJ_ERROR_LIBRARY_BAD_METADATA = 29,
    ODJ_ERROR_LIBRARY_BAD_FILEPATH = 30,
    ODJ_ERROR_LIBRARY_MISSING_SONG = 31,
    ODJ_ERROR_LIBRARY_QUERY_OKAY = 32,
    ODJ_ERROR_LIBRARY_NO_RESULTS = 33,
    ODJ_ERROR_BAD_AUDIO_ENCODING = 34,
    ODJ_ERROR_COUNT = 35,
    ODJ_ERROR_BAD_COMMAND = 36,
    ODJ_ERROR_BAD_STATUS = 37,
    ODJ_USB_ALREADY_IN_MODE = 38,
    ODJ_ERROR_USB_BAD_GADGET_CONFIG = 39,
    ODJ_ERROR_USB_DEVICE_DB_ERROR = 40,
    ODJ_ERROR_MISSING_USB_DEVICE_DB = 41,
    ODJ_ERROR_USB_DEVICE_EMPTY = 42,
    ODJ_ERROR_SOUNDCARD_DB_ERROR = 43,
    ODJ_ERROR_SOUNDCARD_DB_NO_RECORD = 44,
} odj_error_type_t;

// Returned by the registry, the installer, file operations and start-up checks; also stored in
// install records and launch requests. Shares names with odj_error_type_t but not values from 5 on.
typedef enum {
    ODJ_HEALTH_STATUS_UNKNOWN = 0,
    ODJ_HEALTH_STATUS_OKAY = 1,
    ODJ_HEALTH_STATUS_NOT_INITIALIZED = 2,
    ODJ_HEALTH_STATUS_MISSING = 3,
    ODJ_HEALTH_STATUS_MISSING_DEPENDENCY = 4,
    ODJ_HEALTH_STATUS_SYS_ERROR = 5,
    ODJ_HEALTH_STATUS_NO_REG_RECORD = 6,
    ODJ_HEALTH_STATUS_BAD_REG_RECORD = 7,
    ODJ_HEALTH_STATUS_CRASHED = 8,
    ODJ_HEALTH_STATUS_NOEXEC = 9,
    ODJ_HEALTH_STATUS_FIRST_CRASH = 10,
    ODJ_HEALTH_STATUS_SDL_FAILED = 11,
    ODJ_HEALTH_STATUS_MISSING_GFX_RESOURCE = 12,
    ODJ_HEALTH_STATUS_NO_SPACE = 13,
    ODJ_HEALTH_STATUS_BAD_FILESIZE = 14,
    ODJ_HEALTH_STATUS_BAD_DIR = 15,
    ODJ_HEALTH_STATUS_BAD_PERMS = 16,
    ODJ_HEALTH_STATUS_FILE_EXISTS = 17,
    ODJ_HEALTH_STATUS_FILE_MISSING = 18,
    ODJ_HEALTH_STATUS_BAD_MANIFEST = 19,
    ODJ_HEALTH_STATUS_INVALID_EXE = 20,
    ODJ_HEALTH_STATUS_CORRUPT = 21,
    ODJ_HEALTH_STATUS_ROLLBACK = 22,
    ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR = 23,
    ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB = 24,
    ODJ_HEALTH_STATUS_LIBRARY_EMPTY = 25,
    ODJ_HEALTH_STATUS_LIBRARY_BAD_METADATA = 26,
    ODJ_HEALTH_STATUS_LIBRARY_BAD_FILEPATH = 27,
    ODJ_HEALTH_STATUS_MISSING_SONG = 28,
} odj_health_status_t;

// The activity a thread declares before risky work; the crash handler prints its name.
typedef enum {
    ODJ_ERROR_MARKER_UNCLAIMED = 0,
    ODJ_ERROR_MARKER_VIEW_ADD = 1,
    ODJ_ERROR_MARKER_VIEW_REMOVE = 2,
    ODJ_ERROR_MARKER_VIEW_DEINIT = 3,
    ODJ_ERROR_MARKER_VIEW_DRAW = 4,
    ODJ_ERROR_MARKER_DB = 5,
    ODJ_ERROR_MARKER_DECK_INIT = 6,
    ODJ_ERROR_MARKER_DECK_UPDATE = 7,
    ODJ_ERROR_MARKER_DECODE_UPDATE = 8,
    ODJ_ERROR_MARKER_DECODE_WINDOW = 9,
    ODJ_ERROR_MARKER_HANDLE_EVENT = 10,
    ODJ_ERROR_MARKER_DEBUG = 11,
    ODJ_ERROR_MARKER_RECORD_UPDATE = 12,
    ODJ_ERROR_MARKER_COUNT = 13,
} odj_error_marker_t;

// The process-wide error state: the activity most recently declared by any thread (last writer
// wins). Atomic because every thread writes it and the crash handler reads it.
typedef struct {
    std::atomic<odj_error_marker_t> marker;
} odj_error_state_t;

// The singleton. The first call installs the SIGSEGV handler (and an alternate signal stack for the
// calling thread) with the marker at ODJ_ERROR_MARKER_UNCLAIMED.
odj_error_state_t *odj_error_state();
// Gives the calling thread an alternate signal stack, so the crash handler still runs when the
// thread overflows its stack. The thread launchers call it for their threads; idempotent.
void odj_error_thread_init();
// The printed name of a marker ("unclaimed", "decode update", ...); "unclaimed" for a bad value.
const char *odj_error_marker_name(odj_error_marker_t marker);
// Empty operations.
void odj_error_init(const char *binary_path);
void odj_print_error(odj_error_type_t error);
// Removes /media/internal/logs with everything under it and recreates it with its folders crash,
// usb, activity and debug, then syncs.
void odj_reset_logs();
