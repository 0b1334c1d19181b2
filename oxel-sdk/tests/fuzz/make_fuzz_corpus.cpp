// Writes the fuzzers' first corpus into <dir>/registry, <dir>/package, <dir>/collection and
// <dir>/usb: whole and damaged record images, packages made the way the installer's tests make them,
// small collection files, and USB status files as the outside service writes them.
#include "fuzz_collection_files.h"
#include "oxeldj/system/registry/odj_registry_records.h"
#include "support/odj_test_package.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void put(const fs::path &path, const void *data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), std::streamsize(size));
}

void registry_seeds(const fs::path &dir) {
    fs::create_directories(dir);
    const odj_install_t app = odj_test_install_record("app", "/usr/bin/app");
    put(dir / "install", &app, sizeof app);
    put(dir / "install-short", &app, 3000);
    const odj_install_t outside = odj_test_install_record("app", "/usr/bin/../etc", "music");
    put(dir / "install-outside", &outside, sizeof outside);
    odj_launch_req_t req{};
    req.app_install = app;
    req.fallback_install = odj_test_install_record("tool", "/usr/bin/tool");
    put(dir / "launch-req", &req, sizeof req);
    odj_os_sysreg_t os{};
    std::snprintf(os.display_name, sizeof os.display_name, "OS");
    std::snprintf(os.version_major, sizeof os.version_major, "1");
    std::snprintf(os.version_build_desc, sizeof os.version_build_desc, "seed");
    os.installer_props.valid = true;
    put(dir / "os", &os, sizeof os);
    const std::string unterminated(sizeof(odj_launch_req_t), 'A');
    put(dir / "unterminated", unterminated.data(), unterminated.size());
}

void package_seed(const fs::path &path, const odj_test_package &package) {
    const std::vector<unsigned char> bytes = odj_test_package_bytes(package);
    put(path, bytes.data(), bytes.size());
}

void package_seeds(const fs::path &dir) {
    fs::create_directories(dir);
    const odj_test_package whole = odj_test_package_of(
        "app", "/usr/bin/app",
        {{"app", "#!/bin/sh\n"}, {"res/data.bin", std::string(300, 'd')}, {"/usr/bin/app/lib/x.so", "elf"}});
    package_seed(dir / "whole", whole);
    odj_test_package same_name = odj_test_package_of("app", "/usr/bin/app", {{"a/run", "one"}, {"b/run", "two"}});
    package_seed(dir / "same-name", same_name);
    odj_test_package climbing =
        odj_test_package_of("app", "/usr/bin/app", {{"../other/x", "out"}, {"/etc/passwd", "pw"}});
    package_seed(dir / "climbing", climbing);
    odj_test_package cut = whole;
    cut.truncate_to = 12000;
    package_seed(dir / "truncated", cut);
    odj_test_package wrapping = whole;
    wrapping.binary_length = 0x7fffffff;
    package_seed(dir / "wrapping", wrapping);
    odj_test_package outside = odj_test_package_of("app", "/usr/bin/../etc", {{"x", "y"}});
    package_seed(dir / "outside", outside);
}

// ---- collection files ----------------------------------------------------------------------------

// A collection around TRACK elements and a playlist tree, as an export writes it.
std::string collection(const std::string &tracks, const std::string &playlists = "", const std::string &entries = "3") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">\n"
           "  <PRODUCT Name=\"seed\" Version=\"1.0\" Company=\"seed\"/>\n  <COLLECTION Entries=\"" +
           entries + "\">\n" + tracks + "  </COLLECTION>\n" + playlists + "</DJ_PLAYLISTS>\n";
}

std::string track(const std::string &attrs, const std::string &children = "") {
    return "    <TRACK " + attrs + (children.empty() ? "/>\n" : ">\n" + children + "    </TRACK>\n");
}

// A file of the fuzzer's music folder as a location: a URL with the spaces encoded.
std::string location(const std::string &name) {
    std::string url = "file://localhost/Users/dj/Music/";
    for (char c : name) url += c == ' ' ? std::string("%20") : std::string(1, c);
    return url;
}

void collection_seed(const fs::path &path, const std::string &xml) { put(path, xml.data(), xml.size()); }

void collection_seeds(const fs::path &dir) {
    fs::create_directories(dir);
    // Grids and marks: a hot cue, a loop, a memory cue (left out) and a mark without a number.
    collection_seed(
        dir / "marks",
        collection(track("TrackID=\"1\" Name=\"Marked\" Artist=\"An Artist\" Album=\"An Album\" Genre=\"House\" "
                         "Label=\"A Label\" Year=\"2019\" SampleRate=\"44100\" AverageBpm=\"128.00\" "
                         "Tonality=\"Am\" Location=\"" +
                             location(kFuzzAudioFiles[0].name) + "\"",
                         "      <TEMPO Inizio=\"0.25\" Bpm=\"128.00\" Metro=\"4/4\" Battito=\"2\"/>\n"
                         "      <TEMPO Inizio=\"60.0\" Bpm=\"130.00\" Metro=\"4/4\" Battito=\"1\"/>\n"
                         "      <POSITION_MARK Name=\"drop\" Type=\"0\" Start=\"1.5\" Num=\"0\"/>\n"
                         "      <POSITION_MARK Name=\"loop\" Type=\"4\" Start=\"10\" End=\"12\" Num=\"1\"/>\n"
                         "      <POSITION_MARK Name=\"memory\" Type=\"0\" Start=\"3\" Num=\"-1\"/>\n"
                         "      <POSITION_MARK Name=\"plain\"/>\n") +
                   track("TrackID=\"2\" Name=\"Grid Only\" AverageBpm=\"120\"") +
                   track("TrackID=\"3\" Name=\"Rateless\" AverageBpm=\"126\"",
                         "      <TEMPO Inizio=\"0\" Battito=\"4\"/>\n"
                         "      <POSITION_MARK Type=\"4\" Start=\"10\" End=\"12\" Num=\"2\"/>\n")));
    // Every kind of file the lookup meets: found at once, found by its folders, at another rate, no
    // audio, found by the head of a long name, missing, and no location at all.
    std::string files;
    const std::string long_name = std::string(kFuzzAudioFiles[3].name).substr(0, 44) + "Club Rework).wav";
    for (const std::string &name : {std::string(kFuzzAudioFiles[0].name), std::string("House/Seed Tone.wav"),
                                    std::string(kFuzzAudioFiles[2].name), std::string(kFuzzAudioFiles[4].name),
                                    "Long/" + long_name, std::string("Not Here.wav")}) {
        files += track("TrackID=\"" + std::to_string(files.size()) + "\" Location=\"" + location(name) + "\"");
    }
    files += track("TrackID=\"none\" Name=\"No Location\"");
    files += track("Name=\"Encoded\" Location=\"file://localhost/a%2Fb/%2e%2e/%zz%/Seed%20Tone.wav%00x\"");
    collection_seed(dir / "files", collection(files, "", "8"));
    // Playlists in nested folders, rows naming tracks that are there and some that are not, and
    // nodes of no known type.
    collection_seed(
        dir / "playlists",
        collection(track("TrackID=\"10\" Name=\"Ten\"") + track("TrackID=\"20\" Name=\"Twenty\"") +
                       track("TrackID=\"30\" Name=\"Thirty\""),
                   "  <PLAYLISTS>\n    <NODE Type=\"0\" Name=\"ROOT\" Count=\"4\">\n"
                   "      <NODE Name=\"Set\" Type=\"1\" KeyType=\"0\" Entries=\"4\">"
                   "<TRACK Key=\"30\"/><TRACK Key=\"99\"/><TRACK Key=\"10\"/><TRACK/></NODE>\n"
                   "      <NODE Type=\"0\" Name=\"Folder\" Count=\"2\">\n"
                   "        <NODE Name=\"Inner\" Type=\"1\" KeyType=\"0\" Entries=\"1\"><TRACK Key=\"20\"/></NODE>\n"
                   "        <NODE Name=\"Empty\" Type=\"1\"/>\n      </NODE>\n"
                   "      <NODE Name=\"Odd\" Type=\"7\"><TRACK Key=\"10\"/></NODE>\n"
                   "      <NODE Name=\"Untyped\"><TRACK Key=\"10\"/></NODE>\n"
                   "    </NODE>\n  </PLAYLISTS>\n"));
    // The library's song, spelt in other letter cases: a duplicate.
    collection_seed(dir / "known", collection(track("TrackID=\"1\" Name=\"known song\" Artist=\"KNOWN ARTIST\"") +
                                              track("TrackID=\"2\" Name=\"" + std::string(kFuzzKnownTitle) +
                                                    "\" Artist=\"" + std::string(kFuzzKnownArtist) + "\"") +
                                              track("TrackID=\"3\" Name=\"Known Song\" Artist=\"Someone Else\"")));
    // Numbers that are no numbers, or out of every range.
    collection_seed(
        dir / "odd-numbers",
        collection(
            track("TrackID=\"1\" Name=\"Huge\" Year=\"99999999999\" SampleRate=\"1e308\" "
                  "AverageBpm=\"1e39\"",
                  "      <TEMPO Inizio=\"1e300\" Battito=\"-2147483649\"/>\n"
                  "      <POSITION_MARK Name=\"far\" Type=\"4\" Start=\"1e20\" End=\"-1\" Num=\"2147483648\"/>\n") +
                track("TrackID=\"2\" Name=\"Negative\" Year=\"-1\" SampleRate=\"-44100\" AverageBpm=\"-0\"",
                      "      <TEMPO Inizio=\"-5\" Battito=\"0\"/>\n"
                      "      <POSITION_MARK Type=\"4\" Start=\"-1\" End=\"-2\" Num=\"-1.0\"/>\n") +
                track("TrackID=\"3\" Name=\"Words\" Year=\"nineteen\" SampleRate=\"nan\" AverageBpm=\"inf\"",
                      "      <TEMPO Inizio=\"NaN\" Battito=\"5\"/>\n"
                      "      <POSITION_MARK Type=\"x\" Start=\"0x10\" End=\"\" Num=\"\"/>\n") +
                track("TrackID=\"4\" Name=\"Spaced\" SampleRate=\" 44100\" AverageBpm=\"  +128.5\"",
                      "      <TEMPO Inizio=\"+0.5e0\" Battito=\" 3\"/>\n") +
                // Tempos that are positive and finite as read, but not once narrowed to a float.
                track("TrackID=\"5\" Name=\"Tiny\" SampleRate=\"44100\" AverageBpm=\"1e-50\"",
                      "      <TEMPO Inizio=\"0\" Battito=\"2\"/>\n") +
                track("TrackID=\"6\" Name=\"Past Float\" AverageBpm=\"3.5e38\""),
            "  <PLAYLISTS><NODE Type=\"0\" Count=\"-5\"><NODE Type=\"0\" Count=\"2147483648\"/>"
            "<NODE Type=\"1e0\" Name=\"Float Type\"/></NODE></PLAYLISTS>\n",
            "-2147483649"));
    // The root's name is not enforced; each element is the first of its name anywhere.
    collection_seed(dir / "nested",
                    "<ROOT><PLAYLISTS><NODE Type=\"1\" Name=\"Early\"><TRACK Key=\"1\"/></NODE></PLAYLISTS>"
                    "<A><PRODUCT/></A><B><COLLECTION><TRACK TrackID=\"1\" Name=\"n\"/></COLLECTION>"
                    "<COLLECTION><TRACK Name=\"second\"/></COLLECTION></B></ROOT>");
    collection_seed(dir / "no-product",
                    "<DJ_PLAYLISTS><COLLECTION Entries=\"1\"><TRACK Name=\"x\"/></COLLECTION>"
                    "</DJ_PLAYLISTS>");
    // A document type with entities and attribute defaults, character references, comments,
    // processing instructions and attributes in a namespace.
    collection_seed(dir / "markup",
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE DJ_PLAYLISTS SYSTEM \"collection.dtd\" [\n"
                    "<!ATTLIST TRACK Artist CDATA \"Defaulted\">\n<!ENTITY inner \"From Inside\">\n]>\n"
                    "<DJ_PLAYLISTS xmlns:x=\"urn:x\"><!-- a comment --><?pi data?><PRODUCT/>"
                    "<COLLECTION Entries=\"2\"><TRACK TrackID=\"1\" Name=\"&inner; &#x263A; &amp; &lt;\" "
                    "x:Album=\"Namespaced\" Genre=\"&undefined;\"><![CDATA[<TRACK Name=\"cdata\"/>]]></TRACK>"
                    "<TRACK TrackID=\"2\" Name=\"Caf\xC3\xA9 \xF0\x9F\x8E\xB5\" Tonality=\"10A\"/></COLLECTION>"
                    "</DJ_PLAYLISTS>");
    // Folders inside folders, deeper than any user makes them.
    std::string deep = "  <PLAYLISTS>\n";
    for (int i = 0; i < 60; ++i) deep += "<NODE Type=\"0\" Count=\"1\">";
    deep += "<NODE Type=\"1\" Name=\"Bottom\"><TRACK Key=\"1\"/></NODE>";
    for (int i = 0; i < 60; ++i) deep += "</NODE>";
    collection_seed(dir / "deep-folders", collection(track("TrackID=\"1\" Name=\"One\""), deep + "\n  </PLAYLISTS>\n"));
    // Texts longer than every field.
    const std::string long_text(300, 'n');
    collection_seed(dir / "long-texts",
                    collection(track("TrackID=\"" + std::string(40, '7') + "\" Name=\"" + long_text + "\" Artist=\"" +
                                         long_text + "\" Tonality=\"" + std::string(20, 'A') + "\" Location=\"" +
                                         location(std::string(3000, 'L') + ".wav") + "\"",
                                     "      <POSITION_MARK Name=\"" + std::string(200, 'c') +
                                         "\" Type=\"0\" Start=\"1\" Num=\"0\"/>\n"),
                               "  <PLAYLISTS><NODE Type=\"1\" Name=\"" + long_text + "\"><TRACK Key=\"" +
                                   std::string(40, '7') + "\"/></NODE></PLAYLISTS>\n"));
}

// ---- USB status files ----------------------------------------------------------------------------

void put_i32(std::string &out, int32_t value) {
    for (int i = 0; i < 4; ++i) out += char(uint32_t(value) >> (8 * i));
}

// A status file: mode, submode, the five gadget function bytes and padding, switch state, the update
// and reboot bytes and padding, the host list's line count; little-endian, 28 bytes.
std::string usb_status(int32_t mode, int32_t submode, std::array<uint8_t, 5> functions, int32_t switch_state,
                       uint8_t update, uint8_t reboot, int32_t lines) {
    std::string out;
    put_i32(out, mode);
    put_i32(out, submode);
    out.append(functions.begin(), functions.end());
    out.append(3, '\0');
    put_i32(out, switch_state);
    out += char(update);
    out += char(reboot);
    out.append(2, '\0');
    put_i32(out, lines);
    return out;
}

// A request file: mode, submode, the five gadget function bytes and padding; 16 bytes.
std::string usb_request(int32_t mode, int32_t submode, std::array<uint8_t, 5> functions) {
    std::string out;
    put_i32(out, mode);
    put_i32(out, submode);
    out.append(functions.begin(), functions.end());
    out.append(3, '\0');
    return out;
}

void usb_seed(const fs::path &path, const std::string &bytes) { put(path, bytes.data(), bytes.size()); }

void usb_seeds(const fs::path &dir) {
    fs::create_directories(dir);
    // Modes and submodes by their numbers: 3 host, 4 gadget; 6 audio + MIDI, 14 drive; switch
    // state 1 running, 2 success.
    const std::string audio_midi = usb_status(4, 6, {1, 1, 0, 0, 0}, 2, 0, 0, 0);
    usb_seed(dir / "gadget", audio_midi);
    usb_seed(dir / "host", usb_status(3, 0, {0, 0, 0, 0, 0}, 2, 1, 0, 7));
    usb_seed(dir / "rebooting", usb_status(4, 14, {0, 0, 1, 0, 0}, 1, 0, 1, 0));
    usb_seed(dir / "odd-values", usb_status(99, -1, {2, 255, 0, 0, 7}, 12, 255, 128, INT_MIN));
    usb_seed(dir / "short", audio_midi.substr(0, 10));
    usb_seed(dir / "request-only", usb_request(4, 0, {1, 1, 0, 0, 0}));
    // With the functions up when the watcher reads (UAC2, MIDI, shell) and a request after them: a
    // gadget without a submode, to be made from its functions; then the drive; then odd values.
    usb_seed(dir / "functions-request", audio_midi + char(0x13) + usb_request(4, 0, {0, 0, 1, 0, 1}));
    usb_seed(dir / "drive-request", audio_midi + char(0x1f) + usb_request(4, 14, {0, 0, 1, 0, 0}));
    usb_seed(dir / "odd-request", audio_midi + char(0) + usb_request(-7, 17, {9, 0, 0, 9, 0}));
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const fs::path dir = argv[1];
    registry_seeds(dir / "registry");
    package_seeds(dir / "package");
    collection_seeds(dir / "collection");
    usb_seeds(dir / "usb");
    return 0;
}
