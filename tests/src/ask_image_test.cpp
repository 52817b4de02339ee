// The ask's picture: the kind test, the limits, decoding each colour type,
// flattening, the resize, the EXIF orientation, the quality steps and the
// errors. Fixtures are made here with ImageMagick and exiftool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base64.hpp"
#include "platform/read_file.hpp"
#include "protocol/error.hpp"
#include "src/ask/exif_orientation.hpp"
#include "src/ask/image.hpp"
#include "src/ask/lanczos_resize.hpp"
#include "l10n/render.hpp"
#include "tests/support/needs.hpp"
#include "tests/support/shell.hpp"

namespace tessarin::ask {
namespace {

namespace fs = std::filesystem;
using platform::Picture;
using platform::PictureFormat;

using testing_support::have_program;
using testing_support::shell_output;

// The stream is a temporary, so it is flushed and closed by the end of the statement and a read
// straight after sees the whole file. The length comes from the view, so NUL bytes are written
// like others.
void img_write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A failure is recorded without stopping the test, and the caller then gets an empty Picture.
// Callers that index pixels or compare pictures should check the size first, so that the failure
// shows as a wrong size and not as a read outside the samples.
Picture img_decode(std::string_view bytes, PictureFormat format) {
    auto decoder = platform::open_picture_decoder(format, bytes, DECODER_BUDGET);
    EXPECT_TRUE(decoder.has_value()) << (decoder ? "" : decoder.error().words);
    if (!decoder) return {};
    auto picture = (*decoder)->decode();
    EXPECT_TRUE(picture.has_value()) << (picture ? "" : picture.error().words);
    return picture ? std::move(*picture) : Picture{};
}

// Samples must be 8-bit, since std::get throws for the 16-bit alternative, and x and y are not
// checked. With one or two channels the grey value is repeated three times and alpha is ignored,
// so grey and colour results can be compared with the same kind of triple.
std::array<int, 3> img_pixel(const Picture& rgb, std::uint32_t x, std::uint32_t y) {
    const auto& s = std::get<std::vector<std::uint8_t>>(rgb.samples);
    const std::size_t at = (std::size_t{y} * rgb.width + x) * rgb.channels;
    if (rgb.channels < 3) return {s[at], s[at], s[at]};
    return {s[at], s[at + 1], s[at + 2]};
}

// Peak signal-to-noise ratio in decibels: higher is closer. 30 dB means a mean squared error of
// 65025 / 1000, about 65, or roughly 8 levels per sample; 40 dB means about 6.5, or 2.5 levels.
// Equal pictures would divide by zero, so they get 99. The loop runs over a's samples, so b must
// have at least as many.
double img_psnr(const Picture& a, const Picture& b) {
    const auto& x = std::get<std::vector<std::uint8_t>>(a.samples);
    const auto& y = std::get<std::vector<std::uint8_t>>(b.samples);
    double sum = 0;
    for (std::size_t i = 0; i < x.size(); ++i) sum += (x[i] - y[i]) * double(x[i] - y[i]);
    const double mse = sum / static_cast<double>(x.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string img_render(const Text& text) { return l10n::render(text); }

/// A PNG of only its signature and IHDR chunk, with a true CRC.
std::string img_ihdr_only(std::uint32_t width, std::uint32_t height) {
    // The chunk type is put in first because a PNG CRC covers the type and the data, but not the
    // length field.
    std::string chunk = "IHDR";
    for (std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back(static_cast<char>(v >> shift & 0xFF));
    // The explicit length of 5 is needed because the literal holds NUL bytes, which would
    // otherwise end the string after the second byte.
    chunk += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, no interlace
    // CRC-32 worked out bit by bit, low bit first, with the usual all-ones start and final
    // inversion. 0u - (crc & 1) is a mask of all ones when the low bit is set and zero otherwise,
    // so the polynomial is mixed in without a branch.
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : chunk) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    std::string png = "\x89PNG\r\n\x1A\n";
    // The length field counts the data only: 4 bytes of width, 4 of height and 5 of format make
    // 13, or 0x0D. The four letters of the type are left out.
    png += std::string("\x00\x00\x00\x0D", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<char>(crc >> shift & 0xFF));
    return png;
}

// Gives each test a fresh folder of its own, so fixed file names such as "plain.jpg" cannot
// collide between tests running side by side. The folder goes with everything in it when the test
// ends.
class AskImageFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, not a pointer to the literal, because mkdtemp replaces the X's in
        // place; dir_ must therefore be taken from it after the call.
        char tmpl[] = "/tmp/tessarin-ask-image-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    void need_magick() { TESSARIN_NEEDS(have_program("convert"), "ImageMagick's convert"); }

    /// `convert ARGS NAME` in the test's folder; the file's bytes.
    std::string magick(const std::string& args, const std::string& name) {
        const fs::path out = dir_ / name;
        // The arguments go through the shell as they stand, so callers quote colours with brackets
        // themselves. Standard error is folded into the output so that the failure message below
        // can show what convert complained about.
        const std::string cmd = "convert " + args + " '" + out.string() + "' 2>&1";
        const std::string said = shell_output(cmd);
        EXPECT_TRUE(fs::exists(out)) << cmd << "\n" << said;
        return platform::read_file(out).value_or("");
    }

    // For tests that expect success. An unreadable picture reports its rendered reason, any other
    // outcome only the index of its variant alternative. The failure does not stop the test; an
    // empty PreparedJpeg comes back, and decoding that records a further failure.
    PreparedJpeg prepared(std::string_view bytes, const PictureLimits& limits = {}) {
        PreparedImage out = prepare_image(bytes, limits);
        if (auto* bad = std::get_if<PictureUnreadable>(&out)) ADD_FAILURE() << img_render(bad->reason);
        EXPECT_TRUE(std::holds_alternative<PreparedJpeg>(out)) << out.index();
        auto* jpeg = std::get_if<PreparedJpeg>(&out);
        return jpeg != nullptr ? std::move(*jpeg) : PreparedJpeg{};
    }

    fs::path dir_;
};

TEST(AskPictureKind, TellsTheThreeKindsByTheirFirstBytes) {
    using K = std::optional<PictureFormat>;
    // The rows on either side of a match are one byte short of it, so a reader that looks past the
    // end or accepts a prefix is caught. In the WebP rows the RIFF size is 0xFF bytes and not
    // zeros, because a NUL would end the C literal before WEBP is reached.
    const struct {
        std::string bytes;
        K kind;
    } cases[] = {
        {"", std::nullopt},
        {"\xFF\xD8", std::nullopt},
        {"\xFF\xD8\xFF", PictureFormat::jpeg},
        {"\xFF\xD8\xFFgarbage", PictureFormat::jpeg},
        {"\x89PNG\r\n\x1A", std::nullopt},
        {"\x89PNG\r\n\x1A\n", PictureFormat::png},
        {"GIF89a\x01\x00\x01\x00", std::nullopt},
        {"RIFF\x24\x00\x00\x00WAVEfmt ", std::nullopt},
        {"RIFF\xFF\xFF\xFF\xFFWEB", std::nullopt},
        {"RIFF\xFF\xFF\xFF\xFFWEBP", PictureFormat::webp},
    };
    for (const auto& c : cases) EXPECT_EQ(picture_kind(c.bytes), c.kind) << c.bytes;
}

// The short side is scaled by 1568 over the long side: 1000 × 1568 / 1569 is 999.4 and becomes
// 999, and 100 × 1568 / 5000 is 31.4 and becomes 31. A side never falls to zero: 1 × 1568 / 10000
// is 0.16 and is kept at 1. Pictures already within the limit are not enlarged.
TEST(AskPictureSize, FitsTheLongSideWithin1568) {
    const struct {
        std::uint32_t w, h, out_w, out_h;
    } cases[] = {
        {1568, 1000, 1568, 1000}, {1569, 1000, 1568, 999},  {4000, 3000, 1568, 1176}, {100, 5000, 31, 1568},
        {1, 10000, 1, 1568},      {3000, 4000, 1176, 1568}, {200, 200, 200, 200},     {10000, 1, 1568, 1},
    };
    for (const auto& c : cases) {
        const auto [w, h] = fitted_size(c.w, c.h, LONGEST_SIDE);
        EXPECT_EQ(w, c.out_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.out_h) << c.w << "x" << c.h;
    }
}

TEST(AskPictureFlatten, PutsTransparencyOnWhiteByTheIntegerFormula) {
    // Four RGBA pixels in one row: clear black, half-clear black, an opaque colour and an almost
    // clear one. For the second, (0 × 128 + 255 × 127 + 127) / 255 is 127.5, which integer
    // division cuts to 127; the opaque one must come through unchanged.
    Picture rgba{4, 1, 4, std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 128, 10, 20, 30, 255, 200, 100, 0, 1}};
    const Picture flat = flatten_onto_white(rgba);
    ASSERT_EQ(flat.channels, 3);
    EXPECT_EQ(img_pixel(flat, 0, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(img_pixel(flat, 1, 0), (std::array<int, 3>{127, 127, 127}));
    EXPECT_EQ(img_pixel(flat, 2, 0), (std::array<int, 3>{10, 20, 30}));
    // (200 + 255 × 254 + 127) / 255 = 255, (100 + 64770 + 127) / 255 = 254, (64770 + 127) / 255 = 254
    EXPECT_EQ(img_pixel(flat, 3, 0), (std::array<int, 3>{255, 254, 254}));

    // Grey with alpha, in 16 bits: scaled to 8 bits first.
    Picture grey{2, 1, 2, std::vector<std::uint16_t>{0, 0x8080, 0xFFFF, 0xFFFF}};
    // 0x8080 is 128 × 257, so it scales to an alpha of exactly 128 and black gives 127, as in the
    // 8-bit case above.
    const Picture flat_grey = flatten_onto_white(grey);
    EXPECT_EQ(img_pixel(flat_grey, 0, 0), (std::array<int, 3>{127, 127, 127}));
    EXPECT_EQ(img_pixel(flat_grey, 1, 0), (std::array<int, 3>{255, 255, 255}));
}

TEST(AskPictureOrientation, ReadsTheTagInEitherByteOrder) {
    // Builds a 34-byte TIFF block: 8 bytes of header, a 2-byte entry count and two entries of 12
    // bytes each. The entry under test comes second, so the reader must step over another entry to
    // find it.
    auto tiff = [](bool little, std::uint16_t tag, std::uint16_t type, std::uint16_t value) {
        auto u16 = [little](std::uint16_t v) {
            return little ? std::string{char(v & 0xFF), char(v >> 8)} : std::string{char(v >> 8), char(v & 0xFF)};
        };
        std::string t = little ? "II" : "MM";
        // The magic number 42 is followed by the offset of the first directory, 8, which is right
        // behind this header. Both follow the byte order announced by the two letters.
        t += u16(42) + (little ? std::string("\x08\x00\x00\x00", 4) : std::string("\x00\x00\x00\x08", 4));
        t += u16(2);
        t += u16(0x010F) + u16(2) + std::string(little ? "\x01\x00\x00\x00" : "\x00\x00\x00\x01", 4) +
             std::string("A\0\0\0", 4);
        // A 16-bit value sits in the first two bytes of the four-byte value field in either byte
        // order, so the padding goes after it.
        t += u16(tag) + u16(type) + std::string(little ? "\x01\x00\x00\x00" : "\x00\x00\x00\x01", 4) + u16(value) +
             std::string(2, '\0');
        return t;
    };
    // Only 1 to 8 are orientations, so 0 and 9 count as no tag, as does the right tag with a type
    // other than 3, the 16-bit integer. In the row cut to 30 bytes, the second entry starts at 22
    // and its value at 30, so tag, type and count are all there and just the value is gone.
    const struct {
        std::string tiff;
        std::optional<std::uint8_t> orientation;
    } cases[] = {
        {tiff(true, 0x0112, 3, 6), 6},
        {tiff(false, 0x0112, 3, 8), 8},
        {tiff(true, 0x0112, 3, 9), std::nullopt},
        {tiff(true, 0x0112, 3, 0), std::nullopt},
        {tiff(false, 0x0113, 3, 6), std::nullopt},
        {tiff(true, 0x0112, 2, 6), std::nullopt},
        {tiff(true, 0x0112, 3, 6).substr(0, 30), std::nullopt},  // cut inside the entry
        {"II*\0\xFF\xFF\xFF\xFF", std::nullopt},                 // IFD beyond the end
        {"XX*\0\x08\0\0\0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(tiff_orientation(c.tiff), c.orientation) << testing::PrintToString(c.tiff);
}

TEST(AskPictureOrientation, CutOrEmptyContainersAreUpright) {
    // Each container but the bare JPEG marker announces a block far longer than the bytes that
    // follow, so a length must be checked against the end of the file before it is used. The PNG
    // literal is split before eXIf because the e would otherwise be read as another hex digit of
    // \xFF. The lengths are explicit because of the NULs in the RIFF size.
    for (std::string_view file : {std::string_view("\xFF\xD8\xFF\xE1\xFF\xFF", 6), std::string_view("\xFF\xD8"),
                                  std::string_view("\x89PNG\r\n\x1A\n\x7F\xFF\xFF\xFF"
                                                   "eXIf",
                                                   16),
                                  std::string_view("RIFF\0\0\0\0WEBPEXIF\xFF\xFF\xFF\x7F", 20)})
        EXPECT_EQ(exif_orientation(file), 1) << testing::PrintToString(std::string(file));
}

TEST_F(AskImageFiles, TurnsEachOrientationUprightAsImageMagickDoes) {
    need_magick();
    TESSARIN_NEEDS(have_program("exiftool"), "exiftool");
    // Four coloured quarters, so that every turn and mirror shows.
    const std::string quarters =
        "-size 24x16 xc:red -region 12x8+12+0 -fill lime -colorize 100 -region 12x8+0+8 -fill "
        "blue -colorize 100 -region 12x8+12+8 -fill white -colorize 100 +region";
    magick(quarters + " -quality 95", "plain.jpg");
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const fs::path file = dir_ / ("o" + std::to_string(orientation) + ".jpg");
        // Each round starts from the untagged picture, so the pixels are the same and only the tag
        // differs. With -n, exiftool takes the orientation as a number and not as a name.
        fs::copy_file(dir_ / "plain.jpg", file);
        shell_output("exiftool -q -overwrite_original -n -Orientation=" + std::to_string(orientation) + " '" +
                     file.string() + "'");
        const std::string bytes = platform::read_file(file).value_or("");
        ASSERT_EQ(exif_orientation(bytes), orientation);
        const Picture ours = img_decode(prepared(bytes).bytes, PictureFormat::jpeg);
        // ImageMagick's own upright version as bare RGB bytes, three per pixel with no header, so
        // it can be put straight into a Picture.
        const std::string upright =
            shell_output("convert '" + file.string() + "' -auto-orient -depth 8 rgb:- 2>/dev/null");
        // Orientations 5 to 8 include a quarter turn, so the 24x16 picture comes out as 16x24. The
        // sizes and the byte count are asserted before the comparison, which indexes both pictures
        // by the sample count of the first.
        ASSERT_EQ(ours.width, orientation >= 5 ? 16u : 24u) << orientation;
        ASSERT_EQ(ours.height, orientation >= 5 ? 24u : 16u) << orientation;
        const Picture theirs{ours.width, ours.height, 3, std::vector<std::uint8_t>(upright.begin(), upright.end())};
        ASSERT_EQ(upright.size(), std::size_t{ours.width} * ours.height * 3);
        // The pixels cannot be equal, as ours went through a second JPEG encoding. A wrong turn is
        // far below the bound all the same: a left-right mirror swaps red with lime and blue with
        // white, two of three channels off by 255, which gives under 2 dB.
        EXPECT_GT(img_psnr(ours, theirs), 30.0) << "orientation " << orientation;
    }
}

TEST_F(AskImageFiles, ReadsTheOrientationOfPngAndWebp) {
    need_magick();
    TESSARIN_NEEDS(have_program("exiftool"), "exiftool");
    for (const char* name : {"turned.png", "turned.webp"}) {
        magick("-size 30x10 xc:red", name);
        const fs::path file = dir_ / name;
        shell_output("exiftool -q -overwrite_original -n -Orientation=6 '" + file.string() + "'");
        const std::string bytes = platform::read_file(file).value_or("");
        EXPECT_EQ(exif_orientation(bytes), 6) << name;
        const Picture out = img_decode(prepared(bytes).bytes, PictureFormat::jpeg);
        EXPECT_EQ(out.width, 10u) << name;
        EXPECT_EQ(out.height, 30u) << name;
    }
}

// Fitting 4000x3000 gives 1568x1176, and the quarter turn makes it 1176x1568. Sides in the wrong
// order would show that the shrinking and the turning disagree about which is the width.
TEST_F(AskImageFiles, ALargeTurnedJpegIsSentShrunkAndUpright) {
    need_magick();
    TESSARIN_NEEDS(have_program("exiftool"), "exiftool");
    magick("-size 4000x3000 gradient:red-blue", "big.jpg");
    shell_output("exiftool -q -overwrite_original -n -Orientation=6 '" + (dir_ / "big.jpg").string() + "'");
    const Picture out =
        img_decode(prepared(platform::read_file(dir_ / "big.jpg").value_or("")).bytes, PictureFormat::jpeg);
    EXPECT_EQ(out.width, 1176u);
    EXPECT_EQ(out.height, 1568u);
}

TEST_F(AskImageFiles, EveryColourTypeComesOutAsTheColourOnWhite) {
    need_magick();
    // An alpha of 0.50196 is 128 / 255, so black on white gives 127, and half-clear blue gives
    // 127, 127, 255 as its blue channel is already full. In the 16-bit row, 50%, 25% and 75% of
    // 255 are 127.5, 63.75 and 191.25, hence 128, 64 and 191.
    const struct {
        const char* args;
        const char* name;
        std::array<int, 3> rgb;
    } cases[] = {
        {"-size 16x16 xc:gray50 -define png:color-type=0", "grey.png", {127, 127, 127}},
        {"-size 16x16 xc:'graya(0%,0.50196)' -define png:color-type=4", "grey-alpha.png", {127, 127, 127}},
        {"-size 16x16 xc:none -define png:color-type=6", "clear.png", {255, 255, 255}},
        {"-size 16x16 xc:'rgba(0,0,0,0.50196)' -define png:color-type=6", "alpha128.png", {127, 127, 127}},
        {"-size 16x16 xc:'rgba(255,0,0,1)' -define png:color-type=6", "opaque.png", {255, 0, 0}},
        {"-size 16x16 xc:'rgb(50%,25%,75%)' -depth 16 -define png:color-type=2", "deep.png", {128, 64, 191}},
        {"-size 16x16 xc:'rgba(0,0,255,0.50196)' -depth 16 -define png:color-type=6",
         "deep-alpha.png",
         {127, 127, 255}},
        {"-size 16x16 xc:red -define webp:lossless=true", "red.webp", {255, 0, 0}},
        {"-size 16x16 xc:'rgba(0,0,0,0.50196)' -define webp:lossless=true", "alpha.webp", {127, 127, 127}},
        {"-size 16x16 xc:gray50 -colorspace Gray", "grey.jpg", {127, 127, 127}},
        {"-size 16x16 xc:cyan -colorspace CMYK", "cmyk.jpg", {0, 255, 255}},
    };
    for (const auto& c : cases) {
        const std::string bytes = magick(c.args, c.name);
        const PreparedJpeg jpeg = prepared(bytes);
        // Such small flat pictures fit at the first quality, so anything but 85 means that the
        // quality steps ran without need.
        EXPECT_EQ(jpeg.quality, 85) << c.name;
        const Picture out = img_decode(jpeg.bytes, PictureFormat::jpeg);
        ASSERT_EQ(out.width, 16u) << c.name;
        const auto got = img_pixel(out, 8, 8);
        // The margin of 3 levels covers the rounding in the colour conversions and the JPEG
        // encoding. The picture is one flat colour, so the pixel in the middle stands for all of
        // it.
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], c.rgb[ch], 3) << c.name << " channel " << ch;
    }
}

TEST_F(AskImageFiles, TheJpegIsBaselineUnsubsampledAndWithoutMetadata) {
    need_magick();
    TESSARIN_NEEDS(have_program("exiftool"), "exiftool");
    TESSARIN_NEEDS(have_program("djpeg"), "djpeg (libjpeg-turbo-progs)");
    magick("-size 200x200 plasma: -seed 7 -comment hello", "tagged.jpg");
    const fs::path in = dir_ / "tagged.jpg";
    shell_output("exiftool -q -overwrite_original -n -Orientation=3 -Artist=someone '" + in.string() + "'");
    // Makes sure that the input really carries the metadata; without this, its absence from the
    // result would prove nothing.
    ASSERT_NE(shell_output("exiftool -a -G1 -s '" + in.string() + "'").find("Artist"), std::string::npos);
    const PreparedJpeg jpeg = prepared(platform::read_file(in).value_or(""));
    EXPECT_EQ(jpeg.quality, 85);
    const fs::path out = dir_ / "sent.jpg";
    img_write(out, jpeg.bytes);
    const std::string tags = shell_output("exiftool -a -G1 -s '" + out.string() + "'");
    // The JFIF group has to be present, which shows that exiftool read the result. On empty output
    // the search for absent tags below would pass by itself. "[XMP" is left open there so that it
    // matches group names with a suffix too.
    EXPECT_NE(tags.find("[JFIF]"), std::string::npos) << tags;
    for (const char* absent : {"[IFD0]", "[ExifIFD]", "[ICC_Profile]", "Comment", "Artist", "[XMP"})
        EXPECT_EQ(tags.find(absent), std::string::npos) << absent << "\n" << tags;
    const std::string verbose = shell_output("djpeg -verbose -outfile /dev/null '" + out.string() + "' 2>&1");
    // Frame marker 0xC0 is baseline, where a progressive file would have 0xC2. Sampling factors of
    // 1x1 on all three components mean that the colour channels keep the full resolution.
    EXPECT_NE(verbose.find("Start Of Frame 0xc0"), std::string::npos) << verbose;
    for (const char* component : {"Component 1: 1hx1v", "Component 2: 1hx1v", "Component 3: 1hx1v"})
        EXPECT_NE(verbose.find(component), std::string::npos) << verbose;
}

TEST_F(AskImageFiles, FallsBackThroughTheQualitiesAndRefusesADensePicture) {
    need_magick();
    const std::string noise = magick("-size 300x300 xc:gray50 -seed 3 +noise Random", "noise.png");
    // At 300x300 nothing is shrunk and there is no alpha or orientation to apply, so encoding
    // these pixels directly must give the same sizes as prepare_image does. The limits below are
    // built from those sizes and hold for whichever JPEG library is installed.
    Picture rgb = to_rgb8(img_decode(noise, PictureFormat::png));
    std::array<std::size_t, 3> sizes{};
    for (std::size_t i = 0; i < 3; ++i) sizes[i] = platform::encode_jpeg(rgb, JPEG_QUALITIES[i]).value().size();
    // The sizes must fall strictly from step to step, or a limit one byte under one size could not
    // be told from the next step's own limit.
    ASSERT_GT(sizes[0], sizes[1]);
    ASSERT_GT(sizes[1], sizes[2]);
    const struct {
        std::size_t limit;
        int quality;  // 0: too dense
    } cases[] = {
        {sizes[0], 85}, {sizes[0] - 1, 70}, {sizes[1], 70}, {sizes[1] - 1, 55}, {sizes[2], 55}, {sizes[2] - 1, 0},
    };
    // The limit is inclusive: a JPEG of exactly that many bytes is taken, and one byte less moves
    // on to the next quality. Below the size at 55 there is no step left and the picture is
    // refused.
    for (const auto& c : cases) {
        PictureLimits limits;
        limits.max_jpeg_bytes = c.limit;
        const PreparedImage out = prepare_image(noise, limits);
        if (c.quality == 0) {
            EXPECT_TRUE(std::holds_alternative<PictureTooDense>(out)) << c.limit;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PreparedJpeg>(out)) << c.limit;
        EXPECT_EQ(std::get<PreparedJpeg>(out).quality, c.quality) << c.limit;
        // The qualities lie 15 apart, so (85 - quality) / 15 turns 85, 70 and 55 into the indexes
        // 0, 1 and 2.
        EXPECT_EQ(std::get<PreparedJpeg>(out).bytes.size(), sizes[static_cast<std::size_t>((85 - c.quality) / 15)]);
    }

    // At the real limit: each channel at random 0 or 255 (a paletted PNG), at the longest side,
    // stays over 2 MiB even at quality 55.
    magick("-size 1568x1568 xc: -seed 5 +noise Random -channel RGB -threshold 50% +channel", "dense.png");
    const auto error = read_image((dir_ / "dense.png").string());
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().message(), (dir_ / "dense.png").string() + " is over 2 MiB even made small as a JPEG");
    EXPECT_EQ(error.error().hint(), "send a smaller picture, or crop it to the problem");
    EXPECT_EQ(error.error().exit_code, exit_code::usage);
}

TEST_F(AskImageFiles, ShrinksAsImageMagicksLanczosDoes) {
    need_magick();
    const std::string photo = magick("-size 800x600 -seed 11 plasma:red-blue -blur 0x1", "photo.png");
    const Picture picture = img_decode(photo, PictureFormat::png);
    const Picture ours = to_rgb8(lanczos3_resize(picture, 320, 240));
    // Fitting 800x600 into a 320x320 box keeps the proportions and gives 320x240, the size asked
    // of our own resize.
    const std::string theirs_raw = shell_output("convert '" + (dir_ / "photo.png").string() +
                                                "' -filter Lanczos -resize 320x320 -depth 8 rgb:- 2>/dev/null");
    ASSERT_EQ(theirs_raw.size(), std::size_t{320} * 240 * 3);
    const Picture theirs{320, 240, 3, std::vector<std::uint8_t>(theirs_raw.begin(), theirs_raw.end())};
    // No JPEG step lies between the two results, only the filter and its rounding, so the bound is
    // stricter than in the orientation test.
    EXPECT_GT(img_psnr(ours, theirs), 40.0);
}

TEST_F(AskImageFiles, JudgesThePixelLimitFromTheHeaderAlone) {
    // Exactly the limit passes and goes on to fail as unreadable: it has no pixels.
    const PreparedImage at_limit = prepare_image(img_ihdr_only(16384, 12288));
    // 16384 × 12288 is 201,326,592 pixels, the 201 megapixels of the message. One more column
    // crosses the limit and must give PictureTooLarge, although this file has no pixels to decode
    // either: the size is therefore judged before the decoding can fail.
    ASSERT_TRUE(std::holds_alternative<PictureUnreadable>(at_limit));
    EXPECT_FALSE(img_render(std::get<PictureUnreadable>(at_limit).reason).empty());
    EXPECT_TRUE(std::holds_alternative<PictureTooLarge>(prepare_image(img_ihdr_only(16385, 12288))));

    img_write(dir_ / "huge.png", img_ihdr_only(16385, 12288));
    const auto error = read_image((dir_ / "huge.png").string());
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().message(), (dir_ / "huge.png").string() +
                                           " is too large to read: a picture may weigh at most 128 MiB and have at "
                                           "most 201 megapixels");
}

TEST_F(AskImageFiles, RefusesPixelsOverTheDecoderBudgetBeforeDecoding) {
    need_magick();
    PictureLimits limits;
    // One byte less than the 3072 that 32x32 pixels take as 8-bit RGB, so the smallest possible
    // excess is refused. The message counts in whole MiB, which is why such a budget reads as 0.
    limits.decoder_budget = 32 * 32 * 3 - 1;
    for (const char* name : {"budget.png", "budget.jpg", "budget.webp"}) {
        const PreparedImage out = prepare_image(magick("-size 32x32 xc:red", name), limits);
        ASSERT_TRUE(std::holds_alternative<PictureUnreadable>(out)) << name;
        EXPECT_EQ(img_render(std::get<PictureUnreadable>(out).reason),
                  "its pixels would take more than 0 MiB of memory")
            << name;
    }
}

TEST_F(AskImageFiles, ReadingRefusesWhatIsNoPictureWithThePathAsGiven) {
    // The first four fail the kind test, whatever their names end in. The last has the first bytes
    // of a JPEG, passes that test and fails in the decoder, so its message goes on with a reason
    // that the test leaves open by comparing only the start.
    const struct {
        const char* name;
        std::string bytes;
        const char* message;  // after the path
    } cases[] = {
        {"empty.jpg", "", " is not a JPEG, a PNG or a WebP picture"},
        {"two.jpg", "\xFF\xD8", " is not a JPEG, a PNG or a WebP picture"},
        {"anim.gif", "GIF89a\x01\x00\x01\x00\x00\x00\x00;", " is not a JPEG, a PNG or a WebP picture"},
        {"sound.wav", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16), " is not a JPEG, a PNG or a WebP picture"},
        {"bad.jpg", "\xFF\xD8\xFFgarbage", " could not be read as a picture: "},
    };
    for (const auto& c : cases) {
        img_write(dir_ / c.name, c.bytes);
        const auto error = read_image((dir_ / c.name).string());
        ASSERT_FALSE(error.has_value()) << c.name;
        EXPECT_TRUE(error.error().message().starts_with((dir_ / c.name).string() + c.message))
            << error.error().message();
        EXPECT_EQ(error.error().hint(), "take a screenshot or a photo of the problem, or convert the picture first");
        EXPECT_EQ(error.error().exit_code, exit_code::usage);
        EXPECT_EQ(error.error().code(), protocol::ErrorCode::invalid_request);
    }

    // A name that is not UTF-8 is shown with U+FFFD.
    const std::string odd = (dir_ / "caf\xE9.jpg").string();
    img_write(odd, "\xFF\xD8");
    const auto error = read_image(odd);
    ASSERT_FALSE(error.has_value());
    EXPECT_EQ(error.error().message(),
              (dir_ / "caf\xEF\xBF\xBD.jpg").string() + " is not a JPEG, a PNG or a WebP picture");

    const auto missing = read_image((dir_ / "none.png").string());
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().message().starts_with("cannot read " + (dir_ / "none.png").string() + ": "))
        << missing.error().message();
}

// A picture on a pipe, a FIFO or `<(…)` is read as a file is, up to the
// limit: an endless device ends there; a folder cannot be read.
TEST_F(AskImageFiles, ReadsAPictureOnAPipeAndStopsAnEndlessOneAtTheLimit) {
    const fs::path fifo = dir_ / "pipe.png", folder = dir_ / "folder.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    // The writer waits for a reader only so long, and a reader that leaves
    // early costs it EPIPE, not the process: should the reading refuse the
    // FIFO, the test fails instead of hanging.
    std::thread writer([&] {
        // Blocking the signal in this thread alone leaves the rest of the process as it was. A
        // write to a pipe without a reader then returns an error and does not end the test
        // program.
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int fd = -1;
        // Opening a FIFO for writing without blocking fails for as long as nobody has it open for
        // reading, so the loop retries until read_image opens its end or the deadline passes.
        // Blocking mode is restored afterwards for the write.
        while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, 0);
        // The 33 bytes of a header over the pixel limit are enough: the expected "too large"
        // answer shows that they came through the pipe and were judged like a file's. Closing the
        // descriptor gives the reader its end of file.
        const std::string png = img_ihdr_only(16385, 12288);
        (void)!::write(fd, png.data(), png.size());
        ::close(fd);
    });
    // Zeros are no known kind of picture, yet /dev/zero must be reported as too large, so the
    // weight limit is applied before the kind test. The folder is a failure to read and not a
    // wrong picture, hence the other exit code.
    const struct {
        fs::path path;
        std::string message;
        std::uint8_t exit;
    } cases[] = {
        {fifo, fifo.string() + " is too large to read", exit_code::usage},
        {"/dev/zero", "/dev/zero is too large to read", exit_code::usage},
        {folder, "cannot read " + folder.string() + ": Is a directory", exit_code::failure},
    };
    for (const auto& c : cases) {
        const auto error = read_image(c.path.string());
        ASSERT_FALSE(error.has_value()) << c.path;
        EXPECT_TRUE(error.error().message().starts_with(c.message)) << error.error().message();
        EXPECT_EQ(error.error().exit_code, c.exit) << c.path;
    }
    // The thread uses fifo by reference, so it has to end before the test's variables go. The
    // deadline bounds the wait if no reader ever came.
    writer.join();
}

TEST_F(AskImageFiles, AJpegCutShortIsUnreadableRatherThanGrey) {
    need_magick();
    // Both layouts are needed: a baseline file cut in half lacks its lower rows, while a
    // progressive one lacks its later scans and could still yield a coarse picture of the full
    // size.
    for (const std::string options : {"", " -interlace JPEG"}) {
        const std::string whole = magick("-size 300x300 -seed 3 plasma:" + options, "cut.jpg");
        // Only the end marker missing: every pixel is there.
        prepared(whole.substr(0, whole.size() - 2));
        // Half the file still has a whole header, so the loss shows only while decoding. libjpeg
        // merely warns here and fills in the rest, so the decoder has to turn that warning into an
        // error, yet accept the file above that lacks just its last two bytes.
        const PreparedImage half = prepare_image(std::string_view(whole).substr(0, whole.size() / 2));
        const auto* bad = std::get_if<PictureUnreadable>(&half);
        ASSERT_NE(bad, nullptr) << options;
        EXPECT_EQ(img_render(bad->reason), "Premature end of JPEG file") << options;
    }
}

TEST_F(AskImageFiles, ReadsAtMost128MiB) {
    // Sparse files: the size without the disk.
    for (const std::size_t size : {MAX_PICTURE_BYTES, MAX_PICTURE_BYTES + 1}) {
        const fs::path file = dir_ / ("sparse" + std::to_string(size) + ".jpg");
        // Three bytes are enough to pass the kind test. The file of exactly the limit therefore
        // reaches the decoder and fails there as unreadable, while one byte more is refused for
        // its weight, so the two messages tell which check answered.
        img_write(file, "\xFF\xD8\xFF");
        fs::resize_file(file, size);
        const auto error = read_image(file.string());
        ASSERT_FALSE(error.has_value());
        const bool over = size > MAX_PICTURE_BYTES;
        EXPECT_EQ(error.error().message().find("is too large to read") != std::string::npos, over)
            << error.error().message();
        EXPECT_EQ(error.error().message().find("could not be read as a picture") != std::string::npos, !over)
            << error.error().message();
    }
}

TEST_F(AskImageFiles, SendsEveryKindAsBase64OfTheJpeg) {
    need_magick();
    for (const char* name : {"small.jpg", "small.png", "small.webp"}) {
        const std::string bytes = magick("-size 200x200 -seed 2 plasma:", name);
        const auto image = read_image((dir_ / name).string());
        ASSERT_TRUE(image.has_value()) << name << ": " << image.error().message();
        EXPECT_EQ(image->media_type, "image/jpeg");
        // Preparing the same bytes a second time must give the same JPEG, so this comparison
        // relies on the encoding being repeatable.
        const PreparedJpeg jpeg = prepared(bytes);
        EXPECT_EQ(jpeg.quality, 85);
        EXPECT_EQ(image->data, platform::base64_encode(jpeg.bytes)) << name;
        // Base64 with padding and no line breaks: each started group of 3 bytes takes 4
        // characters, so 100 bytes would take 4 × 34 = 136.
        EXPECT_EQ(image->data.size(), 4 * ((jpeg.bytes.size() + 2) / 3)) << name;
    }
}

}  // namespace
}  // namespace tessarin::ask
