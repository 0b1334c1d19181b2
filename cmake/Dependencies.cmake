# Every library the system calls comes from Debian's packages (see .ci/run).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_GFX REQUIRED IMPORTED_TARGET SDL2_gfx)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil)
pkg_check_modules(RUBBERBAND REQUIRED IMPORTED_TARGET rubberband)
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)   # the simulator's PNG frames

# libmhash ships no pkg-config file.
find_path(MHASH_INCLUDE_DIR mhash.h REQUIRED)
find_library(MHASH_LIBRARY mhash REQUIRED)
add_library(odj::mhash INTERFACE IMPORTED)
target_include_directories(odj::mhash INTERFACE ${MHASH_INCLUDE_DIR})
target_link_libraries(odj::mhash INTERFACE ${MHASH_LIBRARY})
