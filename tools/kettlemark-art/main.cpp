// kettlemark-art FILE: rewrites a PNG in place with every row unfiltered: the same stored bytes
// in a file that decodes faster. The art comes from rsvg-convert, whose rows are filtered for
// size; undoing the filters was a third of decoding a large picture, and a workshop backdrop
// is on the main screen's first frame. A PNG whose colours depend on more than its rows (a
// palette, a transparent colour, gamma or a colour profile) or that is interlaced is left as
// it is. Exit 1, with the reason on stderr, when the file cannot be read or written; the file
// is then unchanged.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Image {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    bool plainRows = false;  // nothing but the rows and the header says what the pixels are
    std::vector<png_byte> pixels;
};

// libpng reports errors through longjmp; the message is kept for the caller.
void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    std::longjmp(png_jmpbuf(png), 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

bool Read(const char* file, Image& image, std::string& error) {
    std::FILE* in = std::fopen(file, "rb");
    if (!in) {
        error = std::strerror(errno);
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_bytep> rows;
    bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, in);
        png_read_info(png, info);
        png_get_IHDR(png, info, &image.width, &image.height, &image.bitDepth, &image.colorType,
                     &image.interlace, nullptr, nullptr);
        image.plainRows = image.colorType != PNG_COLOR_TYPE_PALETTE &&
                          image.interlace == PNG_INTERLACE_NONE && image.height > 0 &&
                          !png_get_valid(png, info,
                                         PNG_INFO_tRNS | PNG_INFO_gAMA | PNG_INFO_sRGB |
                                             PNG_INFO_iCCP | PNG_INFO_cHRM | PNG_INFO_sBIT);
        const size_t stride = png_get_rowbytes(png, info);
        image.pixels.resize(stride * image.height);
        for (png_uint_32 y = 0; y < image.height; ++y) rows.push_back(&image.pixels[y * stride]);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        ok = true;
    } else if (error.empty()) {
        error = "libpng cannot start";
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(in);
    return ok;
}

bool Write(const std::string& file, const Image& image, std::string& error) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) {
        error = std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (png && info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_IHDR(png, info, image.width, image.height, image.bitDepth, image.colorType,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_write_info(png, info);
        const size_t stride = image.pixels.size() / image.height;
        for (png_uint_32 y = 0; y < image.height; ++y)
            png_write_row(png, &image.pixels[y * stride]);
        png_write_end(png, nullptr);
        ok = true;
    } else if (error.empty()) {
        error = "libpng cannot start";
    }
    png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
    if (std::fclose(out) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kettlemark-art FILE.png\n");
        return 2;
    }
    const char* file = argv[1];
    Image image;
    std::string error;
    if (!Read(file, image, error)) {
        std::fprintf(stderr, "kettlemark-art: %s: cannot be read: %s\n", file, error.c_str());
        return 1;
    }
    if (!image.plainRows) return 0;
    const std::string temporary = std::string(file) + ".unfiltered";
    std::error_code ec;
    if (!Write(temporary, image, error)) {
        std::filesystem::remove(temporary, ec);
        std::fprintf(stderr, "kettlemark-art: %s: cannot be written: %s\n", file, error.c_str());
        return 1;
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        std::fprintf(stderr, "kettlemark-art: %s: cannot be replaced: %s\n", file,
                     ec.message().c_str());
        return 1;
    }
    return 0;
}
