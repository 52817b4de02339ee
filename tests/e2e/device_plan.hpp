#pragma once
// The device codes the login tests are given: the first poll comes at once.

#include "tests/fake_service/service.hpp"

namespace tessarin_e2e {

inline void plan_device_codes(tessarin::fake::FakeService& service) {
    service.plan(
        "POST", "/v1/auth/device",
        tessarin::fake::Answer::json(200, R"({"device_code":"dc","user_code":"WXYZ-1234",)"
                                          R"("verification_uri":"https://example.com/device",)"
                                          R"("verification_uri_complete":"https://example.com/device?code=WXYZ-1234",)"
                                          R"("expires_in":600,"interval":0})"));
}

}  // namespace tessarin_e2e
