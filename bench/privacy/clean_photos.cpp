// Cleans photo files as a copy with Privacy Guard does, for the comparison with
// exiftool in bench/privacy/gps-vs-exiftool:
//
//   fenk_clean_photos OUTDIR PHOTO...
//
// Each photo is read whole, cleaned and written to OUTDIR under its own name (the
// cleaned photo as the pieces the copy engine writes, or the photo itself when it had
// no location); refused and failed photos are not written. Prints the outcome counts
// and the time spent, all of it and cleaning alone.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "platform/file.h"
#include "privacy/jpeg_gps.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Reads a whole photo into `buffer`, which is reused from photo to photo, as the copy
// engine reads into a buffer sized from the file's length.
fenk::Result<void> read_photo(fs::path const& path, std::string& buffer)
{
    auto file = TRY(fenk::platform::File::open(path, {}));
    std::uint64_t const size = TRY(file.size());
    buffer.resize(size);
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        std::size_t const got
            = TRY(file.read(std::as_writable_bytes(std::span(buffer.data() + filled, buffer.size() - filled))));
        if (got == 0)
            break;
        filled += got;
    }
    buffer.resize(filled);
    return {};
}

// Writes the photo's replacement as the copy engine does: its pieces one after the
// other, the picture data straight from the buffer it was read into.
fenk::Result<void> write_photo(fs::path const& path, std::string_view photo, fenk::privacy::CleanedPhoto const* cleaned)
{
    auto file = TRY(fenk::platform::File::open(
        path, { .access = fenk::platform::Access::Write, .creation = fenk::platform::Creation::OpenOrCreate }));
    TRY(file.set_size(0));
    if (cleaned == nullptr)
        return file.write_all(photo);
    for (auto const& piece : cleaned->pieces)
        TRY(file.write_all(cleaned->bytes_of(piece, photo)));
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: fenk_clean_photos OUTDIR PHOTO...\n", stderr);
        return 2;
    }
    fs::path const out_dir = argv[1];
    std::size_t removed = 0;
    std::size_t unchanged = 0;
    std::size_t refused = 0;
    std::size_t failed = 0;
    std::uint64_t bytes = 0;
    Clock::duration reading {};
    Clock::duration cleaning {};
    Clock::duration writing {};
    std::string photo;
    auto const started = Clock::now();

    for (int i = 2; i < argc; ++i) {
        fs::path const source = argv[i];
        auto const before_read = Clock::now();
        if (auto const read = read_photo(source, photo); !read) {
            std::fprintf(stderr, "%s: %s\n", argv[i], read.error().message().c_str());
            return 1;
        }
        bytes += photo.size();
        auto const before_clean = Clock::now();
        reading += before_clean - before_read;
        auto const result = fenk::privacy::plan_gps_removal(photo);
        auto const before_write = Clock::now();
        cleaning += before_write - before_clean;

        bool write = true;
        fenk::privacy::CleanedPhoto const* cleaned = nullptr;
        if (!result) {
            ++failed;
            write = false;
        } else if ((cleaned = std::get_if<fenk::privacy::CleanedPhoto>(&*result))) {
            ++removed;
        } else if (std::holds_alternative<fenk::privacy::NothingToRemove>(*result)) {
            ++unchanged;
        } else {
            ++refused;
            write = false;
        }
        if (write) {
            if (auto const saved = write_photo(out_dir / source.filename(), photo, cleaned); !saved) {
                std::fprintf(stderr, "%s: %s\n", argv[i], saved.error().message().c_str());
                return 1;
            }
        }
        writing += Clock::now() - before_write;
    }

    auto const seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    double const total = seconds(Clock::now() - started);
    double const photos = argc - 2;
    std::fputs(fmt::format("photos {}: removed {}, no location {}, refused {}, failed {}\n", argc - 2, removed,
                   unchanged, refused, failed)
                   .c_str(),
        stdout);
    std::fputs(fmt::format("read+clean+write: {:.3f} s, {:.0f} photos/s, {:.0f} MB/s\n", total, photos / total,
                   bytes / 1e6 / total)
                   .c_str(),
        stdout);
    std::fputs(fmt::format("cleaning alone:   {:.3f} s, {:.0f} photos/s, {:.0f} MB/s\n", seconds(cleaning),
                   photos / seconds(cleaning), bytes / 1e6 / seconds(cleaning))
                   .c_str(),
        stdout);
    std::fputs(fmt::format("reading {:.3f} s, writing {:.3f} s\n", seconds(reading), seconds(writing)).c_str(), stdout);
    return failed == 0 ? 0 : 1;
}
