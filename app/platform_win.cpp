#include "platform.h"

#include <windows.h>
// After windows.h, which they build on.
#include <dwmapi.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

namespace {
// Known from build 22000 on; older SDK headers do not name it.
constexpr DWORD kWindowCornerPreference = 33;

struct HandleCloser
{
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// The user's security identifier as text ("S-1-5-21-..."), or empty.
std::wstring userSid()
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return std::wstring();
    const Handle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0)
        return std::wstring();
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return std::wstring();
    const auto *user = reinterpret_cast<const TOKEN_USER *>(buffer.data());
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(user->User.Sid, &text))
        return std::wstring();
    std::wstring sid(text);
    LocalFree(text);
    return sid;
}

std::wstring wideFromUtf8(const char *text)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 1)
        return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

} // namespace

bool setWindowCornerPreference(void *nativeWindow, int preference)
{
    if (!nativeWindow)
        return false;
    const int value = preference;
    const HRESULT hr = DwmSetWindowAttribute(static_cast<HWND>(nativeWindow),
                                             kWindowCornerPreference, &value, sizeof(value));
    return SUCCEEDED(hr);
}

InstanceLockState holdInstanceLock(const char *productId, const char *)
{
    const std::wstring sid = userSid();
    std::wstring product = wideFromUtf8(productId ? productId : "");
    if (sid.empty() || product.empty())
        return InstanceLockState::Unavailable;
    // Past the namespace a mutex name holds no backslash.
    for (wchar_t &c : product) {
        if (c == L'\\')
            c = L'_';
    }
    // The global namespace, so that the user's sessions (a second log-on, a remote desktop)
    // share one name. Nothing on disk: no file or link can stand in its way.
    const std::wstring name = L"Global\\" + product + L".installer." + sid;
    // Waiting is all a lock needs; full access would be refused on a mutex made at another
    // integrity level or with a narrower access list, and that one is still another's.
    HANDLE mutex = CreateMutexExW(nullptr, name.c_str(), 0, SYNCHRONIZE);
    if (!mutex) {
        return GetLastError() == ERROR_ACCESS_DENIED ? InstanceLockState::HeldByAnother
                                                     : InstanceLockState::Unavailable;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return InstanceLockState::HeldByAnother;
    }
    // Kept open to the end: the system destroys the mutex with the last handle to it, when
    // this process ends however it ends.
    return InstanceLockState::Taken;
}

void *runInJob(void *process, void *mainThread)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    // A setup may still start a process outside the job (CREATE_BREAKAWAY_FROM_JOB), as it
    // could before it had one. No kill-on-close: the setup outlives the installer.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    // A job that would refuse the breakaway is worse than none: the setup would fail.
    if (job
        && (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                     sizeof(limits))
            || !AssignProcessToJobObject(job, static_cast<HANDLE>(process)))) {
        CloseHandle(job);
        job = nullptr;
    }
    // It runs in any case: without a job the setup runs as it always did. A process started
    // suspended has just the one thread.
    if (mainThread)
        ResumeThread(static_cast<HANDLE>(mainThread));
    return job;
}

bool terminateJob(void *job)
{
    return job && TerminateJobObject(static_cast<HANDLE>(job), 1);
}

void closeJob(void *job)
{
    if (job)
        CloseHandle(static_cast<HANDLE>(job));
}
