// The USB I/O node against a scripted audio interface: what it asks the device for, how it copes
// with refusals, overruns and unplugging, and how captured periods become the mixer's blocks.
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_usb_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_test_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/odj_alloc_hook.h"
#include "support/odj_test_root.h"

namespace {

// These tests drive the USB node through a fake interface that logs the calls made to it and
// answers from a script. The fixture installs a factory through the pipeline test hooks, so the
// capture source the node asks for is a thin adapter over the fixture's own device record. A test
// then takes the node through its phases in order: discover sets the capture up, start prepares it
// and reads a first period, and firing the stored handler stands for each period that arrives.
// Pulling copies a finished block into the input buffer as floats, which are compared with the
// samples the fake handed out. The fake has to outlive the node, since destroying the node still
// closes the source.
constexpr size_t kUsbBlock = ODJ_IO_USB_BLOCK_FRAMES;

// One read as the device answers it: `samples` when given, else `result` (0: a whole period of
// the running ramp, > 0: that many frames of it, < 0: that error).
struct Read {
    long result = 0;
    std::vector<int16_t> samples = {};
};

// A USB audio interface as the capture source sees it. It records every call ("open plughw:1,0",
// "period 256 0", "read 512", ...), refuses the calls listed in `refused`, and delivers frames
// from a script, then from a ramp of distinct values.
struct FakeInterface {
    // Matching against `refused` is by the whole recorded text, arguments included, so "period 512
    // -1" turns down that one request and leaves "period 256 0" accepted.
    std::vector<std::string> calls;
    std::set<std::string> refused;
    bool record = true;  // off where a test counts allocations
    int made = 0;        // sources the node asked for
    unsigned channels = 1;
    int wait_result = 1;
    long idle_read = 0;  // how reads past the script answer
    std::deque<Read> script;
    std::vector<int16_t> delivered;  // every sample handed out
    // Position in the ramp. `forget()` leaves it running, so samples handed out after a `forget()`
    // differ from those read before it, until the ramp repeats after 20000 samples.
    int next = 0;
    void (*handler)(void *) = nullptr;
    void *ctx = nullptr;

    // The call is recorded before the refusal is decided, so a refused call still shows up as the
    // last entry a test compares.
    int call(const std::string &what) {
        if (record) calls.push_back(what);
        return refused.count(what) ? -EINVAL : 0;
    }
    void fire() const { handler(ctx); }

    // Reads are steered by the script and `idle_read`, not by `refused`. Each read uses up one
    // script entry; once the script is empty, `idle_read` answers for as long as the test runs.
    long read(int16_t *buf, unsigned long frames) {
        if (record) calls.push_back("read " + std::to_string(frames));
        Read r{idle_read};
        if (!script.empty()) {
            r = std::move(script.front());
            script.pop_front();
        }
        if (!r.samples.empty()) {
            // `samples` counts single values while `frames` counts one value per channel, hence
            // the division. Samples beyond the frames asked for are dropped, not kept for the next
            // read.
            const size_t n = std::min<size_t>(frames, r.samples.size() / channels);
            std::copy_n(r.samples.begin(), n * channels, buf);
            delivered.insert(delivered.end(), r.samples.begin(), r.samples.begin() + n * channels);
            return long(n);
        }
        if (r.result < 0) return r.result;
        // A short read is capped by the request: with 256 frames asked for, a result of 200 gives
        // 200 and a result of 0 gives all 256.
        const unsigned long n = r.result > 0 ? std::min<unsigned long>(frames, r.result) : frames;
        for (size_t i = 0; i < n * channels; ++i) {
            // The ramp starts at -10000 and rises by one per sample, so a block that is shifted,
            // repeated or stale cannot match the expected samples.
            buf[i] = int16_t(next++ % 20000 - 10000);
            if (record) delivered.push_back(buf[i]);
        }
        return long(n);
    }
    void forget() {
        calls.clear();
        delivered.clear();
    }
};

// The factory hook is a plain function pointer and can carry no state, so the fixture's device
// reaches `make_fake` through this global. It is valid only between `SetUp` and `TearDown`.
FakeInterface *g_interface = nullptr;

// Turns each virtual call into one line of text for the fake's record. It holds only a reference,
// so the record can still be read after the node has destroyed its source.
class FakeSource final : public odj_usb_capture_source {
public:
    explicit FakeSource(FakeInterface &d) : d_(d) {}
    int open(const char *name) override { return d_.call(std::string("open ") + name); }
    int hw_params_any() override { return d_.call("any"); }
    int set_access_rw_interleaved() override { return d_.call("access"); }
    int set_format_s16_le() override { return d_.call("format"); }
    int set_channels(unsigned c) override { return d_.call("channels " + std::to_string(c)); }
    int set_rate_exact(unsigned r) override { return d_.call("rate " + std::to_string(r)); }
    int set_buffer_size(unsigned long f) override { return d_.call("buffer " + std::to_string(f)); }
    int set_period_size(unsigned long f, int dir) override {
        return d_.call("period " + std::to_string(f) + " " + std::to_string(dir));
    }
    int apply_hw_params() override { return d_.call("apply"); }
    int add_period_handler(void (*handler)(void *), void *ctx) override {
        // Handler and context are stored even when the call is then refused. `fire()` calls the
        // pointer unchecked, so a test may fire only after a discover that got as far as this
        // step.
        d_.handler = handler;
        d_.ctx = ctx;
        return d_.call("handler");
    }
    int prepare() override { return d_.call("prepare"); }
    int wait_ready(int timeout_ms) override {
        // The result of `call` is dropped here: a wait is made to fail through `wait_result`, and
        // listing it in `refused` has no effect.
        d_.call("wait " + std::to_string(timeout_ms));
        return d_.wait_result;
    }
    long read(void *buf, unsigned long frames) override { return d_.read(static_cast<int16_t *>(buf), frames); }
    const char *error_text(int err) override { return std::strerror(-err); }
    void close() override { d_.call("close"); }

private:
    FakeInterface &d_;
};

odj_usb_capture_source_ptr make_fake() {
    ++g_interface->made;
    return std::make_unique<FakeSource>(*g_interface);
}

// The whole set-up in the order the node must make it. It also serves as the list of steps to
// refuse one at a time, where the entries up to the refused one are the calls expected. The device
// name given is "hw:1,0"; the node opens it with "plug" in front.
const std::vector<std::string> kSetUpCalls = {"open plughw:1,0", "any",         "access",        "format", "channels 1",
                                              "rate 44100",      "buffer 1024", "period 512 -1", "apply",  "handler"};

class UsbIoNode : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        g_interface = &dev_;
        odj_pipeline_test_hooks().usb_capture_source_factory = make_fake;
        fresh_node();
    }
    void TearDown() override {
        // The node goes first because its destruction closes the source, which writes to `dev_`;
        // the hook and the global are cleared only once nothing can use them.
        node_.reset();
        odj_pipeline_test_hooks().usb_capture_source_factory = nullptr;
        g_interface = nullptr;
        OdjRootTest::TearDown();
    }

    // A new node and a device that accepts everything.
    void fresh_node() {
        // Dropped before the device is reset, otherwise the old node's "close" would land in the
        // new device's record. `dev_` is assigned in place, so `g_interface` stays valid across
        // the cases of a loop.
        node_.reset();
        dev_ = FakeInterface{};
        node_.reset(odj_new_io_usb_node());
        ASSERT_TRUE(node_);
        s_ = odj_io_usb_node_state(node_.get());
    }
    void discover(bool audio_in = true) {
        odj_usb_device_t d{};
        d.has_audio_in = audio_in;
        std::strcpy(d.snd_card_capture_name, "hw:1,0");
        odj_io_usb_discover_hwparams(node_.get(), &d);
    }
    void start() { odj_io_usb_alsa_start(node_.get()); }
    // Discovered and started, with the device's calls so far forgotten.
    void stream() {
        // Start already reads one period, and that period never reaches a pull. Forgetting it here
        // makes `delivered[0]` the first sample of the first block. Script entries must be added
        // after this call, or start would use them up.
        discover();
        start();
        ASSERT_TRUE(capture_on());
        dev_.forget();
    }
    bool capture_on() const { return s_->capture_available.load() != 0; }
    odj_io_usb_node_phase_t phase() const { return s_->phase.load(); }
    float *in_buffer() const { return s_->soundcard_in_buffer->get_data(s_->soundcard_in_buffer); }
    // One cycle's pull, over an input buffer that held something else.
    std::vector<float> pull() {
        // The 0.25 filler tells a pull that writes zeros from one that leaves the buffer
        // untouched; without it, both would look silent.
        std::fill_n(in_buffer(), 2 * kUsbBlock, 0.25f);
        EXPECT_EQ(odj_usb_io_pull_samples(node_.get()), ODJ_ERROR_OKAY);
        return std::vector<float>(in_buffer(), in_buffer() + 2 * kUsbBlock);
    }
    static bool silent(const std::vector<float> &v) {
        return std::all_of(v.begin(), v.end(), [](float x) { return x == 0.0f; });
    }
    // `pulled` holds, frame by frame, the mono samples `mono` (one per frame) on both sides.
    static void expect_mono_block(const std::vector<float> &pulled, const int16_t *mono) {
        for (size_t i = 0; i < kUsbBlock; ++i) {
            // Exact equality holds because the expected value uses the same single-precision
            // division by 32767. `mono` must point at a full block of 512 samples.
            ASSERT_EQ(pulled[2 * i], float(mono[i]) / 32767.0f) << "frame " << i;
            ASSERT_EQ(pulled[2 * i + 1], pulled[2 * i]) << "frame " << i;
        }
    }

    FakeInterface dev_;
    odj_pipeline_node_ptr node_;
    odj_io_usb_node_state_t *s_ = nullptr;
};

TEST_F(UsbIoNode, StartsInitWithTwoStereoBuffersOf1024Frames) {
    EXPECT_EQ(phase(), ODJ_IO_USB_NODE_PHASE_INIT);
    for (odj_pipeline_node_t *b : {s_->soundcard_out_buffer, s_->soundcard_in_buffer}) {
        ASSERT_NE(b, nullptr);
        auto *bs = static_cast<odj_audio_buffer_node_state_t *>(b->state);
        EXPECT_EQ(bs->sample_count, 1024);
        EXPECT_EQ(bs->stereo_mode, ODJ_AUDIO_BUFFER_STEREO);
    }
    // Neither creating nor configuring the node asks the factory for a source; that waits for
    // discover.
    EXPECT_EQ(odj_io_usb_configure(node_.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(dev_.made, 0);
}

TEST_F(UsbIoNode, DiscoverSetsTheCaptureUpInOrderAndBecomesReady) {
    testing::internal::CaptureStdout();
    discover();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(dev_.calls, kSetUpCalls);
    EXPECT_EQ(phase(), ODJ_IO_USB_NODE_PHASE_READY);
    EXPECT_TRUE(capture_on());
    EXPECT_EQ(s_->capture_chan_count, 1u);
    EXPECT_EQ(s_->capture_fmt, 2);
    EXPECT_EQ(s_->buffer_len, 1024u);
    EXPECT_EQ(s_->period_len, 512u);
    EXPECT_EQ(s_->period_count, 2u);
    // The handler's context is the node itself, which is why other tests can call
    // `odj_io_usb_period_handler` with a node directly.
    EXPECT_EQ(dev_.ctx, node_.get());
    for (const char *line :
         {"USB IO Log: ## odj_io_usb_discover_hwparams ##\n", "USB IO Log: snd_pcm_hw_params_set_period_size: 512\n",
          "USB IO Log: Adding PCM callback to Capture Device\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

// The buffer stays at 1024 frames whatever period is accepted, so the period count follows from
// it: 1024 / 256 = 4 and 1024 / 64 = 16.
TEST_F(UsbIoNode, SmallerPeriodsAreTriedWhenTheDeviceRefusesLarger) {
    struct Case {
        std::set<std::string> refused;
        std::vector<std::string> period_calls;
        uint32_t period_len, period_count;
    };
    const Case cases[] = {
        {{"period 512 -1"}, {"period 512 -1", "period 256 0"}, 256, 4},
        {{"period 512 -1", "period 256 0", "period 128 0"},
         {"period 512 -1", "period 256 0", "period 128 0", "period 64 0"},
         64,
         16},
    };
    for (const Case &c : cases) {
        fresh_node();
        dev_.refused = c.refused;
        discover();
        std::vector<std::string> periods;
        std::copy_if(dev_.calls.begin(), dev_.calls.end(), std::back_inserter(periods),
                     [](const std::string &call) { return call.rfind("period", 0) == 0; });
        EXPECT_EQ(periods, c.period_calls);
        EXPECT_TRUE(capture_on());
        EXPECT_EQ(s_->period_len, c.period_len);
        EXPECT_EQ(s_->period_count, c.period_count);
    }
}

TEST_F(UsbIoNode, ARefusedStepLeavesTheNodeReadyWithTheCaptureOffAndClosed) {
    // Each step the device may refuse, and the calls up to and including it. A refused period
    // size has fallbacks: all of them refused comes last.
    for (size_t step = 0; step < kSetUpCalls.size(); ++step) {
        if (kSetUpCalls[step].rfind("period", 0) == 0) continue;
        fresh_node();
        // Refusing one exact call leaves the steps before it accepted, so the record must be that
        // prefix plus a "close". The node still becomes ready, with the capture off and no handle
        // kept.
        dev_.refused = {kSetUpCalls[step]};
        discover();
        std::vector<std::string> expected(kSetUpCalls.begin(), kSetUpCalls.begin() + step + 1);
        if (step > 0) expected.push_back("close");  // an open that failed leaves nothing to close
        EXPECT_EQ(dev_.calls, expected) << kSetUpCalls[step];
        EXPECT_EQ(phase(), ODJ_IO_USB_NODE_PHASE_READY);
        EXPECT_FALSE(capture_on());
        EXPECT_EQ(s_->pcm_in_handle, nullptr);
    }
    fresh_node();
    dev_.refused = {"period 512 -1", "period 256 0", "period 128 0", "period 64 0"};
    discover();
    EXPECT_EQ(dev_.calls.back(), "close");
    EXPECT_FALSE(capture_on());
}

TEST_F(UsbIoNode, WithoutAudioInputStartChangesOnlyThePhase) {
    discover(false);
    EXPECT_EQ(phase(), ODJ_IO_USB_NODE_PHASE_READY);
    EXPECT_FALSE(capture_on());
    start();
    EXPECT_EQ(phase(), ODJ_IO_USB_NODE_PHASE_RUNNING);
    EXPECT_EQ(dev_.made, 0);
    EXPECT_EQ(s_->capture_buf_0, nullptr);
    // The handler is called directly because no source was made, so the fake has no stored handler
    // to fire.
    odj_io_usb_period_handler(node_.get());
    EXPECT_TRUE(silent(pull()));
}

TEST_F(UsbIoNode, StartRunsOnlyWhenReadyAndDiscoverOnlyBeforeStreaming) {
    // Starting before discover must leave the phase at init. Below, a second start and a second
    // discover while running must not reach the device at all, since either would disturb the
    // stream.
    start();
    EXPECT_EQ(phase(), ODJ_IO_USB_NODE_PHASE_INIT);
    discover();
    start();
    dev_.forget();
    start();
    discover();
    EXPECT_TRUE(dev_.calls.empty()) << "the running capture is left as it is";
    EXPECT_EQ(phase(), ODJ_IO_USB_NODE_PHASE_RUNNING);
    EXPECT_TRUE(capture_on());
}

TEST_F(UsbIoNode, TheHandlerIsIdleUntilStreamingStarts) {
    discover();
    dev_.forget();
    // The handler is registered during discover, so a period may be signalled before start. It
    // must not read then, as the stream has not been prepared.
    dev_.fire();
    EXPECT_TRUE(dev_.calls.empty());
}

TEST_F(UsbIoNode, PeriodsOf256MakeWholeBlocksThatReachBothChannelsOneBlockLate) {
    dev_.refused = {"period 512 -1"};
    discover();
    ASSERT_EQ(s_->period_len, 256u);
    ASSERT_EQ(s_->period_count, 4u);
    dev_.forget();
    start();
    // Two periods of 256 frames at 44.1 kHz are 11.6 ms.
    EXPECT_EQ(dev_.calls, (std::vector<std::string>{"prepare", "wait 12", "read 256"}));
    dev_.forget();

    EXPECT_TRUE(silent(pull()));
    // Twice, so that the blocks go round the three buffers and an old one could come back.
    for (size_t block = 0; block < 2; ++block) {
        dev_.fire();
        EXPECT_TRUE(silent(pull())) << "half a block is not handed over";
        dev_.fire();
        ASSERT_EQ(dev_.delivered.size(), (block + 1) * kUsbBlock);
        expect_mono_block(pull(), dev_.delivered.data() + block * kUsbBlock);
        EXPECT_TRUE(silent(pull())) << "no new block since the last pull";
    }
    // One read per firing and nothing else: the handler neither waits nor prepares while the reads
    // succeed.
    EXPECT_EQ(dev_.calls, std::vector<std::string>(4, "read 256"));
}

TEST_F(UsbIoNode, SamplesConvertAgainstFullScale) {
    stream();
    std::vector<int16_t> period(kUsbBlock, 0);
    // Dividing by 32767 without clamping puts -32768 just below -1.0, while 32767 gives exactly
    // 1.0. The capture is mono and the output stereo, so input sample n is read back at `out[2 *
    // n]`.
    const int16_t edge[] = {-32768, 32767, 16384, -1};
    std::copy(std::begin(edge), std::end(edge), period.begin());
    dev_.script.push_back({0, period});
    dev_.fire();
    const std::vector<float> out = pull();
    EXPECT_NEAR(out[0], -1.0000305f, 1e-6f);
    EXPECT_EQ(out[2], 1.0f);
    EXPECT_NEAR(out[4], 0.5000153f, 1e-6f);
    EXPECT_NEAR(out[6], -3.0518e-5f, 1e-8f);
    EXPECT_EQ(out[8], 0.0f);
}

TEST_F(UsbIoNode, AStereoCaptureIsTakenAsLeftThenRight) {
    discover();
    // Discover asks for one channel, so the count is changed by hand, on the node and on the fake
    // alike. Both are set before start because start's own read must already agree on the frame
    // size.
    s_->capture_chan_count = 2;
    dev_.channels = 2;
    start();
    std::vector<int16_t> period(2 * kUsbBlock);
    for (size_t i = 0; i < kUsbBlock; ++i) {
        period[2 * i] = int16_t(i);
        period[2 * i + 1] = int16_t(-3 * int(i));
    }
    dev_.script.push_back({0, period});
    dev_.fire();
    const std::vector<float> out = pull();
    for (size_t i = 0; i < kUsbBlock; ++i) {
        ASSERT_EQ(out[2 * i], float(i) / 32767.0f) << i;
        ASSERT_EQ(out[2 * i + 1], float(-3 * int(i)) / 32767.0f) << i;
    }
}

TEST_F(UsbIoNode, FramesReadPastABlockBeginTheNext) {
    dev_.refused = {"period 512 -1"};
    stream();
    // Short reads of 200 frames: the third crosses the first block's end.
    for (int i = 0; i < 6; ++i) dev_.script.push_back({200});
    for (int i = 0; i < 3; ++i) dev_.fire();
    expect_mono_block(pull(), dev_.delivered.data());
    for (int i = 0; i < 3; ++i) dev_.fire();
    ASSERT_EQ(dev_.delivered.size(), 1200u);
    expect_mono_block(pull(), dev_.delivered.data() + kUsbBlock);
}

TEST_F(UsbIoNode, StartNeverHangsOnADeviceThatFailsAndRetriesOverruns) {
    // Two periods of 512 frames at 44.1 kHz last 23.2 ms, rounded up to 24.
    const std::vector<std::string> wait_read = {"wait 24", "read 512"};
    // A prepare before each try: the first starts the stream, the others recover from an overrun.
    auto calls_of = [&](int tries) {
        std::vector<std::string> v;
        for (int i = 0; i < tries; ++i) {
            v.push_back("prepare");
            v.insert(v.end(), wait_read.begin(), wait_read.end());
        }
        return v;
    };
    struct Case {
        const char *name;
        int wait_result;
        std::vector<Read> script;
        long idle_read;
        std::set<std::string> refused;
        bool capture;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"a period comes", 1, {}, 0, {}, true, calls_of(1)},
        {"two overruns, then a period", 1, {{-EPIPE}, {-EPIPE}}, 0, {}, true, calls_of(3)},
        {"overruns without end", 1, {}, -EPIPE, {}, false, calls_of(4)},
        {"unplugged: every read fails", 1, {}, -ENODEV, {}, false, calls_of(1)},
        {"never ready", 0, {}, 0, {}, false, {"prepare", "wait 24"}},
        {"the wait fails", -ENODEV, {}, 0, {}, false, {"prepare", "wait 24"}},
        {"prepare refused", 1, {}, 0, {"prepare"}, false, {"prepare"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh_node();
        discover();
        dev_.forget();
        dev_.wait_result = c.wait_result;
        dev_.script.assign(c.script.begin(), c.script.end());
        dev_.idle_read = c.idle_read;
        // Script, wait result and refusals are set after discover, so the set-up succeeds and only
        // start meets the failure.
        dev_.refused = c.refused;
        testing::internal::CaptureStdout();
        start();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(dev_.calls, c.calls);
        // The phase becomes running even when the capture fails; only the capture flag tells the
        // two outcomes apart.
        EXPECT_EQ(phase(), ODJ_IO_USB_NODE_PHASE_RUNNING);
        EXPECT_EQ(capture_on(), c.capture);
        if (!c.script.empty()) {
            EXPECT_NE(log.find("USB IO Log: pcmreturn: Broken pipe In buffer overrun\n"), std::string::npos);
        }
        if (c.capture) continue;
        dev_.forget();
        dev_.fire();
        EXPECT_TRUE(dev_.calls.empty()) << "the handler stays idle";
        EXPECT_TRUE(silent(pull()));
        EXPECT_NE(s_->pcm_in_handle, nullptr) << "nothing is closed on the audio thread";
    }
}

TEST_F(UsbIoNode, TheHandlerPreparesAfterAnOverrunAndStopsWhenUnplugged) {
    stream();
    dev_.script = {{-EPIPE}, {0}, {-ENODEV}};
    dev_.fire();
    // After an overrun the handler prepares the stream but does not read again in the same firing.
    // The next period's firing picks the data up.
    EXPECT_EQ(dev_.calls, (std::vector<std::string>{"read 512", "prepare"}));
    EXPECT_TRUE(capture_on());
    dev_.fire();
    // This pull takes the block from the good period, so the silence checked at the end cannot be
    // blamed on a block still waiting.
    EXPECT_FALSE(silent(pull()));
    dev_.fire();
    EXPECT_FALSE(capture_on());
    dev_.forget();
    dev_.fire();
    EXPECT_TRUE(dev_.calls.empty());
    EXPECT_TRUE(silent(pull()));
}

TEST_F(UsbIoNode, PullIsOkayWithoutNodeStateOrBuffer) {
    EXPECT_EQ(odj_usb_io_pull_samples(nullptr), ODJ_ERROR_OKAY);
    // A plain pipeline node has no USB state. Pull, handler, start and discover must each return
    // quietly on it, and discover also gets a null device.
    odj_pipeline_node_ptr bare(odj_new_pipeline_node());
    EXPECT_EQ(odj_usb_io_pull_samples(bare.get()), ODJ_ERROR_OKAY);
    odj_io_usb_period_handler(bare.get());
    odj_io_usb_alsa_start(bare.get());
    odj_io_usb_discover_hwparams(bare.get(), nullptr);
    s_->soundcard_in_buffer = nullptr;
    EXPECT_EQ(odj_usb_io_pull_samples(node_.get()), ODJ_ERROR_OKAY);
}

TEST_F(UsbIoNode, APullIntoAShorterBufferStaysInsideIt) {
    stream();
    // Room for 100 frames against a block of 512: the pull must cut the copy to the buffer it
    // finds in the slot, not assume the size the node made itself.
    odj_pipeline_node_ptr small(odj_new_audio_buffer_node(100, ODJ_AUDIO_BUFFER_STEREO));
    s_->soundcard_in_buffer = small.get();
    dev_.fire();
    EXPECT_EQ(odj_usb_io_pull_samples(node_.get()), ODJ_ERROR_OKAY);
    EXPECT_EQ(small->get_data(small.get())[0], float(dev_.delivered[0]) / 32767.0f);
}

TEST_F(UsbIoNode, DeinitClosesTheCaptureAndFreesOnlyWhatTheNodeMade) {
    stream();
    // The mixer puts its own buffer nodes in the slots; those stay the mixer's.
    odj_pipeline_node_ptr mixer_out(odj_new_audio_buffer_node(512, ODJ_AUDIO_BUFFER_STEREO));
    odj_pipeline_node_ptr mixer_in(odj_new_audio_buffer_node(512, ODJ_AUDIO_BUFFER_STEREO));
    s_->soundcard_out_buffer = mixer_out.get();
    s_->soundcard_in_buffer = mixer_in.get();
    node_.reset();
    EXPECT_EQ(dev_.calls, (std::vector<std::string>{"close"}));
    // The last float of 512 stereo frames. Had the node freed the mixer's buffers, this write
    // would touch freed memory.
    mixer_in->get_data(mixer_in.get())[1023] = 1.0f;  // still alive
}

TEST_F(UsbIoNode, PullAndHandlerNeitherAllocateNorLock) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    const odj_test::AllocCounts probe = odj_test::count_calls([] {
        // Checks the counter itself first, since a hook that counts nothing would let the test
        // pass. The volatile pointer keeps the compiler from removing the malloc and free pair.
        void *volatile block = std::malloc(64);
        std::free(block);
    });
    ASSERT_EQ(probe.allocs, 1);
    dev_.refused = {"period 512 -1", "period 256 0"};  // 128-frame periods: four to a block
    stream();
    dev_.record = false;
    // Five reads of 100 frames give 500 per cycle, short of a block's 512. The first cycle's pull
    // therefore finds no block, and later blocks are completed at shifting points within a read,
    // so the carry-over is covered as well.
    dev_.idle_read = 100;  // short reads, so blocks carry frames over
    const odj_test::AllocCounts c = odj_test::count_calls([&] {
        for (int cycle = 0; cycle < 20; ++cycle) {
            for (int p = 0; p < 5; ++p) dev_.fire();
            (void)odj_usb_io_pull_samples(node_.get());
        }
    });
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.locks, 0);
}

}  // namespace
