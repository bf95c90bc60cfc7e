// PNG pictures of printer-rendered pages. See vezaread.h.
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "vezaread.h"

namespace veza {

namespace {

// Closes the file when the function returns by any path, including one taken after libpng's error
// jump.
struct File {
    FILE *f = nullptr;
    ~File()
    {
        if (f != nullptr)
            fclose(f);
    }
};

} // namespace

bool WritePagePng(const PageDrawing &d, const std::string &path, std::string &err)
{
    if (d.bands <= 0 || d.bandWidth <= 0 || d.bandHeight <= 0) {
        err = "the page has no band to draw";
        return false;
    }
    File file;
    file.f = fopen(path.c_str(), "wb");
    if (file.f == nullptr) {
        err = "cannot create " + path;
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // info is made only when png was, so a null info stands for either failure.
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        err = "libpng could not start";
        return false;
    }
    std::vector<uint8_t> band;
    // libpng reports errors by jumping back here, where setjmp then returns non-zero. Both structs
    // are freed here and the file is closed by File.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        err = "libpng failed writing " + path;
        return false;
    }
    png_init_io(png, file.f);
    // The picture stacks all bands: its height is bands x bandHeight, at three bytes a pixel.
    png_set_IHDR(png, info, (png_uint_32)d.bandWidth, (png_uint_32)(d.bands * d.bandHeight), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int b = 0; b < d.bands; b++) {
        // One band at a time is drawn into the same buffer and written row by row, bandWidth x 3
        // bytes apart.
        RenderBand(d, b, band);
        for (int y = 0; y < d.bandHeight; y++)
            png_write_row(png, band.data() + (size_t)y * d.bandWidth * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes are flushed before success is reported, so a failed write shows up here
    // rather than at the close.
    if (fflush(file.f) != 0 || ferror(file.f)) {
        err = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadPng(const std::string &path, int &width, int &height, std::vector<uint8_t> &rgb)
{
    File file;
    file.f = fopen(path.c_str(), "rb");
    if (file.f == nullptr)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file.f);
    png_read_info(png, info);
    // Only 8-bit RGB is accepted and no conversion is asked of libpng, so each row read is exactly
    // width x 3 bytes.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB || png_get_bit_depth(png, info) != 8) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    width = (int)png_get_image_width(png, info);
    height = (int)png_get_image_height(png, info);
    rgb.assign((size_t)width * height * 3, 0);
    for (int y = 0; y < height; y++)
        png_read_row(png, rgb.data() + (size_t)y * width * 3, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace veza
