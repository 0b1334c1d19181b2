// Result codes, error markers and the SIGSEGV crash handler.
#pragma once

#include <atomic>

// Returned by most SDK operations; ODJ_ERROR_OKAY is success. Scoped, as is odj_health_status_t,
// so that the two families, whose values differ, never meet in a comparison or an assignment, nor
// pass for a bare int; the ODJ_ERROR_* names below are what code writes.
enum class odj_error_type_t : int {
    UNKNOWN = 0,
    OKAY = 1,
    NOT_INITIALIZED = 2,
    MISSING = 3,
    MISSING_DEPENDENCY = 4,
    EMPTY = 5,
    FULL = 6,
    SYS_ERROR = 7,
    NO_REG_RECORD = 8,
    BAD_REG_RECORD = 9,
    CRASHED = 10,
    NOEXEC = 11,
    FIRST_CRASH = 12,
    SDL_FAILED = 13,
    MISSING_GFX_RESOURCE = 14,
    NO_SPACE = 15,
    BAD_FILESIZE = 16,
    BAD_DIR = 17,
    BAD_PERMS = 18,
    FILE_EXISTS = 19,
    FILE_MISSING = 20,
    FAILED_COPY = 21,
    BAD_MANIFEST = 22,
    INVALID_EXE = 23,
    CORRUPT = 24,
    ROLLBACK = 25,
    LIBRARY_DB_ERROR = 26,
    MISSING_LIBRARY_DB = 27,
    LIBRARY_EMPTY = 28,
    LIBRARY_BAD_METADATA = 29,
    LIBRARY_BAD_FILEPATH = 30,
    LIBRARY_MISSING_SONG = 31,
    LIBRARY_QUERY_OKAY = 32,
    LIBRARY_NO_RESULTS = 33,
    BAD_AUDIO_ENCODING = 34,
    COUNT = 35,
    BAD_COMMAND = 36,
    BAD_STATUS = 37,
    USB_ALREADY_IN_MODE = 38,
    USB_BAD_GADGET_CONFIG = 39,
    USB_DEVICE_DB_ERROR = 40,
    MISSING_USB_DEVICE_DB = 41,
    USB_DEVICE_EMPTY = 42,
    SOUNDCARD_DB_ERROR = 43,
    SOUNDCARD_DB_NO_RECORD = 44,
    OUT_OF_MEMORY = 45,
};

inline constexpr odj_error_type_t ODJ_ERROR_UNKNOWN = odj_error_type_t::UNKNOWN;
inline constexpr odj_error_type_t ODJ_ERROR_OKAY = odj_error_type_t::OKAY;
inline constexpr odj_error_type_t ODJ_ERROR_NOT_INITIALIZED = odj_error_type_t::NOT_INITIALIZED;
inline constexpr odj_error_type_t ODJ_ERROR_MISSING = odj_error_type_t::MISSING;
inline constexpr odj_error_type_t ODJ_ERROR_MISSING_DEPENDENCY = odj_error_type_t::MISSING_DEPENDENCY;
inline constexpr odj_error_type_t ODJ_ERROR_EMPTY = odj_error_type_t::EMPTY;
inline constexpr odj_error_type_t ODJ_ERROR_FULL = odj_error_type_t::FULL;
inline constexpr odj_error_type_t ODJ_ERROR_SYS_ERROR = odj_error_type_t::SYS_ERROR;
inline constexpr odj_error_type_t ODJ_ERROR_NO_REG_RECORD = odj_error_type_t::NO_REG_RECORD;
inline constexpr odj_error_type_t ODJ_ERROR_BAD_REG_RECORD = odj_error_type_t::BAD_REG_RECORD;
inline constexpr odj_error_type_t ODJ_ERROR_CRASHED = odj_error_type_t::CRASHED;
inline constexpr odj_error_type_t ODJ_ERROR_NOEXEC = odj_error_type_t::NOEXEC;
inline constexpr odj_error_type_t ODJ_ERROR_FIRST_CRASH = odj_error_type_t::FIRST_CRASH;
inline constexpr odj_error_type_t ODJ_ERROR_SDL_FAILED = odj_error_type_t::SDL_FAILED;
inline constexpr odj_error_type_t ODJ_ERROR_MISSING_GFX_RESOURCE = odj_error_type_t::MISSING_GFX_RESOURCE;
inline constexpr odj_error_type_t ODJ_ERROR_NO_SPACE = odj_error_type_t::NO_SPACE;
inline constexpr odj_error_type_t ODJ_ERROR_BAD_FILESIZE = odj_error_type_t::BAD_FILESIZE;
inline constexpr odj_error_type_t ODJ_ERROR_BAD_DIR = odj_error_type_t::BAD_DIR;
inline constexpr odj_error_type_t ODJ_ERROR_BAD_PERMS = odj_error_type_t::BAD_PERMS;
inline constexpr odj_error_type_t ODJ_ERROR_FILE_EXISTS = odj_error_type_t::FILE_EXISTS;
inline constexpr odj_error_type_t ODJ_ERROR_FILE_MISSING = odj_error_type_t::FILE_MISSING;
inline constexpr odj_error_type_t ODJ_ERROR_FAILED_COPY = odj_error_type_t::FAILED_COPY;
inline constexpr odj_error_type_t ODJ_ERROR_BAD_MANIFEST = odj_error_type_t::BAD_MANIFEST;
inline constexpr odj_error_type_t ODJ_ERROR_INVALID_EXE = odj_error_type_t::INVALID_EXE;
inline constexpr odj_error_type_t ODJ_ERROR_CORRUPT = odj_error_type_t::CORRUPT;
inline constexpr odj_error_type_t ODJ_ERROR_ROLLBACK = odj_error_type_t::ROLLBACK;
inline constexpr odj_error_type_t ODJ_ERROR_LIBRARY_DB_ERROR = odj_error_type_t::LIBRARY_DB_ERROR;
inline constexpr odj_error_type_t ODJ_ERROR_MISSING_LIBRARY_DB = odj_error_type_t::MISSING_LIBRARY_DB;
inline constexpr odj_error_type_t ODJ_ERROR_LIBRARY_EMPTY = odj_error_type_t::LIBRARY_EMPTY;
inline constexpr odj_error_type_t ODJ_ERROR_LIBRARY_BAD_METADATA = odj_error_type_t::LIBRARY_BAD_METADATA;
inline constexpr odj_error_type_t ODJ_ERROR_LIBRARY_BAD_FILEPATH = odj_error_type_t::LIBRARY_BAD_FILEPATH;
inline constexpr odj_error_type_t ODJ_ERROR_LIBRARY_MISSING_SONG = odj_error_type_t::LIBRARY_MISSING_SONG;
inline constexpr odj_error_type_t ODJ_ERROR_LIBRARY_QUERY_OKAY = odj_error_type_t::LIBRARY_QUERY_OKAY;
inline constexpr odj_error_type_t ODJ_ERROR_LIBRARY_NO_RESULTS = odj_error_type_t::LIBRARY_NO_RESULTS;
inline constexpr odj_error_type_t ODJ_ERROR_BAD_AUDIO_ENCODING = odj_error_type_t::BAD_AUDIO_ENCODING;
inline constexpr odj_error_type_t ODJ_ERROR_COUNT = odj_error_type_t::COUNT;
inline constexpr odj_error_type_t ODJ_ERROR_BAD_COMMAND = odj_error_type_t::BAD_COMMAND;
inline constexpr odj_error_type_t ODJ_ERROR_BAD_STATUS = odj_error_type_t::BAD_STATUS;
inline constexpr odj_error_type_t ODJ_USB_ALREADY_IN_MODE = odj_error_type_t::USB_ALREADY_IN_MODE;
inline constexpr odj_error_type_t ODJ_ERROR_USB_BAD_GADGET_CONFIG = odj_error_type_t::USB_BAD_GADGET_CONFIG;
inline constexpr odj_error_type_t ODJ_ERROR_USB_DEVICE_DB_ERROR = odj_error_type_t::USB_DEVICE_DB_ERROR;
inline constexpr odj_error_type_t ODJ_ERROR_MISSING_USB_DEVICE_DB = odj_error_type_t::MISSING_USB_DEVICE_DB;
inline constexpr odj_error_type_t ODJ_ERROR_USB_DEVICE_EMPTY = odj_error_type_t::USB_DEVICE_EMPTY;
inline constexpr odj_error_type_t ODJ_ERROR_SOUNDCARD_DB_ERROR = odj_error_type_t::SOUNDCARD_DB_ERROR;
inline constexpr odj_error_type_t ODJ_ERROR_SOUNDCARD_DB_NO_RECORD = odj_error_type_t::SOUNDCARD_DB_NO_RECORD;
inline constexpr odj_error_type_t ODJ_ERROR_OUT_OF_MEMORY = odj_error_type_t::OUT_OF_MEMORY;

// Returned by the registry, the installer, file operations and start-up checks; also stored in
// install records and launch requests. Shares names with odj_error_type_t but not values from 5 on.
enum class odj_health_status_t : int {
    UNKNOWN = 0,
    OKAY = 1,
    NOT_INITIALIZED = 2,
    MISSING = 3,
    MISSING_DEPENDENCY = 4,
    SYS_ERROR = 5,
    NO_REG_RECORD = 6,
    BAD_REG_RECORD = 7,
    CRASHED = 8,
    NOEXEC = 9,
    FIRST_CRASH = 10,
    SDL_FAILED = 11,
    MISSING_GFX_RESOURCE = 12,
    NO_SPACE = 13,
    BAD_FILESIZE = 14,
    BAD_DIR = 15,
    BAD_PERMS = 16,
    FILE_EXISTS = 17,
    FILE_MISSING = 18,
    BAD_MANIFEST = 19,
    INVALID_EXE = 20,
    CORRUPT = 21,
    ROLLBACK = 22,
    LIBRARY_DB_ERROR = 23,
    MISSING_LIBRARY_DB = 24,
    LIBRARY_EMPTY = 25,
    LIBRARY_BAD_METADATA = 26,
    LIBRARY_BAD_FILEPATH = 27,
    MISSING_SONG = 28,
};

inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_UNKNOWN = odj_health_status_t::UNKNOWN;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_OKAY = odj_health_status_t::OKAY;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_NOT_INITIALIZED = odj_health_status_t::NOT_INITIALIZED;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_MISSING = odj_health_status_t::MISSING;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_MISSING_DEPENDENCY = odj_health_status_t::MISSING_DEPENDENCY;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_SYS_ERROR = odj_health_status_t::SYS_ERROR;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_NO_REG_RECORD = odj_health_status_t::NO_REG_RECORD;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_BAD_REG_RECORD = odj_health_status_t::BAD_REG_RECORD;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_CRASHED = odj_health_status_t::CRASHED;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_NOEXEC = odj_health_status_t::NOEXEC;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_FIRST_CRASH = odj_health_status_t::FIRST_CRASH;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_SDL_FAILED = odj_health_status_t::SDL_FAILED;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_MISSING_GFX_RESOURCE = odj_health_status_t::MISSING_GFX_RESOURCE;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_NO_SPACE = odj_health_status_t::NO_SPACE;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_BAD_FILESIZE = odj_health_status_t::BAD_FILESIZE;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_BAD_DIR = odj_health_status_t::BAD_DIR;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_BAD_PERMS = odj_health_status_t::BAD_PERMS;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_FILE_EXISTS = odj_health_status_t::FILE_EXISTS;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_FILE_MISSING = odj_health_status_t::FILE_MISSING;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_BAD_MANIFEST = odj_health_status_t::BAD_MANIFEST;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_INVALID_EXE = odj_health_status_t::INVALID_EXE;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_CORRUPT = odj_health_status_t::CORRUPT;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_ROLLBACK = odj_health_status_t::ROLLBACK;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR = odj_health_status_t::LIBRARY_DB_ERROR;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB = odj_health_status_t::MISSING_LIBRARY_DB;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_LIBRARY_EMPTY = odj_health_status_t::LIBRARY_EMPTY;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_LIBRARY_BAD_METADATA = odj_health_status_t::LIBRARY_BAD_METADATA;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_LIBRARY_BAD_FILEPATH = odj_health_status_t::LIBRARY_BAD_FILEPATH;
inline constexpr odj_health_status_t ODJ_HEALTH_STATUS_MISSING_SONG = odj_health_status_t::MISSING_SONG;

// A result's number: for printing with %d and for the records and files that store it as an integer.
constexpr int odj_result_code(odj_error_type_t result) { return static_cast<int>(result); }
constexpr int odj_result_code(odj_health_status_t status) { return static_cast<int>(status); }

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
