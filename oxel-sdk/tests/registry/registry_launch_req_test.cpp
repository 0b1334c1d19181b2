// Launch requests, their promotion by the launcher, and the boot request.
#include "registry_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Both applications have a record on disk before each test, so a request can name either of them
// as application or fallback. Names such as "missing" and "not-installed" stand for the case
// without a record.
class RegistryLaunchReqTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        for (const char *name : {"oxel-dj", "oxel-config"}) {
            odj_install_t r = install(name);
            r.health = odj_result_code(ODJ_HEALTH_STATUS_CRASHED);  // a stored health the request must not carry
            // A fatal failure in SetUp makes GoogleTest skip the test's body, so no test runs with
            // only part of the records.
            ASSERT_EQ(odj_registry_write_install(&r), 1);
        }
    }
};

// A fallback that is null and one that has no record end the same way: the request is still made,
// with an empty fallback. Only the application itself must be installed.
TEST_F(RegistryLaunchReqTest, ARequestNamesTheApplicationAndItsFallback) {
    struct {
        const char *fallback;
        const char *expected_fallback;
    } const cases[] = {{"oxel-config", "oxel-config"}, {nullptr, ""}, {"not-installed", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fallback ? c.fallback : "(null)");
        const odj_launch_req_t *req = odj_registry_create_launch_req("oxel-dj", c.fallback);
        ASSERT_NE(req, nullptr);
        EXPECT_STREQ(req->app_install.registry_name, "oxel-dj");
        // The record on disk says crashed, so this shows that the health is reset while the
        // request is made.
        EXPECT_EQ(req->app_install.health, odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN));
        EXPECT_STREQ(req->fallback_install.registry_name, c.expected_fallback);
        // Compares the bytes of the whole record, not just its name: an absent fallback must be
        // zero throughout, with nothing left over from the round before.
        if (!*c.expected_fallback) {
            const odj_install_t zero{};
            EXPECT_EQ(image(&req->fallback_install, sizeof zero), image(&zero, sizeof zero));
        }
        EXPECT_EQ(req->health, 0);
        EXPECT_EQ(req->crash_count, 0);
        EXPECT_EQ(req->launch_timestamp, 0u);

        odj_registry_commit_launch_req(req);
        const odj_launch_req_t *back = odj_registry_load_launch_req(ODJ_REGISTRY_NEW_LAUNCH_REQ);
        ASSERT_NE(back, nullptr);
        // Loading resets a request's health to unknown, as a later test shows, while a new request
        // carries 0. The two images therefore agree only if 0 is also the code for unknown.
        EXPECT_EQ(image(back, sizeof *back), image(req, sizeof *req));
    }
}

// No request is made for an application that is not installed: the launcher could not start it.
TEST_F(RegistryLaunchReqTest, NoRequestForAnApplicationWithoutARecord) {
    EXPECT_EQ(odj_registry_create_launch_req("missing", "oxel-config"), nullptr);
    testing::internal::CaptureStdout();
    // This is what a caller does when it passes on the result of a failed create unchecked. Null
    // must lead to the message and leave no file behind.
    odj_registry_commit_launch_req(nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "ODJ Registry failed to write launch request.\nThis is a brick-able error."),
              std::string::npos);
    EXPECT_FALSE(fs::exists(rooted(ODJ_REGISTRY_NEW_LAUNCH_REQ)));
}

TEST_F(RegistryLaunchReqTest, AFailedWriteSaysSoAndKeepsTheRequestThere) {
    odj_registry_commit_launch_req(odj_registry_create_launch_req("oxel-dj", "oxel-config"));
    // Kept as bytes, so the last check notices any change to the earlier request, not only a
    // missing file.
    const std::string before = read_file(ODJ_REGISTRY_NEW_LAUNCH_REQ);
    // A file where the folder should be: no request can be written under it.
    write_file("/blocked", "x");
    testing::internal::CaptureStdout();
    // The failure comes from the path, so it happens whatever rights the test runs with. It is
    // reported twice, by the result 0 and by the printed message.
    EXPECT_EQ(odj_registry_write_launch_req("/blocked/req", odj_registry_create_launch_req("oxel-config", nullptr)), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("brick-able"), std::string::npos);
    EXPECT_EQ(read_file(ODJ_REGISTRY_NEW_LAUNCH_REQ), before);
}

TEST_F(RegistryLaunchReqTest, LoadingGivesOnlyAWholeRequest) {
    odj_launch_req_t req{};
    req.app_install = install("oxel-dj");
    req.health = odj_result_code(ODJ_HEALTH_STATUS_CRASHED);
    ASSERT_EQ(odj_registry_write_launch_req("/r/whole", &req), 1);
    // A whole request is 7296 bytes, so this one lacks a single byte: even the smallest cut must
    // be refused.
    write_file("/r/short", read_file("/r/whole").substr(0, 7295));
    const odj_launch_req_t *whole = odj_registry_load_launch_req("/r/whole");
    ASSERT_NE(whole, nullptr);
    // The file was written with the crashed health, and loading replaces it.
    EXPECT_EQ(whole->health, odj_result_code(ODJ_HEALTH_STATUS_UNKNOWN));
    EXPECT_EQ(odj_registry_load_launch_req("/r/short"), nullptr);
    EXPECT_EQ(odj_registry_load_launch_req("/r/none"), nullptr);
}

// Promotion moves the new request into the place of the current one and hands back the current
// one. With neither on disk the result is null, which is why the first call comes before anything
// is committed.
TEST_F(RegistryLaunchReqTest, TheLauncherPromotesANewRequestAndRemovesIt) {
    EXPECT_EQ(odj_registry_process_new_launch_req(), nullptr);
    odj_registry_commit_launch_req(odj_registry_create_launch_req("oxel-config", "oxel-dj"));
    const odj_launch_req_t *req = odj_registry_process_new_launch_req();
    ASSERT_NE(req, nullptr);
    EXPECT_STREQ(req->app_install.registry_name, "oxel-config");
    EXPECT_FALSE(fs::exists(rooted(ODJ_REGISTRY_NEW_LAUNCH_REQ)));
    // The full size shows that the whole request was copied before the new one was removed.
    EXPECT_EQ(read_file(ODJ_REGISTRY_LAUNCH_REQ).size(), 7296u);

    // A torn new request is dropped; the current one stays.
    write_file(ODJ_REGISTRY_NEW_LAUNCH_REQ, "torn");
    // The four bytes of "torn" are no request, so the answer is the one promoted above. The torn
    // file is removed all the same, or it would be met again at each later call.
    req = odj_registry_process_new_launch_req();
    ASSERT_NE(req, nullptr);
    EXPECT_STREQ(req->app_install.registry_name, "oxel-config");
    EXPECT_FALSE(fs::exists(rooted(ODJ_REGISTRY_NEW_LAUNCH_REQ)));
}

TEST_F(RegistryLaunchReqTest, TheBootRequestNamesTheApplicationStartedAtBoot) {
    const odj_install_t *dj = odj_registry_install_for_name("oxel-dj");
    const odj_install_t *config = odj_registry_install_for_name("oxel-config");
    // An installed application is not the boot application by that alone; with no boot request on
    // disk the answer is false.
    EXPECT_FALSE(odj_registry_install_is_normal_req(dj));
    EXPECT_FALSE(odj_registry_install_is_normal_req(nullptr));
    EXPECT_EQ(odj_registry_set_normal_req(nullptr), ODJ_HEALTH_STATUS_BAD_REG_RECORD);

    // Without a boot request a new one is made, naming only the application.
    EXPECT_EQ(odj_registry_set_normal_req(dj), ODJ_HEALTH_STATUS_OKAY);
    EXPECT_TRUE(odj_registry_install_is_normal_req(dj));
    EXPECT_FALSE(odj_registry_install_is_normal_req(config));
    const odj_launch_req_t *boot = odj_registry_load_launch_req(ODJ_REGISTRY_NORMAL_REQ);
    ASSERT_NE(boot, nullptr);
    EXPECT_STREQ(boot->fallback_install.registry_name, "");

    // An existing request keeps everything but the application.
    odj_launch_req_t with_fallback = *boot;
    with_fallback.fallback_install = *config;
    // A request made afresh would have a count of 0 and no fallback, so the 2 shows below that the
    // existing one was changed in place.
    with_fallback.crash_count = 2;
    ASSERT_EQ(odj_registry_write_launch_req(ODJ_REGISTRY_NORMAL_REQ, &with_fallback), 1);
    EXPECT_EQ(odj_registry_set_normal_req(config), ODJ_HEALTH_STATUS_OKAY);
    boot = odj_registry_load_launch_req(ODJ_REGISTRY_NORMAL_REQ);
    EXPECT_STREQ(boot->app_install.registry_name, "oxel-config");
    // The application may be its own fallback: setting it does not clear a fallback of the same
    // name.
    EXPECT_STREQ(boot->fallback_install.registry_name, "oxel-config");
    EXPECT_EQ(boot->crash_count, 2);
    EXPECT_TRUE(odj_registry_install_is_normal_req(config));
}

// Works on the request in memory alone. The fallback is moved, not copied, so the first switch
// uses it up and the second call on the same request meets the case without one.
TEST_F(RegistryLaunchReqTest, SwitchingToTheFallbackStartsTheFallback) {
    odj_launch_req_t req{};
    req.app_install = install("gone");
    req.fallback_install = install("oxel-config");
    odj_registry_launch_req_switch_to_fallback(&req);
    EXPECT_STREQ(req.app_install.registry_name, "oxel-config");
    EXPECT_STREQ(req.fallback_install.registry_name, "");
    EXPECT_EQ(req.health, 0);

    // Without a fallback nothing can be started: the request says so.
    odj_registry_launch_req_switch_to_fallback(&req);
    // The application stays as it was, so the health is the only sign that the switch failed.
    EXPECT_STREQ(req.app_install.registry_name, "oxel-config");
    EXPECT_EQ(req.health, odj_result_code(ODJ_HEALTH_STATUS_NO_REG_RECORD));
    // There is no result to check; getting past this call is the test that null is accepted.
    odj_registry_launch_req_switch_to_fallback(nullptr);
}

}  // namespace
