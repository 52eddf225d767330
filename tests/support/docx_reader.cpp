#include "support/docx_reader.hpp"

#include <zip.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <set>
#include <sstream>

namespace sopa::testing {
namespace {

bool is_xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The offset of the first byte that is no well-formed UTF-8 or encodes a
// character that XML does not allow, if there is one.
std::optional<std::size_t> first_bad_character(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::optional<Utf8Character> c = decode_utf8_at(text, i);
        if (!c || !is_xml_char(c->code_point)) {
            return i;
        }
        i += c->length;
    }
    return std::nullopt;
}

void check_characters(std::string_view text, const std::string& where) {
    if (const auto bad = first_bad_character(text)) {
        std::ostringstream message;
        message << where << ": no XML character at byte " << *bad << " (0x" << std::hex
                << static_cast<int>(static_cast<unsigned char>(text[*bad])) << ")";
        throw package_fault(message.str());
    }
}

bool is_xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Checks every decoded text and attribute value of a parsed part (character
// references included) and the white-space marking of its w:t elements.
void check_tree(const pugi::xml_node& root, const std::string& part) {
    std::vector<pugi::xml_node> pending{root};
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            check_characters(node.value(), part + " text");
        }
        for (const pugi::xml_attribute& attribute : node.attributes()) {
            check_characters(attribute.value(), part + " attribute " + attribute.name());
        }
        if (std::string_view(node.name()) == "w:t") {
            const std::string_view text = node.child_value();
            const bool spaced =
                !text.empty() && (is_xml_space(text.front()) || is_xml_space(text.back()));
            if (spaced && std::string_view(node.attribute("xml:space").value()) != "preserve") {
                throw package_fault(part + ": w:t with white space at an end lacks " +
                                    "xml:space=\"preserve\"");
            }
        }
        for (const pugi::xml_node& child : node.children()) {
            pending.push_back(child);
        }
    }
}

std::vector<std::vector<std::string>> table_texts(const pugi::xml_node& table) {
    std::vector<std::vector<std::string>> rows;
    for (const pugi::xml_node& row : table.children("w:tr")) {
        auto& cells = rows.emplace_back();
        for (const pugi::xml_node& cell : row.children("w:tc")) {
            std::string text;
            bool first = true;
            for (const pugi::xml_node& paragraph : cell.children("w:p")) {
                if (!first) {
                    text += '\n';
                }
                text += text_of(paragraph);
                first = false;
            }
            cells.push_back(std::move(text));
        }
    }
    return rows;
}

bool is_xml_part(std::string_view name) {
    return name.ends_with(".xml") || name.ends_with(".rels");
}

}  // namespace

std::string text_of(const pugi::xml_node& node) {
    std::string text;
    std::vector<pugi::xml_node> pending;
    for (auto child = node.last_child(); child; child = child.previous_sibling()) {
        pending.push_back(child);
    }
    while (!pending.empty()) {
        const pugi::xml_node node = pending.back();
        pending.pop_back();
        const std::string_view name = node.name();
        if (name == "w:t") {
            text += node.child_value();
            continue;
        }
        if (name == "w:tab") {
            text += '\t';
        } else if (name == "w:br" || name == "w:cr") {
            text += '\n';
        }
        for (auto child = node.last_child(); child; child = child.previous_sibling()) {
            pending.push_back(child);
        }
    }
    return text;
}

std::map<std::string, std::string> read_package(std::string_view bytes) {
    std::map<std::string, std::string> parts;
    for (PackagePart& part : unzip_package(bytes)) {
        parts.emplace(std::move(part.name), std::move(part.bytes));
    }
    return parts;
}

std::unique_ptr<pugi::xml_document> parse_xml(const std::string& xml) {
    auto document = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result result =
        document->load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result) {
        throw std::runtime_error(std::string("malformed XML: ") + result.description() + " at " +
                                 std::to_string(result.offset));
    }
    return document;
}

std::vector<pugi::xml_node> children_named(const pugi::xml_node& node, const char* name) {
    std::vector<pugi::xml_node> found;
    for (const pugi::xml_node& child : node.children(name)) {
        found.push_back(child);
    }
    return found;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path.string());
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::optional<Utf8Character> decode_utf8_at(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return Utf8Character{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > bytes.size()) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        c = (c << 6) | (next & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF) {
        return std::nullopt;
    }
    return Utf8Character{c, length};
}

std::vector<PackagePart> unzip_package(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw package_fault("zip source: " + reason);
    }
    zip_t* archive = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error);
    if (archive == nullptr) {
        const std::string reason = zip_error_strerror(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        throw package_fault("does not unzip: " + reason);
    }
    zip_error_fini(&error);
    std::unique_ptr<zip_t, decltype(&zip_discard)> owner(archive, &zip_discard);

    std::vector<PackagePart> parts;
    std::set<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        if (zip_stat_index(archive, index, 0, &stat) != 0) {
            throw package_fault("entry " + std::to_string(i) + ": " + zip_strerror(archive));
        }
        PackagePart part{stat.name, std::string(stat.size, '\0')};
        if (!names.insert(part.name).second) {
            throw package_fault("part " + part.name + " stored twice");
        }
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (file == nullptr) {
            throw package_fault(part.name + ": " + zip_strerror(archive));
        }
        const zip_int64_t read = zip_fread(file, part.bytes.data(), part.bytes.size());
        // One more read must find the end: that is when the checksum is verified.
        char extra = 0;
        const zip_int64_t beyond = zip_fread(file, &extra, 1);
        const std::string reason = zip_file_strerror(file);
        const int closed = zip_fclose(file);
        if (read != static_cast<zip_int64_t>(part.bytes.size()) || beyond != 0 || closed != 0) {
            throw package_fault(part.name + " does not decompress: " + reason);
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

PuzzleContents read_puzzle_package(std::string_view bytes) {
    const std::vector<PackagePart> parts = unzip_package(bytes);
    std::optional<pugi::xml_document> main_part;
    std::set<std::string> names;
    for (const PackagePart& part : parts) {
        names.insert(part.name);
        if (!is_xml_part(part.name)) {
            continue;
        }
        check_characters(part.bytes, part.name);
        pugi::xml_document document;
        const pugi::xml_parse_result parsed =
            document.load_buffer(part.bytes.data(), part.bytes.size(),
                                 pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
        if (!parsed) {
            throw package_fault(part.name + " does not parse: " + parsed.description() +
                                " at byte " + std::to_string(parsed.offset));
        }
        check_tree(document, part.name);
        if (part.name == "word/document.xml") {
            main_part.emplace();
            main_part->reset(document);
        }
    }
    for (const char* required : {"[Content_Types].xml", "_rels/.rels"}) {
        if (names.count(required) == 0) {
            throw package_fault(std::string("no part ") + required);
        }
    }
    if (!main_part) {
        throw package_fault("no part word/document.xml");
    }

    const pugi::xml_node body = main_part->child("w:document").child("w:body");
    if (!body) {
        throw package_fault("word/document.xml has no w:document/w:body");
    }
    std::vector<pugi::xml_node> blocks;
    for (const pugi::xml_node& child : body.children()) {
        if (child.type() == pugi::node_element && std::string_view(child.name()) != "w:sectPr") {
            blocks.push_back(child);
        }
    }
    // The body closes with an empty paragraph, as Word ends every body.
    if (blocks.empty() || std::string_view(blocks.back().name()) != "w:p" ||
        blocks.back().first_child()) {
        throw package_fault("the body does not end with an empty paragraph");
    }
    blocks.pop_back();
    const std::vector<std::string> expected{"w:p", "w:p", "w:tbl", "w:p", "w:tbl"};
    if (blocks.size() < expected.size()) {
        throw package_fault("the body holds " + std::to_string(blocks.size()) +
                            " blocks, fewer than the puzzle's five");
    }
    blocks.erase(blocks.begin(), blocks.end() - static_cast<std::ptrdiff_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (blocks[i].name() != expected[i]) {
            throw package_fault("block " + std::to_string(i + 1) + " of the puzzle is " +
                                blocks[i].name() + ", not " + expected[i]);
        }
    }
    return PuzzleContents{text_of(blocks[0]), table_texts(blocks[2]), table_texts(blocks[4])};
}

}  // namespace sopa::testing
