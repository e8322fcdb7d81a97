#include "gui/child_process.h"

#include <windows.h>

#include <QProcess>

namespace velmora {
namespace {

// One job for the program's life: its handle closes with the program, and the system then
// ends every member.
HANDLE program_job() {
    static const HANDLE job = [] {
        const HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits,
                                    sizeof limits);
        }
        return made;
    }();
    return job;
}

}  // namespace

void tie_before_start(QProcess&) {}

void tie_after_start(QProcess& child) {
    const HANDLE job = program_job();
    if (job == nullptr) {
        return;
    }
    const HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                                       static_cast<DWORD>(child.processId()));
    if (process != nullptr) {
        AssignProcessToJobObject(job, process);
        CloseHandle(process);
    }
}

}  // namespace velmora
