// SPDX-License-Identifier: MIT
// The run's own work, with no system call in it: the two inputs are read
// into memory first, the readers take them from there through a table of
// system calls of this program's own, and the writers' transfers are only
// counted. The best of the rounds is printed for each format asked, so that
// a change to a sink shows in its cost alone, which the machine's system
// calls and disk hide in a real run's wall time. Run in a database's folder:
//
//   sink_timing ROUNDS FORMAT...        (FORMAT: report, csv, json or html)

#include "drinks/conversion.hpp"
#include "textfile/system_io.hpp"
#include "textfile/text_reader.hpp"
#include "textfile/text_writer.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

namespace {

/// The two inputs in memory, what each reader has taken of them, and how
/// many bytes the writers transferred.
struct Memory {
    std::vector<unsigned char> inputs[2];
    std::size_t taken[2] = {0, 0};
    std::size_t written = 0;
};

/// The descriptors the readers are given, one per input.
constexpr int first_input = 10;

ssize_t read_memory(void* context, int fd, void* buffer, std::size_t count) {
    Memory& memory = *static_cast<Memory*>(context);
    const auto input = static_cast<std::size_t>(fd - first_input);
    const std::size_t length = std::min(count, memory.inputs[input].size() - memory.taken[input]);
    std::memcpy(buffer, memory.inputs[input].data() + memory.taken[input], length);
    memory.taken[input] += length;
    return static_cast<ssize_t>(length);
}

ssize_t count_written(void* context, int, const void*, std::size_t count) {
    static_cast<Memory*>(context)->written += count;
    return static_cast<ssize_t>(count);
}

std::vector<unsigned char> load(const char* name) {
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "sink_timing: cannot read %s\n", name);
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// The best time of `rounds` runs in `format`, and the bytes one wrote.
double best_of(Memory& memory, const textfile::SystemIo& io, const drinks::Choices& choices, int rounds) {
    double best = 0;
    for (int round = 0; round < rounds; ++round) {
        memory.taken[0] = memory.taken[1] = 0;
        memory.written = 0;
        textfile::TextReader drinks1(first_input, io);
        textfile::TextReader drinks2(first_input + 1, io);
        // The program's own writers: 512 bytes for the report, 64 KiB for an
        // export's file.
        static textfile::TextWriter::Storage<drinks::export_buffer_size> export_buffer;
        textfile::TextWriter report(first_input + 2, textfile::Destination::file, io);
        textfile::TextWriter exported(first_input + 2, textfile::Destination::file, export_buffer, io);
        textfile::TextWriter& output = choices.format == drinks::Format::report ? report : exported;
        textfile::TextWriter console(first_input + 3, textfile::Destination::redirected_output, io);
        const auto start = std::chrono::steady_clock::now();
        drinks::convert({drinks1, drinks2, output, console}, choices);
        output.flush();
        console.flush();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = round == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::atoi(argv[1]) < 1) {
        std::fprintf(stderr, "usage: sink_timing ROUNDS FORMAT...   (in a database's folder)\n");
        return 2;
    }
    Memory memory;
    memory.inputs[0] = load("drinks1.dat");
    memory.inputs[1] = load("drinks2.dat");
    textfile::SystemIo io = textfile::system_io();
    io.context = &memory;
    io.read = read_memory;
    io.write = count_written;
    for (int argument = 2; argument < argc; ++argument) {
        const std::optional<drinks::Format> format = drinks::format_named(argv[argument]);
        if (!format) {
            std::fprintf(stderr, "sink_timing: no format %s\n", argv[argument]);
            return 2;
        }
        drinks::Choices choices;
        choices.format = *format;
        const double seconds = best_of(memory, io, choices, std::atoi(argv[1]));
        std::printf("%-6s %.6f s  %zu bytes written  %.3f ns per byte written\n", argv[argument], seconds,
                    memory.written, seconds * 1e9 / static_cast<double>(memory.written));
    }
}
