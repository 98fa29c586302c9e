// SPDX-License-Identifier: MIT
#include "drinks/program.hpp"

#include <cstdio>

int main() {
    textfile::prepare_process();
    const drinks::Outcome outcome = drinks::run_program(1);
    for (std::size_t i = 0; i < outcome.message_count; ++i) {
        std::fprintf(stderr, "%s\n", outcome.messages[i].text);
    }
    return outcome.exit_status;
}
