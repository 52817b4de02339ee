#pragma once

// A well-formed API key that the tests send and the fake service accepts.
namespace test_support {

inline constexpr const char* kTestKey = "tsk_live_0123456789abcdefghijklmnopqrstuv";

}  // namespace test_support
