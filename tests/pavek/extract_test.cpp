/*
 * Runs extract_binary over archives that a Python script generates, and copy_binary over readers
 * in memory. The suite set-up builds the archives once and leaves the outcome in static members,
 * which the per-test set-up consults before it picks a destination. One table drives the archive
 * cases, each expecting either content or an error case with a piece of its text. The reader tests
 * write to /dev/null, so size limit and retry are checked without storing the bytes.
 */
#include "pavek/extract.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <variant>

#include "platform/read_file.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/shell.hpp"

namespace pavek {
namespace {

namespace fs = std::filesystem;
using tessarin::testing_support::have_program;

/// The archives of make_archives.py, written once per test process.
class ReleaseArchives : public ::testing::Test {
protected:
    // Each early return leaves made_ false, and SetUp hands that to TESSARIN_NEEDS for every test
    // of the suite.
    static void SetUpTestSuite() {
        if (!have_program("python3") || !have_program("zip") || !have_program("tar") || !have_program("gzip")) return;
        // mkdtemp overwrites the six X in place, so the template has to be a mutable string and is
        // taken as the folder only after the call.
        std::string templ = (fs::temp_directory_path() / "pavek-archives-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) return;
        folder_ = templ;
        const std::string script = std::string(TESSARIN_SOURCE_DIR) + "/tests/pavek/fixtures/make_archives.py";
        // The single quotes keep a path with spaces in one argument. Only exit status 0 sets
        // made_.
        made_ = std::system(("python3 '" + script + "' '" + folder_.string() + "/fx'").c_str()) == 0;
    }
    static void TearDownTestSuite() {
        // The error_code overload keeps a failed removal from throwing; the empty check covers a
        // set-up that returned before the folder existed.
        std::error_code ignored;
        if (!folder_.empty()) fs::remove_all(folder_, ignored);
    }
    void SetUp() override {
        TESSARIN_NEEDS(made_, "python3, zip, tar and gzip make the archive fixtures");
        // The counter is shared by the suite, so tests get `out-0`, `out-1` and so on, all inside
        // the folder that the tear-down removes whole.
        destination_ = folder_ / ("out-" + std::to_string(count_++));
    }

    static fs::path archive(std::string_view name) { return folder_ / "fx" / name; }

    // Static, because the suite set-up and tear-down run without a test object, and each test gets
    // a new one.
    static inline fs::path folder_;
    static inline bool made_ = false;
    static inline int count_ = 0;
    fs::path destination_;
};

/// What one extraction must give: the program's content, or an error case
/// with a piece of its text.
struct ExtractCase {
    const char* archive;
    const char* wanted;
    const char* content;  // null: a failure
    // Index of the alternative in UpdateError's variant; read only when content is null.
    std::size_t error_case = 0;
    // Looked for anywhere in the error text. An empty piece is found in every text, so then the
    // error case alone decides.
    const char* detail = "";
};

// Taking the indices from real alternatives keeps the expectations right when the variant's order
// changes.
const std::size_t kExtractFormatCase = UpdateError::Value(UpdateError::ArchiveFormat{}).index();
const std::size_t kExtractMissingCase = UpdateError::Value(UpdateError::BinaryMissing{}).index();
const std::size_t kExtractCorruptCase = UpdateError::Value(UpdateError::ArchiveCorrupt{}).index();
const std::size_t kExtractIoCase = UpdateError::Value(UpdateError::Io{}).index();

TEST_F(ReleaseArchives, EachArchiveGivesItsProgramOrItsError) {
    // 64 times nine bytes, 576 in all. The table keeps pointers from c_str() into this string, so
    // it must outlive the cases and stay unchanged.
    const std::string deflated = [] {
        std::string s;
        for (int i = 0; i < 64; ++i) s += "deflated ";
        return s;
    }();
    const ExtractCase cases[] = {
        // The format follows the name alone, case and all.
        {"cli.tgz", "tessarin.exe", "from tar"},
        {"cli.TGZ", "tessarin.exe", nullptr, kExtractFormatCase, "cli.TGZ"},
        {"cli.tar", "tessarin.exe", nullptr, kExtractFormatCase, "cli.tar"},
        {"cli.tar.bz2", "tessarin.exe", nullptr, kExtractFormatCase, "cli.tar.bz2"},
        {"gz.zip", "tessarin.exe", nullptr, kExtractCorruptCase, ""},
        {"members.tar.gz", "tessarin.exe", "two members"},
        {"cli.zip", "tessarin.exe", deflated.c_str()},
        {"stored.zip", "tessarin.exe", "stored"},
        {"backslash.zip", "tessarin.exe", "backslash folder"},
        // Names match byte for byte; the first match wins.
        {"capitals.tar.gz", "tessarin.exe", nullptr, kExtractMissingCase, "tessarin.exe"},
        {"capitals.zip", "tessarin.exe", nullptr, kExtractMissingCase, "tessarin.exe"},
        {"missing.tar.gz", "tessarin.exe", nullptr, kExtractMissingCase, "tessarin.exe"},
        {"missing.zip", "tessarin.exe", nullptr, kExtractMissingCase, "tessarin.exe"},
        {"first.tar.gz", "tessarin.exe", "first"},
        {"first.zip", "tessarin.exe", "first"},
        // Folders, links, FIFOs and contiguous files of the program's name are passed over.
        {"skipped.tar.gz", "tessarin.exe", "regular"},
        {"folder.zip", "tessarin.exe", deflated.c_str()},
        {"link.zip", "tessarin.exe", deflated.c_str()},
        {"py-link.zip", "tessarin.exe", "py regular"},
        // Where tar keeps long paths.
        {"gnu-long.tar.gz", "tessarin.exe", "gnu long name"},
        {"pax.tar.gz", "tessarin.exe", "pax path"},
        {"ustar.tar.gz", "tessarin.exe", "ustar prefix"},
        {"cp437.zip", "\u00e9.exe", "cp437 name"},
        {"latin1.tar.gz", "tessarin.exe", nullptr, kExtractCorruptCase,
         "an entry's path is not valid UTF-8: caf\ufffd"},
        // Every zip entry before the program must be readable; after it nothing counts.
        {"crypt-before.zip", "tessarin.exe", nullptr, kExtractCorruptCase,
         "unsupported Zip archive: Password required to decrypt file"},
        {"crypt-after.zip", "tessarin.exe", deflated.c_str()},
        {"bzip2-before.zip", "tessarin.exe", nullptr, kExtractCorruptCase, "compression method not supported: 12"},
        // Broken archives.
        {"garbage.zip", "tessarin.exe", nullptr, kExtractCorruptCase, ""},
        {"cut-header.tar.gz", "tessarin.exe", nullptr, kExtractCorruptCase, "unexpected end"},
        {"cut-content.tar.gz", "tessarin.exe", nullptr, kExtractCorruptCase, "unexpected end"},
        {"cut-gzip.tar.gz", "tessarin.exe", nullptr, kExtractCorruptCase, "gzip"},
        {"bad-header.tar.gz", "tessarin.exe", nullptr, kExtractCorruptCase, "tar header checksum mismatch"},
        {"long-name.tar.gz", "tessarin.exe", nullptr, kExtractCorruptCase, "tar extended header too long"},
        {"not-gzip.tar.gz", "tessarin.exe", nullptr, kExtractCorruptCase, "gzip"},
        {"empty.tgz", "tessarin.exe", nullptr, kExtractCorruptCase, "gzip"},
        {"absent.zip", "tessarin.exe", nullptr, kExtractIoCase, "No such file"},
        // A content that fails its CRC-32 is a read failure.
        {"crc.zip", "tessarin.exe", nullptr, kExtractIoCase, "CRC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        // A path per case, such as `out-0-cli.zip`, so that no earlier output can satisfy the
        // content check or spoil the check for absence.
        const fs::path out = destination_.string() + "-" + c.archive;
        const auto result = extract_binary(archive(c.archive), c.archive, c.wanted, out);
        if (c.content != nullptr) {
            // ASSERT leaves the whole test at the first wrong outcome, since the lines after it
            // need the file that a success writes.
            ASSERT_TRUE(result.has_value()) << update_error_text(result.error());
            // No case expects `?`, so an unreadable output cannot pass for a match.
            EXPECT_EQ(tessarin::platform::read_file(out).value_or("?"), c.content);
            // perms::all is 0777, so only the read, write and execute bits are compared.
            EXPECT_EQ(fs::status(out).permissions() & fs::perms::all, fs::perms(0755));
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().value.index(), c.error_case) << update_error_text(result.error());
        EXPECT_NE(update_error_text(result.error()).find(c.detail), std::string::npos)
            << update_error_text(result.error());
        // Only a failure while copying the program leaves a (partial) destination.
        if (c.error_case != kExtractIoCase || std::string_view(c.archive) == "absent.zip") {
            // Of the two Io cases, absent.zip fails before there is anything to copy and is
            // checked here; crc.zip fails on the content itself and is left out.
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

/// An endless stream of zeros that counts what it gave.
struct ExtractZeroStream {
    // How many bytes come before the end; from then on each call gives 0, which copy_binary must
    // take as the end.
    std::uint64_t size;
    std::uint64_t given = 0;
    std::expected<std::size_t, tessarin::platform::IoError> operator()(std::span<char> into) {
        // The subtraction cannot wrap, as given never passes size. The minimum is taken in 64
        // bits, so a size of 2^40 is not cut, and the result fits size_t because it is no larger
        // than the buffer.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), size - given));
        std::fill_n(into.data(), n, '\0');
        given += n;
        return n;
    }
};

TEST(ExtractLimit, ExactlyTheLimitPassesAndOneByteMoreFails) {
    // /dev/null takes the bytes: the limit is about what is read, not stored.
    for (const std::uint64_t size : {MAX_BINARY_BYTES, MAX_BINARY_BYTES + 1, std::uint64_t{1} << 40}) {
        SCOPED_TRACE(size);
        ExtractZeroStream stream{size};
        // std::ref passes the stream itself and not a copy; otherwise given would still be 0
        // afterwards.
        const auto result = copy_binary(std::ref(stream), "/dev/null");
        // One byte past the limit has to be read to tell an exact fit from an excess, but no more:
        // the stream of 2^40 bytes must be given up as early as the one that is a single byte too
        // long.
        EXPECT_LE(stream.given, MAX_BINARY_BYTES + 1);
        if (size == MAX_BINARY_BYTES) {
            EXPECT_TRUE(result.has_value());
            EXPECT_EQ(stream.given, MAX_BINARY_BYTES);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(update_error_text(result.error()), "archive is corrupt: binary larger than the allowed maximum");
        }
    }
}

TEST(ExtractLimit, AnInterruptedReadIsTriedAgainAndOtherFailuresAreIo) {
    int calls = 0;
    // Call 1 is interrupted, call 2 gives one byte, call 3 fails for good. A copy that gave up on
    // the interruption would stop after one call; one that retried every failure would reach call
    // 4, whose 0 bytes read as a normal end.
    auto flaky = [&](std::span<char> into) -> std::expected<std::size_t, tessarin::platform::IoError> {
        ++calls;
        if (calls == 1)
            return std::unexpected(tessarin::platform::IoError{std::make_error_code(std::errc::interrupted), "EINTR"});
        if (calls == 2) {
            into[0] = 'x';
            return 1;
        }
        if (calls == 3)
            return std::unexpected(tessarin::platform::IoError{std::make_error_code(std::errc::io_error), "broken"});
        return 0;
    };
    // The lambda holds calls by reference, so the count is right even if copy_binary works on a
    // copy of it.
    const auto result = copy_binary(flaky, "/dev/null");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().value.index(), kExtractIoCase);
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace pavek
