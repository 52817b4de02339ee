// A credential over plain http stays on this machine: the built binary with
// every proxy variable naming a listener that records what reaches it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/e2e_util.hpp"
#include "tests/e2e/service_run.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/recording_listener.hpp"
#include "tests/support/test_key.hpp"

namespace {

using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;

TEST(PlainHttpProxy, ARequestToALoopbackHttpBaseGoesStraightToTheServiceWhateverTheProxyVariables) {
    tessarin::fake::FakeService service;
    test_support::RecordingListener proxy;
    Sandbox box;
    std::string env = std::string("TESSARIN_API_KEY=") + test_support::kTestKey;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        env += std::string(" ") + name + "=" + proxy.url();
    struct Case {
        const char* args;
        const char* method;
        const char* path;
    };
    for (const Case& c : {Case{"whoami", "GET", "/v1/me"}, Case{"'integrate(x, x)'", "POST", "/v1/query"},
                          Case{"--json usage", "GET", "/v1/usage"}}) {
        SCOPED_TRACE(c.args);
        service.reset();
        const Result r = tessarin_e2e::run_with_service(box, service.base_url(), c.args, env);
        EXPECT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(service.count(c.method, c.path), 1u) << r.err;
        EXPECT_EQ(service.requests().back().header("authorization"), std::string("Bearer ") + test_support::kTestKey);
    }
    EXPECT_EQ(proxy.connections(), 0) << proxy.received();
}

}  // namespace
