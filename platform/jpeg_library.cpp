// The libjpeg functions that the picture code calls, defined here and passed
// on to libjpeg, which is opened by jpeg_library_error (image_libraries.hpp).
// A function the picture code starts to use is added to the table below; the
// link fails until it is.

#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include "platform/image_libraries.hpp"
#include "platform/shared_library.hpp"

namespace {

// The list is expanded twice, once for the members of Jpeg and once to bind them, so the two
// cannot drift apart.
#define TESSARIN_JPEG_FUNCTIONS(X) \
    X(jpeg_std_error)              \
    X(jpeg_CreateDecompress)       \
    X(jpeg_destroy_decompress)     \
    X(jpeg_mem_src)                \
    X(jpeg_read_header)            \
    X(jpeg_start_decompress)       \
    X(jpeg_read_scanlines)         \
    X(jpeg_CreateCompress)         \
    X(jpeg_destroy_compress)       \
    X(jpeg_mem_dest)               \
    X(jpeg_set_defaults)           \
    X(jpeg_set_quality)            \
    X(jpeg_start_compress)         \
    X(jpeg_write_scanlines)        \
    X(jpeg_finish_compress)

// The members bear the names of the global functions defined below. A call such as
// jpeg().jpeg_mem_src therefore goes through the table and not back into the wrapper.
struct Jpeg {
    TESSARIN_JPEG_FUNCTIONS(TESSARIN_LIBRARY_MEMBER)
    std::string missing;
};

// Both jpeg_library_error and the wrappers come through here, so the error text and the function
// pointers belong to the same table.
const Jpeg& library() {
    return tessarin::platform::functions_once<Jpeg>(
        "libjpeg.so.62", [](Jpeg& table, auto& bind) { TESSARIN_JPEG_FUNCTIONS(TESSARIN_LIBRARY_BIND) });
}

#undef TESSARIN_JPEG_FUNCTIONS

// Callers asked jpeg_library_error first.
const Jpeg& jpeg() { return tessarin::platform::opened(library()); }

}  // namespace

namespace tessarin::platform {
const std::string& jpeg_library_error() { return library().missing; }
}  // namespace tessarin::platform

extern "C" {

// libjpeg reports fatal errors through the error manager's error_exit and not through return
// values. A handler that leaves by longjmp jumps across these wrappers, so they must hold no
// object with a destructor.
jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err) { return jpeg().jpeg_std_error(err); }

// The caller's jpeglib.h supplies version and size through its jpeg_create_decompress macro.
// libjpeg compares them with its own and raises an error on a mismatch, so they must pass through
// unchanged.
void jpeg_CreateDecompress(j_decompress_ptr cinfo, int version, std::size_t size) {
    jpeg().jpeg_CreateDecompress(cinfo, version, size);
}

void jpeg_destroy_decompress(j_decompress_ptr cinfo) { jpeg().jpeg_destroy_decompress(cinfo); }

// libjpeg reads straight from buffer without copying it, so the bytes must stay alive until
// decompression is over.
void jpeg_mem_src(j_decompress_ptr cinfo, const unsigned char* buffer, unsigned long size) {
    jpeg().jpeg_mem_src(cinfo, buffer, size);
}

int jpeg_read_header(j_decompress_ptr cinfo, boolean require_image) {
    return jpeg().jpeg_read_header(cinfo, require_image);
}

boolean jpeg_start_decompress(j_decompress_ptr cinfo) { return jpeg().jpeg_start_decompress(cinfo); }

// The result is the number of lines really read, which may be less than count, so callers need to
// loop.
JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY lines, JDIMENSION count) {
    return jpeg().jpeg_read_scanlines(cinfo, lines, count);
}

void jpeg_CreateCompress(j_compress_ptr cinfo, int version, std::size_t size) {
    jpeg().jpeg_CreateCompress(cinfo, version, size);
}

void jpeg_destroy_compress(j_compress_ptr cinfo) { jpeg().jpeg_destroy_compress(cinfo); }

// libjpeg keeps both pointers and stores the final address and size through them in
// jpeg_finish_compress, so the variables must live until then.
void jpeg_mem_dest(j_compress_ptr cinfo, unsigned char** buffer, unsigned long* size) {
    jpeg().jpeg_mem_dest(cinfo, buffer, size);
}

// This resets the quality as well, so it has to come before jpeg_set_quality.
void jpeg_set_defaults(j_compress_ptr cinfo) { jpeg().jpeg_set_defaults(cinfo); }

void jpeg_set_quality(j_compress_ptr cinfo, int quality, boolean force_baseline) {
    jpeg().jpeg_set_quality(cinfo, quality, force_baseline);
}

void jpeg_start_compress(j_compress_ptr cinfo, boolean write_all_tables) {
    jpeg().jpeg_start_compress(cinfo, write_all_tables);
}

JDIMENSION jpeg_write_scanlines(j_compress_ptr cinfo, JSAMPARRAY lines, JDIMENSION count) {
    return jpeg().jpeg_write_scanlines(cinfo, lines, count);
}

void jpeg_finish_compress(j_compress_ptr cinfo) { jpeg().jpeg_finish_compress(cinfo); }

}  // extern "C"
