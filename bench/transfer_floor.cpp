// SPDX-License-Identifier: MIT
// The true floor of a converter that moves its data 512 bytes per system
// call: it makes exactly the transfers drinkconv makes on a database whose
// two files line up, and does nothing between them. Run in the database's
// directory, given the sizes of the report and of standard output that
// drinkconv produced there:
//
//   transfer_floor REPORT_BYTES CONSOLE_BYTES >stdout.txt
//
// Like drinkconv it reads drinks1.dat until a read finds its end and
// drinks2.dat up to its last byte (the run stops on the end of drinks1.dat,
// so it never asks drinks2.dat for more), and writes drinks.out and standard
// output in 512-byte pieces, the last one short. It needs only the C
// library, so its start-up costs what drinkconv's does.

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long transfer_size = 512;
char buffer[transfer_size];

bool fail(const char* what) {
    std::perror(what);
    return false;
}

/// Reads `name` in 512-byte pieces: to a read that finds the end of the
/// file when `read_past_end`, otherwise up to the file's last byte.
bool read_file(const char* name, bool read_past_end) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0) {
        return fail(name);
    }
    for (off_t done = 0; read_past_end || done < status.st_size;) {
        const ssize_t count = read(fd, buffer, transfer_size);
        if (count < 0) {
            return fail(name);
        }
        if (count == 0) {
            break;
        }
        done += count;
    }
    close(fd);
    return true;
}

bool write_bytes(int fd, long bytes, const char* name) {
    for (long left = bytes; left > 0; left -= transfer_size) {
        const long piece = left < transfer_size ? left : transfer_size;
        if (write(fd, buffer, static_cast<size_t>(piece)) != piece) {
            return fail(name);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: transfer_floor REPORT_BYTES CONSOLE_BYTES\n");
        return 2;
    }
    const long report_bytes = std::atol(argv[1]);
    const long console_bytes = std::atol(argv[2]);
    const int report = open("drinks.out", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (report < 0) {
        fail("drinks.out");
        return 1;
    }
    const bool done = read_file("drinks1.dat", true) && read_file("drinks2.dat", false) &&
                      write_bytes(report, report_bytes, "drinks.out") &&
                      write_bytes(STDOUT_FILENO, console_bytes, "standard output") && close(report) == 0;
    return done ? 0 : 1;
}
