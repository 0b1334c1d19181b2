// What the collection reader's fuzzer and the seeds the corpus writer makes for it agree on: where
// the collection file and the folder of audio files lie, the files the fuzzer puts there once, and
// the song its library holds. The seeds name these files and this song, so that the lookup, the
// probe and the duplicate test run from the first input on.
#pragma once

// The collection file every input is written to, and the folder the tracks' files are looked up in
// (system paths).
inline constexpr const char *kFuzzCollectionPath = "/media/internal/collections/fuzz.xml";
inline constexpr const char *kFuzzMusicFolder = "/media/internal/music";

// An audio file below the music folder: a short 16-bit WAV at `rate`, or, with rate 0, bytes that
// are no audio file at all.
struct fuzz_audio_file_t {
    const char *name;
    int rate;
};
inline constexpr fuzz_audio_file_t kFuzzAudioFiles[] = {
    {"Seed Tone.wav", 44100},
    {"House/Seed Tone.wav", 44100},  // the same name in a folder: the location's folders decide
    {"Rate 48k.wav", 48000},         // the console plays 44100 Hz files only
    {"A Very Long Title Of A Song - Extended Mix (.wav", 44100},  // a long name as a drive cuts it
    {"Not Audio.mp3", 0},
};

// The one song of the fuzzer's library: a track with this title and artist is a duplicate.
inline constexpr const char *kFuzzKnownTitle = "Known Song";
inline constexpr const char *kFuzzKnownArtist = "Known Artist";
