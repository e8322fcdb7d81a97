// Ctrl-C, Ctrl-Break and the console's closing turned into a call: the system runs the
// handler on a thread of its own, which wakes this object's watcher thread to call `asked`.

#include "app/termination.h"

#include <windows.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace velmora {
namespace {

std::mutex mutex;
std::condition_variable told;
int pending = 0;     // events not yet handed on
bool ending = false;  // the watcher is to end

BOOL WINAPI on_console_event(DWORD event) {
    {
        std::lock_guard lock(mutex);
        ++pending;
        told.notify_all();
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        // The process ends when this returns: give the polite end (the logout) its time.
        Sleep(4000);
    }
    return TRUE;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> asked) {
    {
        std::lock_guard lock(mutex);
        pending = 0;  // an event meant for an earlier program of this process
        ending = false;
    }
    watcher_ = std::thread([asked = std::move(asked)] {
        std::unique_lock lock(mutex);
        while (true) {
            told.wait(lock, [] { return pending > 0 || ending; });
            if (ending) {
                return;
            }
            pending = 0;
            lock.unlock();
            asked();
            lock.lock();
        }
    });
    // A copy started in a process group of its own has Ctrl-C switched off until it asks.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(on_console_event, TRUE);
}

TerminationSignals::~TerminationSignals() {
    if (watcher_.joinable()) {
        release();
        {
            std::lock_guard lock(mutex);
            ending = true;
            told.notify_all();
        }
        watcher_.join();
    }
}

void TerminationSignals::release() {
    SetConsoleCtrlHandler(on_console_event, FALSE);
}

void ignore_broken_pipes() {}

void wait_for_line_or_end() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char byte = 0;
    DWORD n = 0;
    while (input != nullptr && input != INVALID_HANDLE_VALUE &&
           ReadFile(input, &byte, 1, &n, nullptr) && n == 1 && byte != '\n') {
    }
}

void end_at_once(int code) {
    // Not ExitProcess: the system's libraries would be unloaded after the other threads were
    // cut down, perhaps holding one of their locks.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code);  // should the system refuse
}

}  // namespace velmora
