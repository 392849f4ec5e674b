// The Windows layer (app/platform_win.cpp) at work, as a console program built with mingw-w64
// and run under Wine by wine-test.sh: the one-installer lock and the setup's job object, through
// the same calls the installer makes. It starts itself as the other processes it needs.
//
// Usage: platform_test                  runs every check; exit code 0 when all hold
//        platform_test hold PRODUCT     takes the lock, says "held", waits for its input to end
//        platform_test narrow PRODUCT   makes the lock's mutex as one whose access list grants
//                                       others only SYNCHRONIZE; says "held", waits likewise
//        platform_test probe PRODUCT    exit code: 0 took the lock, 1 held by another, 2 none
//        platform_test tree FILE [breakaway]
//                                       starts a leaf and waits for it; writes the leaf's pid
//                                       and whether it ran in a job from its first instruction;
//                                       with breakaway also starts a second leaf that breaks
//                                       away from the job, and writes its pid (0 when its start
//                                       failed) and the start's error
//        platform_test leaf             sleeps for two minutes

#include "platform.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <sddl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

std::wstring ownPath()
{
    wchar_t path[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, path, DWORD(sizeof(path) / sizeof(path[0])));
    return path;
}

// A copy of this program with the given arguments; the pipes, when asked for, are its input
// (ours to write) and output (ours to read).
struct Child
{
    PROCESS_INFORMATION info = {};
    HANDLE input = nullptr;
    HANDLE output = nullptr;

    bool start(const std::wstring &arguments, DWORD flags, bool pipes)
    {
        std::wstring command = L"\"" + ownPath() + L"\" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        HANDLE childInput = nullptr;
        HANDLE childOutput = nullptr;
        if (pipes) {
            SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
            if (!CreatePipe(&childInput, &input, &inherit, 0)
                || !CreatePipe(&output, &childOutput, &inherit, 0))
                return false;
            SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
            SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdInput = childInput;
            startup.hStdOutput = childOutput;
            startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        }
        const BOOL ok = CreateProcessW(nullptr, &command[0], nullptr, nullptr, pipes, flags,
                                       nullptr, nullptr, &startup, &info);
        if (pipes) {
            CloseHandle(childInput);
            CloseHandle(childOutput);
        }
        return ok;
    }

    std::string readLine() const
    {
        std::string line;
        char c = 0;
        DWORD got = 0;
        while (ReadFile(output, &c, 1, &got, nullptr) && got == 1 && c != '\n')
            line += c;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

    DWORD waitForExit(DWORD ms) const
    {
        if (WaitForSingleObject(info.hProcess, ms) != WAIT_OBJECT_0)
            return STILL_ACTIVE;
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }

    ~Child()
    {
        if (info.hProcess && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(info.hProcess, 3);
        for (HANDLE handle : {info.hProcess, info.hThread, input, output}) {
            if (handle)
                CloseHandle(handle);
        }
    }
};

bool running(HANDLE process)
{
    return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

// Waits up to ms for the process to end.
bool endsWithin(HANDLE process, DWORD ms)
{
    return process && WaitForSingleObject(process, ms) == WAIT_OBJECT_0;
}

// A name for this run's own mutex, so a leftover of another run plays no part.
std::string productName()
{
    return "platform-test-" + std::to_string(GetCurrentProcessId()) + "-"
        + std::to_string(GetTickCount64());
}

std::wstring wide(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

// The user's security identifier as text, read here on its own rather than through the layer.
std::wstring tokenSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::wstring();
    // TOKEN_USER followed by the identifier it points to.
    alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    wchar_t *text = nullptr;
    std::wstring sid;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size)
        && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, &text)) {
        sid = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

// The name the lock's mutex must have past its namespace: one per product and user.
std::wstring lockTail(const std::string &product)
{
    return wide(product) + L".installer." + tokenSid();
}

// In the global namespace, shared by the user's sessions.
std::wstring lockName(const std::string &product)
{
    return L"Global\\" + lockTail(product);
}

bool mutexExists(const std::wstring &name)
{
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (mutex)
        CloseHandle(mutex);
    return mutex != nullptr;
}

void waitForInputEnd()
{
    char c = 0;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) { }
}

int probeExitCode(InstanceLockState state)
{
    switch (state) {
    case InstanceLockState::Taken:
        return 0;
    case InstanceLockState::HeldByAnother:
        return 1;
    case InstanceLockState::Unavailable:
        break;
    }
    return 2;
}

void checkLock()
{
    const std::string product = productName();
    Child holder;
    check(holder.start(L"hold " + wide(product), 0, true), "the holder starts");
    check(holder.readLine() == "held", "the first process takes the lock");

    check(holdInstanceLock(product.c_str(), nullptr) == InstanceLockState::HeldByAnother,
          "a second process is refused while the first holds it");
    check(!tokenSid().empty() && mutexExists(lockName(product)),
          "the lock is the mutex Global\\<product>.installer.<the user's SID>");
    check(!mutexExists(L"Local\\" + lockTail(product)) && !mutexExists(lockTail(product)),
          "the lock is not in the session's own namespace");
    check(!mutexExists(L"Global\\" + wide(product) + L".installer.")
              && !mutexExists(L"Global\\" + wide(product) + L".installer")
              && !mutexExists(L"Global\\" + wide(product)),
          "the lock's name does not leave out the user");
    Child prober;
    check(prober.start(L"probe " + wide(product), 0, false) && prober.waitForExit(30000) == 1,
          "a third process is refused too");

    // Ended from outside, as a killed installer ends.
    TerminateProcess(holder.info.hProcess, 1);
    check(endsWithin(holder.info.hProcess, 30000), "the holder ends");
    check(holdInstanceLock(product.c_str(), nullptr) == InstanceLockState::Taken,
          "the lock is free once its holder has ended");
    Child late;
    check(late.start(L"probe " + wide(product), 0, false) && late.waitForExit(30000) == 1,
          "now this process holds it against another");
}

// A mutex of that name that we may only wait on (made at another integrity level, or with a
// narrow access list) is still another installer's.
void checkNarrowLock()
{
    const std::string product = productName();
    Child holder;
    check(holder.start(L"narrow " + wide(product), 0, true), "the narrow holder starts");
    check(holder.readLine() == "held", "the narrow holder makes the mutex");
    const InstanceLockState state = holdInstanceLock(product.c_str(), nullptr);
    check(state == InstanceLockState::HeldByAnother,
          ("a mutex we may only wait on is held by another (state "
           + std::to_string(probeExitCode(state)) + ")")
              .c_str());
    Child prober;
    check(prober.start(L"probe " + wide(product), 0, false) && prober.waitForExit(30000) == 1,
          "another process is refused too");

    // Any other failure is no lock at all: here the name is taken by an event.
    const std::string clash = productName() + "-event";
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, lockName(clash).c_str());
    check(event != nullptr, "an event takes the lock's name");
    check(holdInstanceLock(clash.c_str(), nullptr) == InstanceLockState::Unavailable,
          "a name taken by another kind of object gives no lock");
    if (event)
        CloseHandle(event);
}

int holdNarrow(const std::string &product)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Everyone may wait on it (SYNCHRONIZE), no more; the creator's handle has full access.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:(A;;0x00100000;;;WD)", SDDL_REVISION_1, &descriptor, nullptr))
        return 2;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    HANDLE mutex = CreateMutexW(&attributes, FALSE, lockName(product).c_str());
    LocalFree(descriptor);
    const bool made = mutex && GetLastError() != ERROR_ALREADY_EXISTS;
    std::printf("%s\n", made ? "held" : "not held");
    std::fflush(stdout);
    waitForInputEnd();
    return 0;
}

std::wstring tempFile(const wchar_t *name)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId()) + L".txt";
}

// What the middle process of a tree wrote: the leaf's pid, whether it was in a job at once, and
// the breakaway leaf's pid and start error.
struct TreeReport
{
    unsigned long leaf = 0;
    int inJob = 0;
    unsigned long breakaway = 0;
    unsigned long breakawayError = 0;
};

bool readTreeFile(const std::wstring &path, TreeReport &report)
{
    for (int i = 0; i < 300; ++i) {
        if (FILE *file = _wfopen(path.c_str(), L"r")) {
            const bool read = std::fscanf(file, "%lu %d %lu %lu", &report.leaf, &report.inJob,
                                          &report.breakaway, &report.breakawayError)
                == 4;
            std::fclose(file);
            if (read)
                return true;
        }
        Sleep(100);
    }
    return false;
}

bool inJob(HANDLE process, void *job)
{
    BOOL in = FALSE;
    return IsProcessInJob(process, static_cast<HANDLE>(job), &in) && in;
}

HANDLE openLeaf(unsigned long pid)
{
    return pid
        ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, pid)
        : nullptr;
}

void endLeaf(HANDLE leaf)
{
    if (running(leaf))
        TerminateProcess(leaf, 3);
    if (leaf)
        CloseHandle(leaf);
}

// A setup started as the installer starts it: suspended, put in its job, then let run; it
// starts a leaf (and, when asked, a leaf that breaks away from the job) and waits for the first.
struct Tree
{
    Child middle;
    HANDLE leaf = nullptr;
    HANDLE breakaway = nullptr;
    unsigned long breakawayError = 0;
    void *job = nullptr;
    std::wstring file;

    explicit Tree(const wchar_t *name)
        : file(tempFile(name))
    {
        DeleteFileW(file.c_str());
    }
    bool start(bool withBreakaway = false)
    {
        const std::wstring arguments
            = L"tree \"" + file + L"\"" + (withBreakaway ? L" breakaway" : L"");
        if (!middle.start(arguments, CREATE_SUSPENDED, false))
            return false;
        job = runInJob(middle.info.hProcess, middle.info.hThread);
        TreeReport report;
        if (!readTreeFile(file, report))
            return false;
        leaf = openLeaf(report.leaf);
        breakaway = openLeaf(report.breakaway);
        breakawayError = report.breakawayError;
        BOOL ownJob = FALSE;
        IsProcessInJob(GetCurrentProcess(), nullptr, &ownJob);
        // In a job from its first instruction on, unless this process's own job explains it.
        check(report.inJob == 1 || ownJob, "the setup runs in its job from its start");
        return leaf != nullptr;
    }
    ~Tree()
    {
        endLeaf(leaf);
        endLeaf(breakaway);
        closeJob(job);
        DeleteFileW(file.c_str());
    }
};

void checkJob()
{
    {
        Tree tree(L"platform-test-terminated-");
        check(tree.start(), "a setup and its child start");
        check(tree.job != nullptr, "the setup has a job");
        check(running(tree.middle.info.hProcess) && running(tree.leaf), "both run");
        check(terminateJob(tree.job), "the job is terminated");
        check(endsWithin(tree.middle.info.hProcess, 30000), "the setup ends with its job");
        check(endsWithin(tree.leaf, 30000), "the setup's child ends with the job");
    }
    {
        Tree tree(L"platform-test-left-");
        check(tree.start(), "a second setup and its child start");
        closeJob(tree.job);
        tree.job = nullptr;
        // An end that must not come: a second is long enough for a kill to take effect.
        check(!endsWithin(tree.middle.info.hProcess, 1000) && running(tree.leaf),
              "closing the job leaves the setup and its child running");
    }
    {
        // A setup may start what must outlive it (or its own job) outside ours.
        Tree tree(L"platform-test-breakaway-");
        check(tree.start(true), "a third setup and its plain child start");
        check(tree.breakaway != nullptr,
              ("the setup starts a child that breaks away from the job (error "
               + std::to_string(tree.breakawayError) + ")")
                  .c_str());
        check(tree.job && inJob(tree.leaf, tree.job), "the plain child is in the job");
        check(tree.breakaway && !inJob(tree.breakaway, tree.job),
              "the breakaway child is outside the job");
        check(terminateJob(tree.job), "the third job is terminated");
        check(endsWithin(tree.leaf, 30000), "the plain child ends with the job");
        check(running(tree.breakaway) && !endsWithin(tree.breakaway, 1000),
              "the breakaway child outlives the job");
    }
}

int runTree(const wchar_t *file, bool withBreakaway)
{
    BOOL inJob = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
    Child leaf;
    if (!leaf.start(L"leaf", 0, false))
        return 2;
    Child breakaway;
    DWORD breakawayError = 0;
    if (withBreakaway && !breakaway.start(L"leaf", CREATE_BREAKAWAY_FROM_JOB, false))
        breakawayError = GetLastError();
    // Left running when this process ends: the test ends it.
    const DWORD breakawayPid = breakaway.info.dwProcessId;
    if (breakaway.info.hProcess) {
        CloseHandle(breakaway.info.hProcess);
        CloseHandle(breakaway.info.hThread);
        breakaway.info = {};
    }
    if (FILE *out = _wfopen(file, L"w")) {
        std::fprintf(out, "%lu %d %lu %lu\n", leaf.info.dwProcessId, inJob ? 1 : 0,
                     static_cast<unsigned long>(breakawayPid),
                     static_cast<unsigned long>(breakawayError));
        std::fclose(out);
    }
    WaitForSingleObject(leaf.info.hProcess, INFINITE);
    return 0;
}

std::string narrow(const wchar_t *text)
{
    std::string out;
    for (; *text; ++text)
        out += char(*text);
    return out;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"hold" && argc > 2) {
        const InstanceLockState state = holdInstanceLock(narrow(argv[2]).c_str(), nullptr);
        std::printf("%s\n", state == InstanceLockState::Taken ? "held" : "not held");
        std::fflush(stdout);
        waitForInputEnd();
        return 0;
    }
    if (mode == L"narrow" && argc > 2)
        return holdNarrow(narrow(argv[2]));
    if (mode == L"probe" && argc > 2)
        return probeExitCode(holdInstanceLock(narrow(argv[2]).c_str(), nullptr));
    if (mode == L"tree" && argc > 2)
        return runTree(argv[2], argc > 3 && std::wstring(argv[3]) == L"breakaway");
    if (mode == L"leaf") {
        Sleep(120000);
        return 0;
    }

    std::printf("platform_test: started\n");
    std::fflush(stdout);
    checkLock();
    checkNarrowLock();
    checkJob();
    std::printf("%s\n", failures == 0 ? "all passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
