// The finish of a recorded take in the earlier generations, which their libraries register with
// the record node (odj_record_post_proc_register, from their installs): the node hands the take's
// temporary file (a RIFF file in the `tmp` folder of the recordings folder) to a thread of its own,
// which copies its audio into the recordings folder under the same name, tagged artist "Oxel" and
// title "Oxel Recording". The temporary file stays where it is; the copy gets its name only when
// whole, and never a name a file has already. No song is stored and the recording's screens are told
// nothing but the take's name: a failed copy is only logged, and the take waits whole in the tmp
// folder.
#pragma once

#include <string>
#include <vector>

#include "oxeldj/signal/pipeline/node/audio/odj_audio_record_remux.h"
#include "oxeldj/system/odj_thread.h"

// Where the record node's takes wait for the thread (below the root).
inline constexpr const char *ODJ_RECORD_POST_PROC_TMP_FOLDER = "/media/internal/recordings/tmp";

// Takes for the thread, copied in this order: the rooted paths of their temporary files.
struct odj_record_post_proc_take_t {
    std::vector<std::string> tmp_paths;
};

// Starts `thread_main` with `arg` on a new thread with default attributes, keeping its handle;
// returns pthread_create's result (0: it runs). A thread launched before is joined first, so takes
// are copied one after another, never two at once, and no thread is left unjoined. Called from one
// thread at a time (the thread making the record node, then its processing thread).
int odj_thread_launch_record_post_proc_cycle(odj_thread_main thread_main, void *arg);
// Waits for the last launched thread, if any (at the process's end, and in tests).
void odj_record_post_proc_join();

// The thread: copies the takes (an odj_record_post_proc_take_t it owns and deletes) into the
// recordings folder one after another, printing for each "_odj_audio_record_processing_thread_main",
// the steps ("0", "0.1", "1" ... "9") and, when the copy is whole, "record_node done writing wav".
void *_odj_audio_record_processing_thread_main(void *take);

// The thread's work on the calling thread: the copy of `tmp_path` to the recordings folder. A file
// already there under the take's name is left as it is, and the copy is dropped (WRITE_FAILED).
[[nodiscard]] odj_audio_record_remux_result_t odj_record_post_proc_run(const std::string &tmp_path);
// The rooted path the take at `tmp_path` is copied to: the recordings folder and its base name.
std::string odj_record_post_proc_output_path(const std::string &tmp_path);

// The record node's finish in these generations (its finish hook): moves the finished cache to
// "recording_%03d.wav" in the tmp folder, numbered `*number` or, when that name is taken there or
// in the recordings folder, the first number after it free in both (then `*number` says which),
// never over a file, and launches the thread on it. False, with the cache and `*number` left as
// they were, when the move is refused.
bool odj_record_post_proc_finish_take(const char *cache_path, int *number);

// A copy a program did not live to end (killed, the power cut) leaves its take in the tmp folder,
// and may leave a part-written copy beside the take's name. When the record node starts, the takes
// waiting there ("recording_*.wav", regular files) without a file of their name in the recordings
// folder are handed to the thread, which copies them anew (odj_record_post_proc_run: the
// part-written copy goes first). A take whose copy is there is not copied twice.
void odj_record_post_proc_resume();

// Registers that finish with the record node (a generation's install calls it), with the wait for
// the thread at the program's end and the resume at the node's start; the unregister puts the
// node's own finish back and waits for a copy under way (tests).
void odj_record_post_proc_register();
void odj_record_post_proc_unregister();
