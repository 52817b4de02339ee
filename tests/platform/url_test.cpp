/*
 * Runs the URL parser over one shared table of inputs, first against the written expectations and
 * then against Node. Each row pairs an input with its serialised form or its error. The Node test
 * sends the same inputs to a child process and matches the answers to the rows by index. The tests
 * in between cover what the table can't show: the separate fields of a parsed URL, message texts,
 * and input that isn't valid UTF-8.
 */
#include "platform/url.hpp"
#include "tests/support/needs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using tessarin::platform::Url;
using tessarin::platform::UrlError;

// Rows are filled by position, so two strings alone mean a success that takes the defaults. A row
// that turns the oracle off has to spell out an error too, even when it expects none; that value
// is then never compared.
struct Case {
    std::string input;
    std::string href;  // empty: the parse fails with `error`
    UrlError error = UrlError::relative_without_base;
    bool oracle = true;  // false where libidn2 (IDNA2008) is knowingly stricter, or Node lags the Standard
};

// Built once, on the first call; later calls return the same vector in the same order, which the
// Node test needs for its matching by index. Inputs have to be valid UTF-8, because that test
// dumps them as JSON and nlohmann's dump throws on ill-formed strings.
const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        // schemes, slashes, normalisation
        {"https://api.example.com", "https://api.example.com/"},
        {"https://api.example.com/", "https://api.example.com/"},
        {"HTTPS://API.Example.COM/v1//", "https://api.example.com/v1//"},
        {"  http://h/  ", "http://h/"},
        {"http:h", "http://h/"},
        {"http:\\\\h\\a\\b", "http://h/a/b"},
        {"ht\ttp://h\n/x\r", "http://h/x"},
        {"http://h/./a/../b/%2e%2E/c/.", "http://h/c/"},
        {"http://h/a/..", "http://h/"},
        {"http://h/ /?a b#c d", "http://h/%20/?a%20b#c%20d"},
        {"http://h/a{}`\"<>", "http://h/a%7B%7D%60%22%3C%3E"},
        // The Standard now encodes ^ in paths; Node 20 does not yet.
        {"http://h/a^b", "http://h/a%5Eb", UrlError::relative_without_base, false},
        {"foo://h/a^b", "foo://h/a%5Eb", UrlError::relative_without_base, false},
        {"http://h/?a^b#c^d", "http://h/?a^b#c^d"},
        {"foo:a^b", "foo:a^b"},
        {"http://h/?q='", "http://h/?q=%27"},
        {"http://h/é", "http://h/%C3%A9"},
        {"http://h?", "http://h/?"},
        {"http://h#", "http://h/#"},
        {"http://h/p?x#f", "http://h/p?x#f"},
        // ports
        {"http://h:80/", "http://h/"},
        {"https://h:443", "https://h/"},
        {"https://h:80", "https://h:80/"},
        {"http://h:0080", "http://h/"},
        {"http://h:", "http://h/"},
        {"http://h:65535", "http://h:65535/"},
        {"http://h:65536", "", UrlError::invalid_port},
        {"http://h:8a", "", UrlError::invalid_port},
        {"http://h:-1", "", UrlError::invalid_port},
        // user information
        {"http://u:p@h/", "http://u:p@h/"},
        {"http://u@h", "http://u@h/"},
        {"http://:p@h", "http://:p@h/"},
        {"http://@h/", "http://h/"},
        {"http://a@b@h/", "http://a%40b@h/"},
        {"http://u s:p;@h", "http://u%20s:p%3B@h/"},
        {"http://u@/", "", UrlError::empty_host},
        {"http://u@", "", UrlError::empty_host},
        // hosts
        {"http://", "", UrlError::empty_host},
        {"http:///x", "http://x/"},
        {"http://:80", "", UrlError::empty_host},
        {"http://a b/", "", UrlError::invalid_domain_character},
        {"http://a<b", "", UrlError::invalid_domain_character},
        {"http://ex%25.com", "", UrlError::invalid_domain_character},
        {"http://%41b.com", "http://ab.com/"},
        {"http://ex*.com", "http://ex*.com/"},
        {"http://a..b/", "http://a..b/"},
        {"http://h./", "http://h./"},
        // IPv4
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://0177.0.0.1", "http://127.0.0.1/"},
        {"http://2130706433", "http://127.0.0.1/"},
        {"http://1.2.3.4.", "http://1.2.3.4/"},
        {"http://1.2.3.256", "", UrlError::invalid_ipv4},
        {"http://1.2.3.4.5", "", UrlError::invalid_ipv4},
        {"http://999999999999", "", UrlError::invalid_ipv4},
        {"http://09.1", "", UrlError::invalid_ipv4},
        {"http://a.0x", "", UrlError::invalid_ipv4},
        // IPv6
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"http://[::1]:080/", "http://[::1]/"},
        {"http://[0:0:0:0:0:0:0:1]", "http://[::1]/"},
        {"http://[2001:DB8:0:0:1:0:0:1]", "http://[2001:db8::1:0:0:1]/"},
        {"http://[1:0:0:2:0:0:0:3]", "http://[1:0:0:2::3]/"},
        {"http://[::ffff:192.168.0.1]", "http://[::ffff:c0a8:1]/"},
        {"http://[1::]", "http://[1::]/"},
        {"http://[::]", "http://[::]/"},
        {"http://[::1", "", UrlError::invalid_ipv6},
        {"http://[1::2::3]", "", UrlError::invalid_ipv6},
        {"http://[1:2:3:4:5:6:7:8:9]", "", UrlError::invalid_ipv6},
        {"http://[::1.2.3]", "", UrlError::invalid_ipv6},
        {"http://[::01.2.3.4]", "", UrlError::invalid_ipv6},
        {"http://[g::]", "", UrlError::invalid_ipv6},
        // international names
        {"http://Bücher.example/", "http://xn--bcher-kva.example/"},
        {"http://ÉXAMPLE.com", "http://xn--xample-9ua.com/"},
        {"http://a\u3002b", "http://a.b/"},
        {"http://ab\u00adc.com", "http://abc.com/"},
        {"http://fa\u00df.de", "http://xn--fa-hia.de/"},
        {"http://\u2603.net", "http://xn--n3h.net/"},
        {"http://xn--n3h.net", "http://xn--n3h.net/"},
        {"http://XN--BCHER-KVA.example", "http://xn--bcher-kva.example/"},
        {"http://ü..b/", "http://xn--tda..b/"},
        {"http://-ü.com", "", UrlError::invalid_idna, false},  // the Standard skips the hyphen rules
        {"http://xn--a.com", "", UrlError::invalid_idna},
        {"http://xn--/", "", UrlError::invalid_idna},
        {"http://%ff.com", "", UrlError::invalid_idna},
        {"http://\u202e.com", "", UrlError::invalid_idna},
        // other schemes parse; they are refused by whoever wants http
        {"ftp://h:21/", "ftp://h/"},
        {"mailto:a@b", "mailto:a@b"},
        {"foo://u@Host:9/x", "foo://u@Host:9/x"},
        {"foo:/a/../b", "foo:/b"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"file://localhost/x", "file:///x"},
        {"foo://a b", "", UrlError::invalid_domain_character},
        // no scheme
        {"", "", UrlError::relative_without_base},
        {"api.example.com", "", UrlError::relative_without_base},
        {"//api.example.com", "", UrlError::relative_without_base},
        {"1http://h", "", UrlError::relative_without_base},
    };
    return table;
}

// An empty href can mark failure because a parsed URL serialises to at least a scheme and a colon.
// The port rows show both outcomes: 0080 on http reads as 80, the scheme's default, and is dropped
// from the output, while 65536 is one above the largest 16-bit value and gives invalid_port.
TEST(Url, ParsesAndSerialisesTheTable) {
    for (const auto& c : cases()) {
        const auto url = Url::parse(c.input);
        if (c.href.empty()) {
            // The streamed message is evaluated only if the assertion fails, which is when url
            // holds a value to serialise. ASSERT then leaves the test, so error() below is read
            // only on a failed parse.
            ASSERT_FALSE(url.has_value()) << c.input << " gave " << url->serialize();
            EXPECT_EQ(url.error(), c.error) << c.input;
        } else {
            ASSERT_TRUE(url.has_value()) << c.input << ": " << tessarin::platform::url_error_message(url.error());
            EXPECT_EQ(url->serialize(), c.href) << c.input;
        }
    }
}

// Checks where the text is split, which a serialised string alone doesn't show. Query and fragment
// are held without their leading ? and #, whereas the path keeps its slash and host_text keeps the
// brackets of an IPv6 address.
TEST(Url, ExposesItsParts) {
    const auto url = Url::parse("https://user:secret@[::1]:8443/a/b?q#f");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->username, "user");
    EXPECT_EQ(url->password, "secret");
    ASSERT_TRUE(url->host.has_value());
    EXPECT_EQ(url->host->kind, tessarin::platform::Host::Kind::ipv6);
    EXPECT_EQ(url->host_text(), "[::1]");
    EXPECT_EQ(url->port, 8443);
    EXPECT_EQ(url->path_text(), "/a/b");
    EXPECT_EQ(url->query, "q");
    EXPECT_EQ(url->fragment, "f");

    // With fewer than four parts, the last number fills all the bytes that remain. In 127.1 the
    // 127 is the top byte and the 1 covers the low 24 bits, so the value is 127 * 2^24 + 1 =
    // 0x7F000001.
    const auto ipv4 = Url::parse("http://127.1/");
    ASSERT_TRUE(ipv4.has_value());
    EXPECT_EQ(ipv4->host->kind, tessarin::platform::Host::Kind::ipv4);
    EXPECT_EQ(ipv4->host->ipv4, 0x7F000001u);
}

TEST(Url, ErrorMessagesAreTheParsersOwnWords) {
    EXPECT_EQ(tessarin::platform::url_error_message(UrlError::empty_host), "empty host");
    EXPECT_EQ(tessarin::platform::url_error_message(UrlError::relative_without_base), "relative URL without a base");
    EXPECT_EQ(tessarin::platform::url_error_message(UrlError::invalid_idna), "invalid international domain name");
}

// Ill-formed bytes don't fail the parse. Each maximal ill-formed part becomes one U+FFFD,
// percent-encoded as %EF%BF%BD in the path. Here \xff is one part and the cut-off \xe2\x82
// another, so three bytes give two replacements.
TEST(Url, InvalidUtf8IsReadAsReplacementCharacters) {
    const auto url = Url::parse("http://h/\xff\xe2\x82");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->path_text(), "/%EF%BF%BD%EF%BF%BD");
}

// Node's URL class implements the same Standard; every row it can decide must
// come out the same.
TEST(Url, AgreesWithNode) {
    TESSARIN_NEEDS(std::system("node --version >/dev/null 2>&1") == 0, "node is not installed");
    const auto dir = std::filesystem::temp_directory_path() / ("url_oracle_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    nlohmann::json inputs = nlohmann::json::array();
    for (const auto& c : cases()) inputs.push_back(c.input);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before node starts. The script below is written the same way.
    std::ofstream(dir / "in.json") << inputs.dump();
    // Prints one JSON array in input order, with null where the URL constructor throws. Catching
    // inside map keeps one refused input from ending the whole run.
    std::ofstream(dir / "oracle.js") << "const fs = require('fs');\n"
                                        "const inputs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));\n"
                                        "console.log(JSON.stringify(inputs.map(s => {\n"
                                        "  try { return new URL(s).href; } catch (e) { return null; } })));\n";
    const std::string command = "node " + (dir / "oracle.js").string() + " " + (dir / "in.json").string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    // The pipe is read to its end before pclose, so node can't block on a full pipe while the test
    // waits for it. A read may be short, hence the append of n bytes.
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    // Waits for node and returns its status, so a failed script shows up here and not as a JSON
    // parse error further down.
    ASSERT_EQ(::pclose(pipe), 0);
    std::filesystem::remove_all(dir);

    const auto results = nlohmann::json::parse(output);
    // Equal sizes let results[i] stand for cases()[i] and keep the index in range.
    ASSERT_EQ(results.size(), cases().size());
    for (std::size_t i = 0; i < cases().size(); ++i) {
        const auto& c = cases()[i];
        // The input was still sent to node so that the positions line up; only the comparison is
        // left out.
        if (!c.oracle) continue;
        const auto ours = Url::parse(c.input);
        if (results[i].is_null()) {
            EXPECT_FALSE(ours.has_value()) << c.input << ": node refuses it";
        } else {
            ASSERT_TRUE(ours.has_value()) << c.input << ": node gives " << results[i];
            EXPECT_EQ(ours->serialize(), results[i].get<std::string>()) << c.input;
        }
    }
}

}  // namespace
