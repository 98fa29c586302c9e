// SPDX-License-Identifier: MIT
// Windows only: whether Explorer started this process, decided from what a
// snapshot of the processes says, so that every case can be tested.
#pragma once

#include <cstdint>
#include <span>

namespace textfile::windows {

/// What the decision needs to know of one process.
struct ProcessFacts {
    unsigned long id;
    unsigned long parent;  ///< the id of the process that started it
    const char* name;      ///< its program's file name
    bool running;
    std::uint64_t started;  ///< when it started, in any one clock's units
};

/// Whether process `own`, as `processes` describe it, was started by
/// Explorer: its parent is there, named explorer.exe in any case, still
/// running, and started no later than `own` did. An id is used again once
/// its process has ended, so a younger process under the parent's id is
/// not the parent.
bool started_by_explorer(unsigned long own, std::span<const ProcessFacts> processes);

}  // namespace textfile::windows
