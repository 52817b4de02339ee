// The program's error value: exit codes, the code-before-message rule, the
// constructors, the limits of the machine and configuration-file messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <system_error>

#include <unistd.h>

#include "src/base/crash.hpp"
#include "src/base/error.hpp"
#include "src/base/machine_limit.hpp"
#include "protocol/error.hpp"
#include "protocol/json_error.hpp"
#include "src/config/toml_file.hpp"
#include "l10n/render.hpp"

namespace tessarin {
namespace {

using protocol::ErrorCode;

TEST(ExitCodes, EveryServiceCodeHasItsExitCode) {
    const std::pair<ErrorCode, int> cases[] = {
        {ErrorCode::syntax_error, 2},
        {ErrorCode::invalid_request, 2},
        {ErrorCode::payload_too_large, 2},
        {ErrorCode::unauthenticated, 3},
        {ErrorCode::forbidden, 3},
        {ErrorCode::captcha_required, 3},
        {ErrorCode::key_expired, 3},
        {ErrorCode::insufficient_credits, 4},
        {ErrorCode::key_limit_reached, 4},
        {ErrorCode::effort_not_allowed, 4},
        {ErrorCode::upgrade_required, 6},
        {ErrorCode::rate_limited, 5},
        {ErrorCode::concurrency_limited, 5},
        {ErrorCode::overloaded, 5},
        {ErrorCode::billing_unavailable, 5},
        {ErrorCode::upstream_unavailable, 5},
        {ErrorCode::upstream_timeout, 5},
        {ErrorCode::not_found, 1},
        {ErrorCode::conflict, 1},
        {ErrorCode::authorization_pending, 5},
        {ErrorCode::slow_down, 5},
        {ErrorCode::access_denied, 3},
        {ErrorCode::expired_token, 3},
        {ErrorCode::internal, 1},
        {ErrorCode::unknown, 1},
    };
    // A code added to the enum without a row here fails on this count, before the comparisons
    // start.
    ASSERT_EQ(std::size(cases), protocol::Enum<ErrorCode>::names.size());
    // EXPECT keeps the loop going, so one run lists all the codes with a wrong exit code, by name.
    for (const auto& [code, exit] : cases)
        EXPECT_EQ(exit_code_for(code), exit) << protocol::Enum<ErrorCode>::name(code);
}

TEST(ExitCodes, TableMatchesTheHelpTexts) {
    const auto table = exit_code_table();
    ASSERT_EQ(table.size(), 12u);
    for (const auto& entry : table) {
        // Each entry holds a message id and an English text. Rendering the id must give that same
        // text, so a change to one needs the same change to the other.
        EXPECT_EQ(render_text_to_string(Text::message_owned(std::string(entry.message_id))), entry.english);
    }
}

TEST(CliErrorValue, ServiceErrorsShowTheirCodeUnlessAPurchaseIsNeeded) {
    struct Case {
        ErrorCode code;
        const char* details;
        int exit;
        std::string shown;
    };
    // The code is hidden only when the details are an object whose "reason" is
    // subscription_required or purchase_required. Another reason keeps it, and so does an array
    // that merely contains the word. The exit code does not depend on this: effort_not_allowed
    // stays 4 without its code shown.
    const Case cases[] = {
        {ErrorCode::rate_limited, nullptr, 5, "rate_limited: slow down"},
        {ErrorCode::effort_not_allowed, R"({"reason":"subscription_required"})", 4, "slow down"},
        {ErrorCode::insufficient_credits, R"({"reason":"purchase_required"})", 4, "slow down"},
        {ErrorCode::forbidden, R"({"reason":"other"})", 3, "forbidden: slow down"},
        {ErrorCode::forbidden, R"(["subscription_required"])", 3, "forbidden: slow down"},
        {ErrorCode::unknown, nullptr, 1, "unknown: slow down"},
    };
    for (const auto& c : cases) {
        protocol::ApiError api{c.code, "slow down", std::nullopt, std::nullopt};
        // A null pointer leaves the details unset, which is not the same as details holding a JSON
        // null.
        if (c.details) api.details = protocol::AnyValue::parse(c.details);
        const auto error = CliError::from_api(std::move(api));
        EXPECT_EQ(error.exit_code, c.exit);
        EXPECT_EQ(error.shown_message(), c.shown);
        // Formatting with fmt must give the shown message, with the code where it applies, and not
        // the bare message.
        EXPECT_EQ(fmt::format("{}", error), c.shown);
    }
}

TEST(CliErrorValue, Constructors) {
    const auto usage = CliError::usage(Text::message("errors-query-empty"));
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(usage.code(), ErrorCode::invalid_request);
    // A usage error still has a code for the JSON form, but its text form shows the message alone.
    EXPECT_FALSE(usage.show_code);
    EXPECT_EQ(usage.shown_message(), "the query is empty");

    // The message is put together from the action, the path and the text of the error code; the
    // last part comes from the standard library.
    const auto io = CliError::io(IoAction::Write, "/x/y", std::make_error_code(std::errc::permission_denied));
    EXPECT_EQ(io.message(), "cannot write /x/y: Permission denied");
    EXPECT_EQ(io.code(), ErrorCode::internal);
    EXPECT_EQ(io.exit_code, 1);
    EXPECT_EQ(remove_file_error("/f", std::make_error_code(std::errc::no_such_file_or_directory)).message(),
              "cannot remove /f: No such file or directory");

    EXPECT_EQ(input_too_large_error().message(), "the input is larger than 16 MiB");
    const auto image = ask::image_too_large("p.png");
    EXPECT_EQ(image.message(),
              "p.png is too large to read: a picture may weigh at most 128 MiB and have at most 201 megapixels");
    EXPECT_EQ(image.hint(), "send a smaller picture, or crop it to the problem");

    // A second hint replaces the first instead of being added to it, and the message stays as it
    // was.
    auto hinted = CliError::usage(Text::plain("m")).with_hint(Text::plain("first")).with_hint(Text::plain("second"));
    EXPECT_EQ(hinted.hint(), "second");
    EXPECT_EQ(hinted.message(), "m");
}

TEST(CliErrorValue, EmptyMessageFallsBackToTheCode) {
    const auto error = CliError::from_api({ErrorCode::overloaded, "", std::nullopt, std::nullopt});
    // The code stands alone, without a colon and an empty rest.
    EXPECT_EQ(error.shown_message(), "overloaded");
    // Having no message does not make an error quiet; quiet errors print nothing and exit with 0.
    EXPECT_FALSE(error.quiet);
}

// A limit of the machine is an ordinary error naming the resource, never a
// crash report; the hint says what became of a charged request.
TEST(MachineLimits, ExceptionsOfALimitAreToldByTheResource) {
    struct Case {
        const char* name;
        // Held as a pointer so that the table can carry exceptions of different types, and none at
        // all, without throwing them.
        std::exception_ptr thrown;
        std::optional<MachineLimit> want;
    };
    // EMFILE is the limit of the process and ENFILE that of the system; both count as open files.
    // The error number decides in the generic category as well as the system one. ECONNRESET shows
    // that a system_error alone is not enough to be a limit.
    const Case cases[] = {
        {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), MachineLimit::memory},
        {"EMFILE", std::make_exception_ptr(std::system_error(EMFILE, std::generic_category())),
         MachineLimit::open_files},
        {"ENFILE of the system", std::make_exception_ptr(std::system_error(ENFILE, std::system_category())),
         MachineLimit::open_files},
        {"ENOMEM", std::make_exception_ptr(std::system_error(ENOMEM, std::system_category())), MachineLimit::memory},
        {"another system error", std::make_exception_ptr(std::system_error(ECONNRESET, std::system_category())),
         std::nullopt},
        {"a broken invariant", std::make_exception_ptr(crash::InternalError("x")), std::nullopt},
        {"no exception", nullptr, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(machine_limit_of(c.thrown), c.want) << c.name;
}

TEST(MachineLimits, TheErrorNamesTheResourceAndWhatBecameOfAChargedRequest) {
    const std::string memory = "out of memory: the system, or a limit set on this process (ulimit -v), gave no more";
    const std::string files =
        "too many open files: the system, or a limit set on this process (ulimit -n), allows no more";
    const std::string limit_hint = "close other programs or raise the limit, then run the command again";
    const std::string charge = "the query may still be running or charged: check `tessarin usage` before repeating it";
    struct Case {
        MachineLimit limit;
        ChargedRequest charged;
        std::string message;
        std::string hint;
    };
    // Once a charged request has gone or may have gone, the warning about the charge takes the
    // place of the advice to raise the limit: "run the command again" could charge the user twice.
    // The message names the resource in either case.
    const Case cases[] = {
        {MachineLimit::memory, ChargedRequest::none, memory, limit_hint},
        {MachineLimit::open_files, ChargedRequest::none, files, limit_hint},
        {MachineLimit::memory, ChargedRequest::gone, memory, "the request was sent; " + charge},
        {MachineLimit::open_files, ChargedRequest::may_have_gone, files, "the request may have been sent; " + charge},
    };
    for (const auto& c : cases) {
        const CliError error = machine_limit_error(c.limit, c.charged);
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.hint(), c.hint);
        // The exit code and the error code stay the same whatever became of the request; only the
        // hint tells the difference.
        EXPECT_EQ(error.exit_code, 1);
        EXPECT_EQ(error.code(), ErrorCode::internal);
    }
}

TEST(MachineLimits, TheRunKeepsTheFurthestStateOfItsChargedRequests) {
    note_charged_request(false);
    // Compared with none rather than with one exact state, because the state is kept outside the
    // test and has no reset here: a repeated run in the same process would start from gone.
    EXPECT_NE(charged_request(), ChargedRequest::none);
    note_charged_request(true);
    EXPECT_EQ(charged_request(), ChargedRequest::gone);
    note_charged_request(false);  // a later one on its way: the answered one was still charged
    EXPECT_EQ(charged_request(), ChargedRequest::gone);
}

TEST(CliErrorValue, InvalidJsonNamesThePositionWhenThereIsOne) {
    // The line and column are added to the message only for an error that has a position; the data
    // error below has none, and its text ends with the description.
    EXPECT_EQ(invalid_json_message(protocol::JsonError::syntax("EOF while parsing a value", 3, 7)).message(),
              "invalid JSON: EOF while parsing a value at line 3 column 7");
    const auto plain = invalid_json_message(protocol::JsonError::data("expected struct Me"));
    EXPECT_EQ(plain.message(), "invalid JSON: expected struct Me");
    EXPECT_EQ(plain.exit_code, 1);
    EXPECT_EQ(plain.code(), ErrorCode::internal);
}

TEST(TomlErrors, LineAndColumnCountLineFeedsAndBytes) {
    const std::tuple<std::string_view, std::size_t, std::size_t, std::size_t> cases[] = {
        {"a = 1", 0, 1, 1},
        {"a = 1\nb = 2\nc", 12, 3, 1},
        {"a\n\xc3\xa9\xc3\xa9x", 6, 2, 5},  // two two-byte characters move the column by four
        {"a\r\nb", 3, 2, 1},
        {"ab", 99, 1, 3},
    };
    for (const auto& [text, offset, line, column] : cases) {
        EXPECT_EQ(toml_line_column(text, offset), std::make_pair(line, column)) << text;
    }
}

class TomlFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory. Tests within one process share the name, so TearDown has to empty it for the
        // next.
        dir_ = std::filesystem::temp_directory_path() / ("tessarin-toml-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path write(const std::string& name, std::string_view content) {
        const auto path = dir_ / name;
        // Binary mode keeps line feeds and zero bytes as given. The temporary stream closes at the
        // end of this statement, so the content is in the file before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path dir_;
};

/// A stand-in parser: a document is the text; a "!" is a fault at its offset,
/// described with a quote of the line as a careless parser might.
std::expected<std::string, TomlFault> fake_parse(std::string_view text) {
    const auto bang = text.find('!');
    // Text without a "!" is accepted whole, even when it is empty or has a "?" in it.
    if (bang == std::string_view::npos) return std::string(text);
    // A "?" anywhere beside the "!" gives a fault without an offset, for the message that names no
    // place.
    if (text.find('?') != std::string_view::npos) return std::unexpected(TomlFault{"no place known", std::nullopt});
    return std::unexpected(TomlFault{"unexpected character", bang});
}

TEST_F(TomlFileTest, MissingEmptyValidAndBrokenFiles) {
    const auto hint = Text::message("errors-credentials-corrupt-hint");
    // A missing file is a success with no value, so a caller can tell it from an empty file, which
    // is parsed and gives a value.
    auto missing = read_toml_file(dir_ / "absent.toml", hint, fake_parse);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());

    auto empty = read_toml_file(write("empty.toml", ""), hint, fake_parse);
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->has_value());
    // The first star unwraps the expected, the second the optional inside it.
    EXPECT_EQ(**empty, "");

    const std::string secret = "tsk_live_0123456789abcdef";
    const auto path = write("credentials.toml", "[\"https://api\"]\ntoken = \"" + secret + "!\"\n");
    auto broken = read_toml_file(path, hint, fake_parse);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), path.string() + " is not valid TOML: unexpected character (line 2, column 35)");
    EXPECT_EQ(broken.error().hint(), "delete the file, or run `tessarin login` again");
    EXPECT_EQ(broken.error().exit_code, 1);
    EXPECT_EQ(broken.error().code(), ErrorCode::internal);
    // The message may give the place of the fault but not the text found there, since this file
    // holds a login token.
    EXPECT_EQ(broken.error().message().find(secret), std::string::npos);

    // A fault without an offset leaves out the parenthesis with line and column. The hint is the
    // one the caller passed in.
    auto unplaced = read_toml_file(write("c.toml", "x = ?!"), Text::message("errors-toml-fix-hint"), fake_parse);
    ASSERT_FALSE(unplaced);
    EXPECT_EQ(unplaced.error().message(), (dir_ / "c.toml").string() + " is not valid TOML: no place known");
    EXPECT_EQ(unplaced.error().hint(), "fix the file, or delete it");
}

TEST_F(TomlFileTest, UnreadableFilesAreNotSyntaxErrors) {
    const auto hint = Text::message("errors-toml-fix-hint");
    // The length is given because the text has zero bytes and would otherwise end at the first.
    // The literal is cut after \xfe, or the "a" would be read as part of the hex escape.
    const auto utf16 = write("utf16.toml", std::string("\xff\xfe"
                                                       "a\0=\0",
                                                       6));
    auto bad = read_toml_file(utf16, hint, fake_parse);
    ASSERT_FALSE(bad);
    // fake_parse would accept these bytes, as there is no "!" among them, so the refusal comes
    // from read_toml_file itself.
    EXPECT_TRUE(bad.error().message().starts_with("cannot read " + utf16.string() + ": ")) << bad.error().message();
    // A UTF-16 file is told as such, with the way out.
    EXPECT_EQ(bad.error().hint(), "save it as UTF-8 and run the command again");

    // A directory exists, so it must not count as a missing file and come back as a success
    // without a value.
    auto folder = read_toml_file(dir_, hint, fake_parse);
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), "cannot read " + dir_.string() + ": Is a directory");
}

}  // namespace
}  // namespace tessarin
