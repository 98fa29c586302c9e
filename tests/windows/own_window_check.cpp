// SPDX-License-Identifier: MIT
// Windows only, run under a display: starts drinkconv.exe in a console
// window of its own, and as a prompt or a script would, and checks that it
// waits for Enter in the first case alone, keeping its exit status, and only
// when this launcher is Explorer: run as a copy named explorer.exe, it is
// the parent Explorer would be; under any other name it is a scheduler or a
// script's "start", and the program must not wait.
// Usage: own_window_check DRINKCONV.EXE FOLDER. Every wait is bounded.

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char prompt[] = "Press Enter to close this window.";

struct Started {
    PROCESS_INFORMATION process{};
    bool ok = false;
};

Started start(const char* program, const char* folder, DWORD flags, STARTUPINFOA& startup, BOOL inherit) {
    std::string command = std::string("\"") + program + "\"";
    Started started;
    started.ok = CreateProcessA(nullptr, command.data(), nullptr, nullptr, inherit, flags, nullptr, folder, &startup,
                                &started.process) != 0;
    return started;
}

/// Whether the console of the process shows the prompt, looked for over at
/// most `seconds`; this process stays attached to that console. Attaching
/// makes the console shared, so it waits first: a program that has not yet
/// asked whether its console is its own would then rightly not wait. A
/// program that does not wait has ended long before.
bool prompt_shows(const PROCESS_INFORMATION& process, int seconds) {
    if (WaitForSingleObject(process.hProcess, 8000) == WAIT_OBJECT_0) {
        return false;
    }
    bool attached = false;
    for (int tenth = 0; tenth < seconds * 10; ++tenth) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            return false;
        }
        // The console is there only once the process has started.
        if (!attached && !(attached = AttachConsole(process.dwProcessId) != 0)) {
            continue;
        }
        const HANDLE screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (screen != INVALID_HANDLE_VALUE && GetConsoleScreenBufferInfo(screen, &info)) {
            const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwCursorPosition.Y + 1);
            std::string shown(cells, ' ');
            DWORD read = 0;
            ReadConsoleOutputCharacterA(screen, shown.data(), cells, COORD{0, 0}, &read);
            CloseHandle(screen);
            if (shown.find(prompt) != std::string::npos) {
                return true;
            }
        } else if (screen != INVALID_HANDLE_VALUE) {
            CloseHandle(screen);
        }
    }
    return false;
}

void press_enter() {
    const HANDLE keys = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        records[i].Event.KeyEvent.bKeyDown = i == 0;
        records[i].Event.KeyEvent.wRepeatCount = 1;
        records[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        records[i].Event.KeyEvent.uChar.AsciiChar = '\r';
    }
    DWORD written = 0;
    WriteConsoleInputA(keys, records, 2, &written);
    CloseHandle(keys);
}

/// The exit status, once the process has ended by itself within `seconds`;
/// -1 if it had to be stopped.
long ended(HANDLE process, int seconds) {
    if (WaitForSingleObject(process, static_cast<DWORD>(seconds) * 1000) != WAIT_OBJECT_0) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 5000);
        return -1;
    }
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    return static_cast<long>(status);
}

int failures = 0;

void check(bool good, const char* what) {
    std::printf("%s: %s\n", good ? "ok" : "FAILED", what);
    std::fflush(stdout);
    failures += good ? 0 : 1;
}

/// Whether this launcher's file is named explorer.exe, in any case.
bool launcher_is_explorer() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string name(path, length);
    name = name.substr(name.find_last_of("\\/") + 1);
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name == "explorer.exe";
}

/// A console of its own: started from Explorer, it waits for Enter; started
/// by anything else, it does not.
void own_window(const char* program, const char* folder, long expected_status, bool from_explorer) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    const Started started = start(program, folder, CREATE_NEW_CONSOLE, startup, FALSE);
    check(started.ok, "started in a console of its own");
    if (!started.ok) {
        return;
    }
    FreeConsole();
    const bool waits = prompt_shows(started.process, 20);
    if (from_explorer) {
        check(waits, "from Explorer, it asks for Enter and waits");
    } else {
        check(!waits, "from another program, it does not wait");
    }
    if (waits) {
        press_enter();
    }
    FreeConsole();
    check(ended(started.process.hProcess, 10) == expected_status,
          waits ? "Enter ends it, with the run's exit status" : "it ends by itself, with the run's exit status");
}

/// Started from a prompt: the console is shared, and it never waits.
void shared_window(const char* program, const char* folder, long expected_status) {
    FreeConsole();
    AllocConsole();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    const Started started = start(program, folder, 0, startup, FALSE);
    check(started.ok && ended(started.process.hProcess, 20) == expected_status, "a shared console never waits");
    FreeConsole();
}

/// Started from a script with its output in a file: it never waits, even
/// in a console of its own.
void redirected(const char* program, const char* folder, long expected_status) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE nothing = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = nothing;
    startup.hStdError = nothing;
    const Started started = start(program, folder, CREATE_NEW_CONSOLE, startup, TRUE);
    check(started.ok && ended(started.process.hProcess, 20) == expected_status, "redirected, it never waits");
    CloseHandle(nothing);
}

}  // namespace

int main(int count, char** arguments) {
    if (count != 3) {
        std::fprintf(stderr, "usage: own_window_check DRINKCONV.EXE FOLDER\n");
        return 2;
    }
    // The folder holds a database whose run fails (drinks2.dat missing)
    // or one that converts; the status must come through the wait either way.
    const std::string folder = arguments[2];
    const std::string drinks2 = folder + "\\drinks2.dat";
    const bool converts = GetFileAttributesA(drinks2.c_str()) != INVALID_FILE_ATTRIBUTES;
    const long status = converts ? 0 : 1;
    const bool from_explorer = launcher_is_explorer();
    std::printf("launched by %s\n", from_explorer ? "explorer.exe" : "another program");
    own_window(arguments[1], arguments[2], status, from_explorer);
    shared_window(arguments[1], arguments[2], status);
    redirected(arguments[1], arguments[2], status);
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
