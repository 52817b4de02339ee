#include "src/config/dirs.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/env.hpp"
#include "platform/known_folders.hpp"
#include "platform/toml_document.hpp"
#include "protocol/error.hpp"
#include "l10n/render.hpp"

namespace {

using namespace tessarin::config;
using tessarin::render_text_to_string;
using tessarin::platform::FakeEnvironment;

TEST(ConfigDir, FollowsTheLookupOrder) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> vars;
        std::optional<std::string> account_home;
        std::string want;  // empty: no home, an error
    };
    const std::vector<Case> cases = {
        {{{"TESSARIN_CONFIG_DIR", "/cfg/dir"}}, std::nullopt, "/cfg/dir"},
        {{{"TESSARIN_CONFIG_DIR", "/spaced "}, {"HOME", "/h"}}, std::nullopt, "/spaced "},
        // Relative folders would move with the current folder: they are ignored.
        {{{"TESSARIN_CONFIG_DIR", "rel/dir"}, {"HOME", "/h"}}, std::nullopt, "/h/.config/tessarin"},
        {{{"TESSARIN_CONFIG_DIR", " /spaced "}, {"HOME", "/h"}}, std::nullopt, "/h/.config/tessarin"},
        {{{"TESSARIN_CONFIG_DIR", "rel/dir"}}, std::nullopt, ""},
        {{{"HOME", "h"}}, "/from/passwd", "/from/passwd/.config/tessarin"},
        {{{"HOME", "h"}}, std::nullopt, ""},
        {{{"USERPROFILE", "p"}, {"HOME", "/h"}, {"APPDATA", "appdata"}}, std::nullopt, "/h/.config/tessarin"},
        {{{"TESSARIN_CONFIG_DIR", ""}, {"HOME", "/h"}}, std::nullopt, "/h/.config/tessarin"},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/xdg"}}, std::nullopt, "/xdg/tessarin"},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "relative"}}, std::nullopt, "/h/.config/tessarin"},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}}, std::nullopt, "/h/.config/tessarin"},
        {{}, "/from/passwd", "/from/passwd/.config/tessarin"},
        {{{"HOME", ""}}, "/from/passwd", "/from/passwd/.config/tessarin"},
        {{{"USERPROFILE", "/p"}, {"APPDATA", "/appdata"}}, std::nullopt, "/appdata/tessarin"},
        {{{"USERPROFILE", "/p"}, {"HOME", "/h"}}, std::nullopt, "/h/.config/tessarin"},
        {{{"USERPROFILE", "/p"}}, std::nullopt, "/p/AppData/Roaming/tessarin"},
        {{{"APPDATA", "/appdata"}}, std::nullopt, ""},
        {{}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        FakeEnvironment env;
        for (const auto& [name, value] : c.vars) env.set(name, value);
        env.home = c.account_home;
        const auto dir = config_dir(env);
        if (c.want.empty()) {
            ASSERT_FALSE(dir.has_value()) << dir->string();
            EXPECT_EQ(dir.error().message(), "cannot locate the config directory: could not locate home directory");
            EXPECT_EQ(dir.error().exit_code, 1);
            EXPECT_EQ(dir.error().code(), tessarin::protocol::ErrorCode::internal);
        } else {
            ASSERT_TRUE(dir.has_value()) << c.want;
            EXPECT_EQ(dir->string(), c.want);
        }
    }
}

TEST(ConfigDir, IsMadeUnderTheFolderAboveItsOwn) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> vars;
        std::string path, base;
    };
    const std::vector<Case> cases = {
        {{{"TESSARIN_CONFIG_DIR", "/a/b"}}, "/a/b", "/a"},
        {{{"TESSARIN_CONFIG_DIR", "/a/b/"}}, "/a/b/", "/a"},
        {{{"TESSARIN_CONFIG_DIR", "/a/b/."}}, "/a/b/.", "/a"},
        {{{"HOME", "/h"}}, "/h/.config/tessarin", "/h"},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x/conf"}}, "/x/conf/tessarin", "/x"},
        {{{"USERPROFILE", "/p"}, {"APPDATA", "/p/AppData/Roaming"}}, "/p/AppData/Roaming/tessarin", "/p/AppData"},
        {{{"USERPROFILE", "/p"}}, "/p/AppData/Roaming/tessarin", "/p"},
    };
    for (const auto& c : cases) {
        FakeEnvironment env;
        for (const auto& [name, value] : c.vars) env.set(name, value);
        const auto folder = config_folder(env);
        ASSERT_TRUE(folder.has_value()) << c.path;
        EXPECT_EQ(folder->path.string(), c.path);
        EXPECT_EQ(folder->base.string(), c.base) << c.path;
    }
}

TEST(KnownFolders, LocalDataFollowsXdg) {
    FakeEnvironment env;
    env.set("HOME", "/h");
    EXPECT_EQ(tessarin::platform::local_app_data_dir(env)->string(), "/h/.local/share");
    env.set("XDG_DATA_HOME", "/data");
    EXPECT_EQ(tessarin::platform::local_app_data_dir(env)->string(), "/data");
    EXPECT_FALSE(tessarin::platform::local_app_data_dir(FakeEnvironment{}).has_value());
}

TEST(CheckApiUrl, NormalisesOrGivesTheReason) {
    struct Case {
        std::string_view input;
        std::string want;  // the base URL, or empty
        std::string reason{};
    };
    const std::string scheme = "expected an http(s) URL";
    const std::string parts = "a username, a password, a query or a fragment cannot be part of it";
    const std::vector<Case> cases = {
        {"https://api.example.com", "https://api.example.com"},
        {"https://api.example.com/", "https://api.example.com"},
        {"https://api.example.com/v1///", "https://api.example.com/v1"},
        {"\u00a0 HTTPS://API.Example.com:443/base/ \n", "https://api.example.com/base"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://[::1]:9000/", "http://[::1]:9000"},
        {"https://bücher.example", "https://xn--bcher-kva.example"},
        {"https://api.example.com?", "", parts},
        {"https://api.example.com/#", "", parts},
        {"https://api.example.com/?a=1", "", parts},
        {"https://user@api.example.com", "", parts},
        {"https://:pw@api.example.com", "", parts},
        {"ftp://api.example.com", "", scheme},
        {"mailto:someone@example.com", "", scheme},
        {"file:///tmp", "", scheme},
        {"api.example.com", "", "relative URL without a base"},
        {"", "", "relative URL without a base"},
        {"https://", "", "empty host"},
        {"https://h:99999", "", "invalid port number"},
        {"https://[::1", "", "invalid IPv6 address"},
        {"https://1.2.3.999", "", "invalid IPv4 address"},
        {"https://a b.com", "", "invalid domain character"},
        {"https://xn--a.com", "", "invalid international domain name"},
    };
    for (const auto& c : cases) {
        const auto result = check_api_url(c.input);
        if (!c.want.empty()) {
            ASSERT_TRUE(result.has_value()) << c.input << ": " << render_text_to_string(result.error());
            EXPECT_EQ(*result, c.want);
        } else {
            ASSERT_FALSE(result.has_value()) << c.input << " gave " << *result;
            EXPECT_EQ(render_text_to_string(result.error()), c.reason) << c.input;
        }
    }
}

TEST(RedactUrl, HidesUserInformation) {
    const std::vector<std::pair<std::string_view, std::string_view>> cases = {
        {"  https://api.example.com/x  ", "  https://api.example.com/x  "},
        {"HTTPS://Example.com", "HTTPS://Example.com"},
        {"https://user:secret@api.example.com/v1", "https://***@api.example.com/v1"},
        {"https://user@api.example.com", "https://***@api.example.com/"},
        {"https://:secret@api.example.com", "https://***@api.example.com/"},
        {"ftp://u:p@h/", "ftp://***@h/"},
        // texts that do not parse
        {"https://user:secret@exa mple.com/x", "https://***@exa mple.com/x"},
        {"https://a@b@[bad/x@y", "https://***@[bad/x@y"},
        {"https://exa mple.com/p@x", "https://exa mple.com/p@x"},
        {"not a url with user@host", "not a url with user@host"},
        {"x://u:p@", "x://***@"},
    };
    for (const auto& [input, want] : cases) EXPECT_EQ(redact_url(input), want) << input;
}

TEST(GetDotted, WalksTablesAndInlineTables) {
    const auto document = tessarin::platform::TomlDocument::parse(
        "api_url = \"x\"\n"
        "[ui]\nwidth = 120\n"
        "[colors.dark]\naccent = \"#222\"\n"
        "[[list]]\nx = 1\n");
    const auto inline_document =
        tessarin::platform::TomlDocument::parse("colors = { light = { accent = \"#111\" }, dark = 5 }\n");
    ASSERT_TRUE(inline_document.has_value());
    ASSERT_TRUE(document.has_value());
    const auto string_in = [&](const tessarin::platform::TomlDocument& doc, std::string_view key) -> std::string {
        const auto item = get_dotted(doc, key);
        if (!item) return "<none>";
        const auto* const* value = std::get_if<const tessarin::platform::TomlValue*>(&*item);
        if (value == nullptr) return "<not a value>";
        if (const auto* text = (*value)->as_string()) return *text;
        return (*value)->to_toml();
    };
    const auto string_at = [&](std::string_view key) { return string_in(*document, key); };
    EXPECT_EQ(string_in(*inline_document, "colors.light.accent"), "#111");
    EXPECT_EQ(string_in(*inline_document, "colors.dark.accent"), "<none>");
    EXPECT_EQ(string_in(*inline_document, "colors.light.muted"), "<none>");
    EXPECT_EQ(string_at("api_url"), "x");
    EXPECT_EQ(string_at("ui.width"), "120");
    EXPECT_EQ(string_at("colors.dark.accent"), "#222");
    EXPECT_EQ(string_at("colors.dark"), "<not a value>");
    EXPECT_EQ(string_at("list"), "<not a value>");
    EXPECT_EQ(string_at("list.x"), "<none>");
    EXPECT_EQ(string_at("ui.height"), "<none>");
    EXPECT_EQ(string_at("api_url.more"), "<none>");
    EXPECT_EQ(string_at("ui.width.more"), "<none>");

    const auto flat = tessarin::platform::TomlDocument::parse("ui = \"plain\"\n");
    ASSERT_TRUE(flat.has_value());
    EXPECT_FALSE(get_dotted(*flat, "ui.width").has_value());
    EXPECT_TRUE(get_dotted(*flat, "ui").has_value());
}

}  // namespace
