#pragma once
// One local test service for the command tests of this executable, started on
// first use and stopped at exit; each test resets it first.

#include "tests/fake_service/service.hpp"

namespace tessarin::testing_support {

inline fake::FakeService& command_service() {
    static fake::FakeService service;
    return service;
}

}  // namespace tessarin::testing_support
