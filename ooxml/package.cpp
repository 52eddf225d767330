#include "ooxml/package.hpp"

// The package: the parts zipped into one .docx in memory with libzip.

#include <zip.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ooxml/xml.hpp"

namespace sopa::ooxml {

namespace {

[[noreturn]] void fail_zip(std::string_view what, zip_error_t* error) {
    std::string message = "cannot build the document package: ";
    message += what;
    if (error != nullptr) {
        message += ": ";
        message += zip_error_strerror(error);
    }
    throw std::runtime_error(message);
}

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

using Buffer = std::unique_ptr<zip_source_t, SourceFree>;

// Writes `parts` as a zip archive into a new in-memory buffer. The parts must
// outlive the call: the archive reads them only when it is closed.
Buffer zip_into_buffer(const Parts& parts) {
    zip_error_t error;
    zip_error_init(&error);
    Buffer buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        fail_zip("in-memory buffer", &error);
    }
    std::unique_ptr<zip_t, ArchiveDiscard> archive(
        zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error));
    if (!archive) {
        fail_zip("archive", &error);
    }
    // The archive owns the buffer from here on; keep it alive for reading back.
    zip_source_keep(buffer.get());

    for (const auto& [name, content] : parts) {
        zip_source_t* source = zip_source_buffer(archive.get(), content.data(), content.size(), 0);
        if (source == nullptr) {
            fail_zip(name, zip_get_error(archive.get()));
        }
        const zip_int64_t index = zip_file_add(archive.get(), name, source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail_zip(name, zip_get_error(archive.get()));
        }
        // The main part with the fastest deflate: its XML is repetitive enough
        // to shrink some fortyfold all the same. The other parts are too small
        // to be worth a compressor's set-up.
        const bool main_part = std::string_view(name) == "word/document.xml";
        if (zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index),
                                     main_part ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     main_part ? 1 : 0) != 0) {
            fail_zip(name, zip_get_error(archive.get()));
        }
    }
    if (zip_close(archive.get()) != 0) {
        fail_zip("closing", zip_get_error(archive.get()));
    }
    archive.release();  // zip_close freed it.
    return buffer;
}

// The whole content of `buffer`.
std::string read_back(zip_source_t* buffer) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        fail_zip("size", zip_source_error(buffer));
    }
    std::string bytes(stat.size, '\0');
    if (zip_source_open(buffer) != 0) {
        fail_zip("reading back", zip_source_error(buffer));
    }
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
        fail_zip("reading back", zip_source_error(buffer));
    }
    return bytes;
}

}  // namespace

std::string package_bytes(const Document& document, const Page& page) {
    const Parts parts = package_parts(document, page);
    const Buffer buffer = zip_into_buffer(parts);
    return read_back(buffer.get());
}

}  // namespace sopa::ooxml
