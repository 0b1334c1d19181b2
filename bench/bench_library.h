// A generated library at the size of a large collection for the library benchmarks: 100,000 songs
// (~8,000 artists, "Artist <n>", every seventh " & Friends"; 60 genres "Genre <n>"; all 24 keys;
// BPM 70-180; every tenth song with four cue points), the same on every run.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "oxeldj/system/odj_sql.h"

inline constexpr int kBenchSongs = 100000;
inline constexpr int kBenchArtists = 8000;
inline constexpr int kBenchGenres = 60;

inline std::string bench_hex_id(std::mt19937_64 &rng) {
    char id[33];
    std::snprintf(id, sizeof id, "%016llx%016llx", static_cast<unsigned long long>(rng()),
                  static_cast<unsigned long long>(rng()));
    return id;
}

// Fills the library with `count` generated songs (the large collection's by default) in one
// transaction (storing 100,000 graphs one by one, each with its own sync, would take far longer than
// the measurements).
inline std::vector<std::string> bench_generate_library(sqlite3 *db, std::vector<std::string> &perf_ids,
                                                       int count = kBenchSongs) {
    std::mt19937_64 rng(42);
    std::vector<std::string> artists;
    for (int i = 0; i < kBenchArtists; ++i)
        artists.push_back("Artist " + std::to_string(i) + (i % 7 ? "" : " & Friends"));
    std::vector<std::string> genres;
    for (int i = 0; i < kBenchGenres; ++i) genres.push_back("Genre " + std::to_string(i));
    std::vector<std::string> songs;
    // The SQL layer prints any failure below; the generated rows need no other check.
    (void)odj_sql_exec("BEGIN TRANSACTION;", db);
    for (int i = 0; i < count; ++i) {
        const std::string song = bench_hex_id(rng), audio = bench_hex_id(rng), cat = bench_hex_id(rng),
                          cur = bench_hex_id(rng), perf = bench_hex_id(rng);
        const std::string path = "/media/internal/music/imported/track_" + std::to_string(i) + ".mp3";
        const std::string &artist =
            artists[std::min<size_t>(kBenchArtists - 1, size_t(std::exponential_distribution<>(1.0 / 1500)(rng)))];
        const std::string &genre = genres[rng() % kBenchGenres];
        const double bpm = 70.0 + double(rng() % 110000) / 1000.0;
        const int key = 1 + int(rng() % 24);
        (void)odj_sql_exec_bound(
            db, "INSERT INTO Audio_Data_Entity VALUES(?,?,?,?,?,0,'',86017,0,44100,8,2,240.0,10584000,0.0,1)", audio,
            song, "", path, "");
        (void)odj_sql_exec_bound(db, "INSERT INTO Catalog_Data_Entity VALUES(?,?,?,?,?,?,?,?,?,1)", cat, song, "",
                                 "Title " + std::to_string(i), artist, "Album " + std::to_string(i / 10), "Label",
                                 genre, 1990 + int(rng() % 35));
        (void)odj_sql_exec_bound(db, "INSERT INTO Curation_Data_Entity VALUES(?,?,'','','',1)", cur, song);
        (void)odj_sql_exec_bound(db, "INSERT INTO Performance_Data_Entity VALUES(?,?,'',10584000,?,?,1,100,'',1)", perf,
                                 song, key, bpm);
        (void)odj_sql_exec_bound(db, "INSERT INTO Song_Entity VALUES(?,?,?,?,?,7,1.0,0,0)", song, cat, perf, cur,
                                 audio);
        if (i % 10 == 0) {
            for (int c = 0; c < 4; ++c) {
                (void)odj_sql_exec_bound(db, "INSERT INTO Cuepoint_Entity VALUES(?,?,'',?,?,0,0)", bench_hex_id(rng),
                                         perf, c, c * 441000);
            }
        }
        songs.push_back(song);
        perf_ids.push_back(perf);
    }
    (void)odj_sql_exec("COMMIT;", db);
    return songs;
}
