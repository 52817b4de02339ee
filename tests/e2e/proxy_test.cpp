// A credential over plain http stays on this machine: the built binary with
// every proxy variable naming a listener that records what reaches it; and a
// proxy that refuses the tunnel is told as what it is.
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

// The proxy answered the CONNECT itself: nothing reached the service, so
// no "may have been charged", and a refusal that will not change is not
// asked again (a gateway's trouble may pass, as the service's own may).
TEST(RefusingProxy, ARefusedTunnelIsTheProxysAnswerAndNoSentRequest) {
    Sandbox box;
    struct Case {
        const char* status_line;
        int whoami_tries;
    };
    for (const Case& c :
         {Case{"407 Proxy Authentication Required", 1}, Case{"403 Forbidden", 1}, Case{"502 Bad Gateway", 3}}) {
        SCOPED_TRACE(c.status_line);
        test_support::RecordingListener proxy(std::string("HTTP/1.1 ") + c.status_line +
                                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        const std::string env = std::string("TESSARIN_API_KEY=") + test_support::kTestKey +
                                " HTTPS_PROXY=" + proxy.url() + " https_proxy=" + proxy.url();
        const std::string told = "error: cannot reach https://127.0.0.1:9: CONNECT tunnel failed, response " +
                                 std::string(c.status_line).substr(0, 3) +
                                 "\nhint: check your network, or --api-url / TESSARIN_API_URL\n";
        Result r = tessarin_e2e::run_with_service(box, "https://127.0.0.1:9", "whoami", env);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, told);
        EXPECT_EQ(proxy.connections(), c.whoami_tries);
        r = tessarin_e2e::run_with_service(box, "https://127.0.0.1:9", "'integrate(x, x)'", env);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, told);
        EXPECT_EQ(proxy.connections(), c.whoami_tries + 1);
        EXPECT_TRUE(proxy.received().starts_with("CONNECT 127.0.0.1:9 ")) << proxy.received();
    }
}

}  // namespace
