// The license command against the built binary: the layout of the two texts,
// the JSON object, the same output whatever the configuration, and a notice
// for every library the binary links or opens.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/shell.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;

TEST(LicenseCommand, TextIsTheLicenceTwoBlankLinesAndTheNotices) {
    Sandbox box;
    const Result r = box.run("license");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("# tessarin command-line client license\n\n")) << r.out.substr(0, 80);
    const std::string title = "tessarin command-line client: third-party software notices\n";
    const auto at = r.out.find(title);
    ASSERT_NE(at, std::string::npos);
    ASSERT_GE(at, 4u);
    // the licence's own last line feed, then the two empty lines
    EXPECT_EQ(r.out.substr(at - 4, 4), ".\n\n\n");
    EXPECT_NE(r.out.find("\n" + std::string(80, '=') + "\nMIT License\n\nUsed by:\n  - "), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\n") && !r.out.ends_with("\n\n\n"));

    const Result doc = box.run("license --json");
    ASSERT_EQ(doc.code, 0) << doc.err;
    const json object = json::parse(doc.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"license", "notices"}));
    EXPECT_EQ(object["license"].get<std::string>() + "\n\n" + object["notices"].get<std::string>() + "\n", r.out);
}

TEST(LicenseCommand, SameOutputWithoutNetworkConfigurationOrCredential) {
    Sandbox bare;
    const Result alone = bare.run("license");
    ASSERT_EQ(alone.code, 0) << alone.err;

    Sandbox configured;
    std::filesystem::create_directories(configured.config);
    std::ofstream(configured.config / "config.toml") << "[ui]\ntheme = \"light\"\n";
    // an address where nothing listens and a key that nothing checks
    const Result with = configured.run(
        "license", "TESSARIN_API_URL=http://127.0.0.1:9 TESSARIN_ALLOW_HTTP=1 TESSARIN_API_KEY=tsk_never_used");
    ASSERT_EQ(with.code, 0) << with.err;
    EXPECT_EQ(with.out, alone.out);
    EXPECT_EQ(with.err, "");
}

// The libraries the binary names: those it links (its dynamic section) and
// those it opens when needed (their names are constants in it), all found
// among its bytes. Each must have a notice with its package's version and
// home page. The C library and the compiler's run-time are the system's.
TEST(LicenseCommand, EveryLibraryTheBinaryLinksOrOpensHasANotice) {
    TESSARIN_NEEDS(tessarin::testing_support::have_program("dpkg-query"), "dpkg is not available");
    // The sanitized binary is hundreds of MB: read in one call, and the pattern run only over
    // each stretch of name characters that holds ".so." (no name reaches past such a stretch).
    std::ifstream in(TESSARIN_BIN, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(in) << TESSARIN_BIN;
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    ASSERT_TRUE(in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    const auto name_character = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+' ||
               c == '-' || c == '.';
    };
    const std::regex soname(R"(lib[A-Za-z0-9_+-]+(\.[0-9]+)*\.so\.[0-9]+)");
    const std::set<std::string> system_libraries = {"libc.so.6",     "libm.so.6",     "libstdc++.so.6",
                                                    "libgcc_s.so.1", "libdl.so.2",    "libpthread.so.0",
                                                    "libasan.so.8",  "libubsan.so.1", "librt.so.1"};
    std::set<std::string> names;
    for (std::size_t at = bytes.find(".so."); at != std::string::npos; at = bytes.find(".so.", at)) {
        std::size_t begin = at;
        while (begin > 0 && name_character(bytes[begin - 1])) --begin;
        std::size_t end = at;
        while (end < bytes.size() && name_character(bytes[end])) ++end;
        const std::string_view stretch(bytes.data() + begin, end - begin);
        for (auto it = std::cregex_iterator(stretch.data(), stretch.data() + stretch.size(), soname);
             it != std::cregex_iterator(); ++it) {
            if (!system_libraries.contains(it->str())) names.insert(it->str());
        }
        at = end;
    }
    for (const char* expected : {"libcurl.so.4", "libsecret-1.so.0", "libutf8proc.so.2"}) {
        EXPECT_TRUE(names.contains(expected)) << expected;
    }

    Sandbox box;
    const std::string notices = box.run("license").out;
    for (const std::string& name : names) {
        const std::string owner =
            tessarin::testing_support::shell_output("dpkg -S '*/" + name + "' 2>/dev/null | head -n 1");
        ASSERT_NE(owner.find(':'), std::string::npos) << name << " belongs to no installed package";
        const std::string package = owner.substr(0, owner.find(':'));
        std::string version =
            tessarin::testing_support::shell_output("dpkg-query -W -f='${Version}' '" + package + "'");
        // the authors' version: no epoch, repack mark or Debian revision
        if (const auto colon = version.find(':'); colon != std::string::npos) version.erase(0, colon + 1);
        if (const auto dash = version.rfind('-'); dash != std::string::npos) version.erase(dash);
        if (const auto plus = version.find('+'); plus != std::string::npos) version.erase(plus);
        const std::string home =
            tessarin::testing_support::shell_output("dpkg-query -W -f='${Homepage}' '" + package + "'");
        const std::string line = " " + version + " (" + home + ")\n";
        EXPECT_NE(notices.find(line), std::string::npos) << name << " (" << package << "):" << line;
    }
}

}  // namespace
