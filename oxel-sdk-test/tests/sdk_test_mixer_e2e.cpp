// oxel-sdk-test's own mixer end to end on the console simulator in lockstep, a sine on line in 1/2.
// The program opens no mixer view: its driver (tests/driver) runs the program's own start-up and
// frame and pushes the earliest mixer view, as a driver of the SDK would. On line in 1/2's page the
// encoder raises the trim; the output follows by the fader law at once, Back stores the working
// preset as whole numbers in its own table, and the program itself, started again, plays at the
// new level.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sim_test_audio.h"
#include "sim_test_program_run.h"
#include "sim_test_run.h"
#include "support/odj_test_root.h"

namespace sdk_test_mixer_e2e {
namespace {

using sim_test::ProgramRun;
using sim_test::tap;

constexpr const char *kPresets = "/etc/oxel_data/soundcard.db";
constexpr int kRate = 44100;

// The fader law of the stored levels: a level v of 0 ... 255 is the travel v / 255.
double fader_gain(int level) { return 3.162 * std::pow(level / 255.0, 5.0); }

// A 441 Hz sine at a quarter of full scale on both channels.
std::string write_sine(const std::string &path, double seconds) {
    std::vector<int16_t> s(size_t(seconds * kRate) * 2);
    for (size_t f = 0; f < s.size() / 2; ++f)
        s[2 * f] = s[2 * f + 1] = int16_t(std::lround(0.25 * 32767 * std::sin(2 * M_PI * 441.0 * double(f) / kRate)));
    EXPECT_TRUE(odj_decode_test::write_wav(path, s, 2));
    return path;
}

// The level of a tenth of a second of output 1 from `seconds` on.
double rms_at(const std::vector<double> &out, double seconds) {
    const size_t from = size_t(seconds * kRate), n = kRate / 10;
    if (from + n > out.size()) return -1;
    double sum = 0;
    for (size_t i = from; i < from + n; ++i) sum += out[i] * out[i];
    return std::sqrt(sum / double(n));
}

class SdkTestMixerOnSimulator : public OdjRootTest {
protected:
    std::string trim_stored() const {
        return sim_test::DbReader(kPresets).one("SELECT ana_in_0_trim FROM Preset WHERE entity_id = '__temp__'");
    }
};

TEST_F(SdkTestMixerOnSimulator, ATrimSetOnItsPageIsHeardAndSurvivesARestart) {
    const std::string in = write_sine(root() + "/sine.wav", 12.0);
    // Line in 1/2 is the strip's second meter: one row right of outputs 1/2. Its page opens on its
    // gain row; eight encoder steps to the left raise the trim by 16. NAV leaves the page, then the
    // mixer view, which stores the working preset.
    std::string g = "wait 1500\n" + sim_test::jog_rows(1) + tap("JOG") + "wait 500\nsnap page\n";
    g += "turn TONE1 -8\nwait 300\nsnap turned\n" + tap("NAV") + "wait 500\n" + tap("NAV") + "wait 2500\n";
    const ProgramRun edit = ProgramRun::start(ODJ_OXEL_SDK_TEST_MIXER_DRIVER_EXE, root(), g, root() + "/edit", in);
    EXPECT_EQ(sim_test_wait(edit.pid, std::chrono::seconds(300)), 0);
    EXPECT_NE(edit.printed().find("handle_back"), std::string::npos) << edit.printed();
    EXPECT_GT(sim_test::lit(edit, "turned", 0, 0, 128, 64), 100) << sim_test::as_text(edit.frame("turned"));
    EXPECT_EQ(trim_stored(), "219") << "203, the factory's unity, raised by 16";

    const std::vector<double> before_after = sim_test_read_out_left(edit.out);
    const double before = rms_at(before_after, 1.0), after = rms_at(before_after, 4.5);
    ASSERT_GT(before, 0.01) << "line in 1/2 is heard on output 1 through the factory preset";
    EXPECT_NEAR(after / before, fader_gain(219) / fader_gain(203), 1e-3);

    // The program itself, started again on the same root, loads the working preset it stored.
    const ProgramRun again = ProgramRun::start(ODJ_OXEL_SDK_TEST_EXE, root(), "wait 2500\n", root() + "/again", in);
    EXPECT_EQ(sim_test_wait(again.pid, std::chrono::seconds(300)), 0);
    EXPECT_EQ(again.printed().find("Creating new"), std::string::npos) << "the presets were found";
    EXPECT_NEAR(rms_at(sim_test_read_out_left(again.out), 1.5) / after, 1.0, 1e-3);
    EXPECT_EQ(trim_stored(), "219");
}

}  // namespace
}  // namespace sdk_test_mixer_e2e
