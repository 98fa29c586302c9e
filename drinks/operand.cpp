// SPDX-License-Identifier: MIT
// The resolution of an operand into its folder, its name and its identity.
#include "drinks/operand.hpp"

#include "drinks/program.hpp"
#include "textfile/file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace drinks {

namespace {

/// The current folder's own name, as the system gave it: the one name an
/// operand's own text does not hold, and the same for every operand.
textfile::FileName current_folder_own_name;

std::string_view without_end_separators(std::string_view path) {
    while (path.size() > 1 && textfile::is_path_separator(path.back())) {
        path.remove_suffix(1);
    }
    return path;
}

/// The last part of the operand's folder as its own name, or the current
/// folder's, or "".
std::string_view folder_name(const Operand& operand, const textfile::SystemIo& io) {
    const std::string_view folder = operand.as_written();
    if (folder.empty() || folder == ".") {
        char* const name = current_folder_own_name.text;
        return io.current_folder_name(io.context, name, sizeof current_folder_own_name.text) == 0 ? name : "";
    }
    std::string_view name = folder;
    name.remove_prefix(textfile::name_start(folder));
    const bool own = !(name.empty() || name == "." || name == ".." || textfile::is_path_separator(name[0]));
    return own ? name : "";
}

/// Opens the operand's folder, and takes its identity: 0 or an errno.
int open_and_identify(Operand& operand, const textfile::SystemIo& io) {
    char path[textfile::path_capacity];
    operand.path(path);
    textfile::Folder folder;
    if (const int error = textfile::open_folder(path, folder, io); error != 0) {
        return error;
    }
    const textfile::OpenFolder open(folder, io);
    operand.identified = folder.fd >= 0 && io.identify(io.context, folder.fd, &operand.identity) == 0;
    return 0;
}

int find_folder(Operand& operand, const textfile::SystemIo& io) {
    if (operand.given == nullptr) {
        return open_and_identify(operand, io);
    }
    // An empty operand names nothing, though the system would take it for
    // the current folder.
    if (operand.empty()) {
        return ENOENT;
    }
    operand.folder = operand.given;
    if (operand.folder.size() >= textfile::path_capacity) {
        return ENAMETOOLONG;
    }
    const int error = open_and_identify(operand, io);
    const std::size_t base = textfile::name_start(operand.folder);
    if (error == 0 || !is_database_file(operand.given + base)) {
        return error;
    }
    operand.folder.remove_suffix(operand.folder.size() - base);
    operand.names_file = true;
    return open_and_identify(operand, io);
}

}  // namespace

std::string_view Operand::as_written() const {
    std::string_view written = without_end_separators(folder);
    while (written.size() > 2 && written[0] == '.' && textfile::is_path_separator(written[1])) {
        written.remove_prefix(2);
        written = without_end_separators(written);
    }
    return written;
}

bool Operand::same_folder(const Operand& other) const {
    return identified && other.identified ? identity == other.identity : as_written() == other.as_written();
}

void Operand::path(char (&path)[textfile::path_capacity]) const {
    std::snprintf(path, sizeof path, "%.*s", static_cast<int>(folder.size()), folder.data());
}

Operand resolve_operand(const char* given, const textfile::SystemIo& io) {
    Operand operand;
    operand.given = given;
    operand.error = find_folder(operand, io);
    if (operand.error == 0) {
        operand.name = folder_name(operand, io);
    }
    return operand;
}

}  // namespace drinks
