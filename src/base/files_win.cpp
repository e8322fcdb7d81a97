#include "base/files.h"

#include <windows.h>
#include <sddl.h>
#include <aclapi.h>

#include <random>
#include <thread>

namespace velmora {
namespace {

// Another program may hold the file for a moment (a virus scanner, a backup, another copy's
// save): a sharing violation is waited out for a little while before it counts.
template <typename Call>
bool with_patience(Call call) {
    for (int attempt = 0;; ++attempt) {
        if (call()) {
            return true;
        }
        const DWORD error = GetLastError();
        if (attempt >= 20 || (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION)) {
            SetLastError(error);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A save's temporary file is open without delete sharing from its making to its rename:
// nobody can delete it meanwhile, so one that can be deleted, a few seconds old, is a killed
// save's.
void remove_stale_temporaries(const std::filesystem::path& path) {
    const std::wstring prefix = path.filename().wstring() + L".tmp-";
    std::error_code ec;
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(path.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::wstring name = it->path().filename().wstring();
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) {
            continue;
        }
        std::error_code time_ec;
        const auto written = std::filesystem::last_write_time(it->path(), time_ec);
        if (!time_ec && now - written >= stale_temporary_age) {
            DeleteFileW(it->path().c_str());
        }
    }
}

std::wstring random_suffix() {
    static const wchar_t letters[] =
        L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::wstring suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += letters[device() % 62];
    }
    return suffix;
}

bool write_all(HANDLE file, std::string_view content) {
    size_t written = 0;
    while (written < content.size()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(content.size() - written, 1 << 20));
        if (!WriteFile(file, content.data() + written, chunk, &n, nullptr) || n == 0) {
            return false;
        }
        written += n;
    }
    return true;
}

// Renames the open file over `target` through its own handle, so that it stays unshared to
// the end; systems without that call get a rename after the close.
bool rename_over(HANDLE& file, const std::filesystem::path& temp,
                 const std::filesystem::path& target) {
    const std::wstring name = target.wstring();
    std::string buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    if (with_patience([&] {
            return SetFileInformationByHandle(file, FileRenameInfo, info,
                                              static_cast<DWORD>(buffer.size())) != 0;
        })) {
        return true;
    }
    CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    return with_patience([&] {
        return MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
}

// Rights for the owner alone, not inherited from the folder: the accounts file holds
// passwords, and the program's folder may be one every user can write to.
struct OwnerOnly {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    OwnerOnly() {
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1,
                                                                 &descriptor, nullptr)) {
            attributes.lpSecurityDescriptor = descriptor;
        }
    }
    ~OwnerOnly() { LocalFree(descriptor); }
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
};

}  // namespace

FileFound read_regular_file(const std::filesystem::path& path, std::string& bytes) {
    HANDLE file = INVALID_HANDLE_VALUE;
    with_patience([&] {
        file = CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        return file != INVALID_HANDLE_VALUE;
    });
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileFound::nothing
                                                                               : FileFound::unreadable;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
              (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    char buffer[8192];
    while (ok) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
            ok = false;
        } else if (n == 0) {
            break;
        } else {
            bytes.append(buffer, n);
        }
    }
    CloseHandle(file);
    return ok ? FileFound::file : FileFound::unreadable;
}

bool replace_file(const std::filesystem::path& path, std::string_view content, bool owner_only) {
    const OwnerOnly owner;
    if (owner_only && owner.descriptor == nullptr) {
        return false;
    }
    std::filesystem::path temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    // A name of its own, made only when new: a fixed name could be another copy's temporary
    // file of the same moment, or something planted there beforehand.
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = path;
        temp += L".tmp-" + random_suffix();
        file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                           owner_only ? const_cast<SECURITY_ATTRIBUTES*>(&owner.attributes) : nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool ok = write_all(file, content) && FlushFileBuffers(file) && rename_over(file, temp, path);
    if (file != INVALID_HANDLE_VALUE) {
        ok = CloseHandle(file) && ok;
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        return false;
    }
    remove_stale_temporaries(path);
    return true;
}

FileLock::FileLock(const std::filesystem::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        return;  // a link put in the lock's place is not followed
    }
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    handle_ = file;
    OVERLAPPED whole{};
    held_ = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole) != 0;
}

FileLock::~FileLock() {
    if (handle_ != nullptr) {
        if (held_) {
            OVERLAPPED whole{};
            UnlockFileEx(static_cast<HANDLE>(handle_), 0, MAXDWORD, MAXDWORD, &whole);
        }
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}

// No creation mask to set: a new file takes the access list its folder hands down.
OwnerOnlyNewFiles::OwnerOnlyNewFiles() = default;
OwnerOnlyNewFiles::~OwnerOnlyNewFiles() = default;

namespace {

// The SID of the user this program runs as, in `buffer`.
PSID current_user(std::string& buffer) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return nullptr;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer.resize(size);
    const bool got = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    return got ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid : nullptr;
}

}  // namespace

bool others_may_read(const std::filesystem::path& path) {
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                              OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    std::string user_buffer;
    const PSID user = current_user(user_buffer);
    // No access list at all: everyone may do everything.
    bool others = dacl == nullptr;
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount && !others; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            continue;
        }
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE)) {
            continue;
        }
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) == 0) {
            continue;
        }
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        // The owner, the user itself and the system's own accounts may read it.
        const bool own = (owner != nullptr && EqualSid(sid, owner)) ||
                         (user != nullptr && EqualSid(sid, user)) ||
                         IsWellKnownSid(sid, WinLocalSystemSid) ||
                         IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
                         IsWellKnownSid(sid, WinCreatorOwnerSid) ||
                         IsWellKnownSid(sid, WinCreatorOwnerRightsSid);
        others = !own;
    }
    LocalFree(descriptor);
    return others;
}

std::string how_to_make_private(const std::filesystem::path&) {
    return "in its Properties, Security tab, leave only your own account (or move it into your "
           "user folder)";
}

}  // namespace velmora
