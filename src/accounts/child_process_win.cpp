#include "accounts/child_process.h"

#include <windows.h>

#include <QProcess>

namespace velmora {
namespace {

// One job for every copy this program starts: when this program ends, however it ends, the
// system closes the job's last handle and ends what is still in it. A supervisor that closes
// normally has stopped its copies politely (through their input) before that.
HANDLE copies_job() {
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return made;
    }();
    return job;
}

}  // namespace

void tie_before_start(QProcess& child) {
    // A console program started from a window program would open a console window of its
    // own: the copies run without one.
    child.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_NO_WINDOW;
    });
}

void tie_after_start(QProcess& child) {
    const HANDLE job = copies_job();
    if (job == nullptr || child.processId() == 0) {
        return;
    }
    HANDLE process = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE,
                                 static_cast<DWORD>(child.processId()));
    if (process != nullptr) {
        AssignProcessToJobObject(job, process);
        CloseHandle(process);
    }
}

// Windows has no per-process limit of handles that a thousand children would reach.
void allow_many_children(int) {}

}  // namespace velmora
