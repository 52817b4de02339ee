#pragma once

#include <string>

namespace tessarin::fake {

/// A certificate and its key in PEM, made for one test run. It protects
/// nothing: the key never leaves the process that made it.
struct TestCertificate {
    std::string cert_pem;
    std::string key_pem;
    /// Its file name in a folder of trusted certificates: the subject's hash
    /// and ".0", as `openssl rehash` names it.
    std::string hashed_name;
};

/// A self-signed certificate for 127.0.0.1 and localhost, valid for a day.
TestCertificate make_self_signed_certificate();

}  // namespace tessarin::fake
