// SPDX-License-Identifier: MIT
// What one operand of the command line stands for, found once: the folder
// a run reads, its own name, and what tells it apart from another's.
#pragma once

#include "textfile/system_io.hpp"

#include <string_view>

namespace drinks {

/// An operand as the run and the batch need it. Small, and its texts are
/// parts of the operand itself, so that a batch keeps one per operand.
struct Operand {
    /// As the user wrote it; nullptr when none was given (the current folder).
    const char* given = nullptr;
    /// The folder, as written: the operand itself, or the part before the
    /// database's file it names, its separator kept; "" for the current
    /// folder.
    std::string_view folder;
    /// The folder's own name, which a batch's outputs and drinks.html's
    /// title are named by: the last part of `folder`, or the current
    /// folder's own name; "" where it has none (a root, "..").
    std::string_view name;
    /// Whether the operand named one of the database's files, which a file
    /// manager hands a program for its folder when the file is dropped on it.
    bool names_file = false;
    /// Which folder it is, where the system says.
    bool identified = false;
    textfile::FileIdentity identity = {};
    /// 0, or the errno that says why it names no folder.
    int error = 0;

    bool empty() const { return given != nullptr && given[0] == '\0'; }
    /// How a message names it.
    const char* shown() const { return given != nullptr ? given : "."; }
    /// The folder without what names nothing more ("./" before it,
    /// separators after it): two operands the system cannot identify are
    /// one folder when these are equal.
    std::string_view as_written() const;
    /// Whether both stand for one folder: by identity where the system
    /// gives both, else as written.
    bool same_folder(const Operand& other) const;
    /// `folder` as a path to open, in `path`.
    void path(char (&path)[textfile::path_capacity]) const;
};

/// Finds the folder `given` stands for (nullptr for the current one): the
/// folder it names, or the folder of the database's file it names. Opens
/// it once, to identify it, and closes it.
Operand resolve_operand(const char* given, const textfile::SystemIo& io = textfile::system_io());

}  // namespace drinks
