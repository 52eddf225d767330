// sopa_save_loop MODE FIRST COUNT: saves Sopa_de_Letras.docx into the working
// folder over and over, as a program of its own, for the save fault tests to
// kill or to run twice at once. Save i (from 0) is titled "FIRST-i"; COUNT 0
// saves until the program is killed, and then hands each document over in
// small pieces with a pause between them (see slow_write).
//
//   MODE press     each save is a press of "Generar" (5 by 5, two words),
//                  message and all
//   MODE unnamed   each save replaces the document with a 30 by 30 puzzle
//   MODE named     the same, always through a named temporary file
//
// Prints "ready", then starts once its standard input ends and prints
// "saving"; COUNT 0 prints "saved" once its first save is done; after the last
// save prints "ok", or the first message other than the success message.

#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "document/puzzle_document.hpp"
#include "generation/grid.hpp"
#include "save/atomic_file.hpp"
#include "support/outcomes.hpp"
#include "support/press.hpp"
#include "support/scripted_source.hpp"

namespace {

using namespace sopa;
using namespace sopa::testing;

// What one save showed.
using Save = std::string (*)(const std::string& title);

// Whether saves go on until the program is killed.
bool until_killed = false;

// Half a kilobyte at a time, after a pause: the write, while a temporary file
// stands in the folder, then takes a good share of each save, so that kills
// strike there too where the folder lies on a memory file system and the
// write alone would take a few microseconds.
std::ptrdiff_t slow_write(int fd, const char* data, std::size_t size) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    return system_write(fd, data, std::min<std::size_t>(size, 512));
}

std::string press_save(const std::string& title) {
    ScriptedSource random;
    const FormValues texts{QString::fromStdString(title), QStringLiteral("5"), QStringLiteral("2"),
                           QStringLiteral("gato,sol")};
    std::string shown;
    for (const std::string& message : press_generate(texts, random).messages) {
        shown += message;
    }
    return shown;
}

// The whole 30 by 30 puzzle titled `title`, replaced with `kind`.
std::string replace_save(const std::string& title, TemporaryFile kind) {
    static const Grid grid = [] {
        ScriptedSource letters;
        Grid filled = generate_empty_grid(30);
        fill_empty_spaces(filled, letters);
        return filled;
    }();
    static const std::vector<std::u32string> words(30, U"PALABRA");
    try {
        replace_file_atomically(
            document_file,
            build_puzzle_document(grid, words, std::u32string(title.begin(), title.end())),
            until_killed ? WriteFunction(slow_write) : WriteFunction(system_write), kind);
        return std::string(success_text);
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

std::string unnamed_save(const std::string& title) {
    return replace_save(title, TemporaryFile::unnamed_where_possible);
}

std::string named_save(const std::string& title) {
    return replace_save(title, TemporaryFile::named);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: sopa_save_loop press|unnamed|named FIRST COUNT\n";
        return 2;
    }
    const std::string mode = argv[1];
    const Save save = mode == "press"     ? press_save
                      : mode == "unnamed" ? unnamed_save
                      : mode == "named"   ? named_save
                                          : nullptr;
    if (save == nullptr) {
        std::cerr << "unknown mode " << mode << "\n";
        return 2;
    }
    const std::string first = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);
    until_killed = count == 0;

    std::cout << "ready" << std::endl;
    while (std::getchar() != EOF) {
    }
    // Tells a killer when the saves really begin: a busy machine may run this
    // program well after it was let go.
    std::cout << "saving" << std::endl;
    for (long i = 0; count == 0 || i < count; ++i) {
        const std::string shown = save(first + "-" + std::to_string(i));
        if (shown != success_text) {
            std::cout << "save " << i << ": " << shown << std::endl;
            return 1;
        }
        if (until_killed && i == 0) {
            // How long a save of this program's takes, from its real start:
            // a killer's pace.
            std::cout << "saved" << std::endl;
        }
    }
    std::cout << "ok" << std::endl;
    return 0;
}
