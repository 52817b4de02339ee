// The libpng functions that the picture code calls, defined here and passed on
// to libpng, which is opened by png_library_error (image_libraries.hpp). A
// function the picture code starts to use is added to the table below; the
// link fails until it is.

#include <png.h>

#include "platform/image_libraries.hpp"
#include "platform/shared_library.hpp"

namespace {

// One list, expanded twice: into the members of Png and into the code that binds them, so the two
// cannot drift apart.
#define TESSARIN_PNG_FUNCTIONS(X) \
    X(png_create_read_struct)     \
    X(png_create_info_struct)     \
    X(png_destroy_read_struct)    \
    X(png_set_read_fn)            \
    X(png_get_io_ptr)             \
    X(png_get_error_ptr)          \
    X(png_set_user_limits)        \
    X(png_set_chunk_malloc_max)   \
    X(png_read_info)              \
    X(png_get_image_width)        \
    X(png_get_image_height)       \
    X(png_set_expand)             \
    X(png_set_swap)               \
    X(png_set_interlace_handling) \
    X(png_read_update_info)       \
    X(png_get_channels)           \
    X(png_get_bit_depth)          \
    X(png_get_rowbytes)           \
    X(png_read_image)

// Each member bears the name of the function it forwards to. An empty missing means the library
// can be used.
struct Png {
    TESSARIN_PNG_FUNCTIONS(TESSARIN_LIBRARY_MEMBER)
    std::string missing;
};

// The error query and the forwarding functions both come through here, so they consult the same
// table.
const Png& library() {
    return tessarin::platform::functions_once<Png>(
        "libpng16.so.16", [](Png& table, auto& bind) { TESSARIN_PNG_FUNCTIONS(TESSARIN_LIBRARY_BIND) });
}

#undef TESSARIN_PNG_FUNCTIONS

// Callers asked png_library_error first.
const Png& png() { return tessarin::platform::opened(library()); }

}  // namespace

namespace tessarin::platform {
// Reads the table without opened(), as this is the question to ask before any forwarded call.
const std::string& png_library_error() { return library().missing; }
}  // namespace tessarin::platform

extern "C" {

// C linkage and libpng's own names make the picture code's calls land here. The call inside goes
// to the table's member, so it does not recurse.
png_structp png_create_read_struct(png_const_charp version, png_voidp error_ptr, png_error_ptr error_fn,
                                   png_error_ptr warn_fn) {
    return png().png_create_read_struct(version, error_ptr, error_fn, warn_fn);
}

png_infop png_create_info_struct(png_const_structrp p) { return png().png_create_info_struct(p); }

void png_destroy_read_struct(png_structpp p, png_infopp info, png_infopp end_info) {
    png().png_destroy_read_struct(p, info, end_info);
}

void png_set_read_fn(png_structrp p, png_voidp io, png_rw_ptr read) { png().png_set_read_fn(p, io, read); }

// Called back from within png_read_info and png_read_image, when libpng asks our read function for
// bytes.
png_voidp png_get_io_ptr(png_const_structrp p) { return png().png_get_io_ptr(p); }

png_voidp png_get_error_ptr(png_const_structrp p) { return png().png_get_error_ptr(p); }

void png_set_user_limits(png_structrp p, png_uint_32 width, png_uint_32 height) {
    png().png_set_user_limits(p, width, height);
}

void png_set_chunk_malloc_max(png_structrp p, png_alloc_size_t most) { png().png_set_chunk_malloc_max(p, most); }

// May not return: on an error our error function jumps over this frame to the caller's setjmp.
// Keep objects with destructors out of the forwarding functions.
void png_read_info(png_structrp p, png_inforp info) { png().png_read_info(p, info); }

png_uint_32 png_get_image_width(png_const_structrp p, png_const_inforp info) {
    return png().png_get_image_width(p, info);
}

png_uint_32 png_get_image_height(png_const_structrp p, png_const_inforp info) {
    return png().png_get_image_height(p, info);
}

void png_set_expand(png_structrp p) { png().png_set_expand(p); }

void png_set_swap(png_structrp p) { png().png_set_swap(p); }

// The result is the number of passes; the decoder can ignore it because png_read_image runs them
// all itself.
int png_set_interlace_handling(png_structrp p) { return png().png_set_interlace_handling(p); }

// Afterwards the channels, bit depth and row bytes describe the transformed picture: a 4-bit
// palette without transparency reports 3 channels of 8 bits.
void png_read_update_info(png_structrp p, png_inforp info) { png().png_read_update_info(p, info); }

png_byte png_get_channels(png_const_structrp p, png_const_inforp info) { return png().png_get_channels(p, info); }

png_byte png_get_bit_depth(png_const_structrp p, png_const_inforp info) { return png().png_get_bit_depth(p, info); }

// The decoder compares this with its own stride: 100 pixels of 16-bit RGBA must give 800.
size_t png_get_rowbytes(png_const_structrp p, png_const_inforp info) { return png().png_get_rowbytes(p, info); }

// Needs one pointer for each row of the picture, all valid at once, since interlaced passes return
// to earlier rows.
void png_read_image(png_structrp p, png_bytepp rows) { png().png_read_image(p, rows); }

}  // extern "C"
