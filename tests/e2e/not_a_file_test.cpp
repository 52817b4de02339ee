// What is no file in place of config.toml or credentials.toml: every command
// goes on or stops with an error naming the file, and none waits on a FIFO
// or reads a device without end (each run is stopped at a time limit).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_util.hpp"
#include "tests/e2e/service_run.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/not_a_file.hpp"

namespace {

using tessarin::testing_support::NOT_A_FILE;
using tessarin::testing_support::put_not_a_file;
using tessarin::testing_support::refusal_text;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;
using testing::HasSubstr;

constexpr std::chrono::seconds kTimeLimit{20};

TEST(NotAFile, InPlaceOfConfigTomlIsOneWarningAndTheRunGoesOn) {
    for (const auto& c : NOT_A_FILE) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.time_limit = kTimeLimit;
        const auto file = box.config / "config.toml";
        ASSERT_TRUE(put_not_a_file(file, c.kind));
        const Result r = box.run("check 'x+1'");
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "warning: cannot read " + file.string() + ": " + std::string(refusal_text(c.kind)) + "\n");
    }
}

TEST(NotAFile, InPlaceOfCredentialsTomlEndsWhoamiAndAQueryNamingTheFile) {
    tessarin::fake::FakeService service;
    for (const auto& c : NOT_A_FILE) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        box.time_limit = kTimeLimit;
        const auto file = box.config / "credentials.toml";
        ASSERT_TRUE(put_not_a_file(file, c.kind));
        for (const char* args : {"whoami", "query 'x+1'"}) {
            const Result r =
                tessarin_e2e::run_with_service(box, service.base_url(), args, "TESSARIN_CREDENTIAL_STORE=file");
            EXPECT_FALSE(r.timed_out) << args;
            EXPECT_EQ(r.code, 1) << args << r.err;
            EXPECT_THAT(r.err, HasSubstr("cannot read " + file.string() + ": " + std::string(refusal_text(c.kind))))
                << args;
        }
    }
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
