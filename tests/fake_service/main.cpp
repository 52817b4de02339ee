// The local test service as a program of its own, for tests that run the
// built client: prints its port on stdout, then serves until stdin closes or
// it is told to stop (SIGTERM, SIGINT).
//   fake_service [--tls]
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <thread>

#include <poll.h>
#include <unistd.h>

#include "tests/fake_service/service.hpp"
#include "tests/fake_service/test_cert.hpp"

int main(int argc, char** argv) {
    using tessarin::fake::FakeService;
    FakeService::Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tls") == 0) {
            auto cert = tessarin::fake::make_self_signed_certificate();
            options.cert_pem = cert.cert_pem;
            options.key_pem = cert.key_pem;
        } else {
            std::cerr << "usage: fake_service [--tls]\n";
            return 2;
        }
    }
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    FakeService service(options);
    if (service.port() == 0) {
        std::cerr << "fake_service: cannot listen on 127.0.0.1\n";
        return 1;
    }
    std::cout << service.port() << std::endl;

    // Stop on a signal or when stdin reaches its end.
    std::thread watcher([&stop_signals] {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        char buffer[256];
        while (true) {
            if (poll(&in, 1, 100) > 0) {
                if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
            }
            timespec none{0, 0};
            if (sigtimedwait(&stop_signals, nullptr, &none) > 0) break;
        }
    });
    watcher.join();
    service.stop();
    return 0;
}
