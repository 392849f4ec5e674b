// The Windows layer (app/platform_win.cpp) at work, as a console program built with mingw-w64
// and run under Wine by wine-test.sh: the one-installer lock and the setup's job object, through
// the same calls the installer makes. It starts itself as the other processes it needs.
//
// Usage: platform_test                  runs every check; exit code 0 when all hold
//        platform_test hold PRODUCT     takes the lock, says "held", waits for its input to end
//        platform_test probe PRODUCT    exit code: 0 took the lock, 1 held by another, 2 none
//        platform_test tree FILE        starts a leaf and waits for it; writes the leaf's pid
//                                       and whether it ran in a job from its first instruction
//        platform_test leaf             sleeps for two minutes

#include "platform.h"

#include <windows.h>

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

std::wstring tempFile(const wchar_t *name)
{
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + name + std::to_wstring(GetCurrentProcessId()) + L".txt";
}

// What the middle process of a tree wrote: the leaf's pid and whether it was in a job at once.
bool readTreeFile(const std::wstring &path, DWORD &leaf, int &inJob)
{
    for (int i = 0; i < 300; ++i) {
        if (FILE *file = _wfopen(path.c_str(), L"r")) {
            unsigned long pid = 0;
            const bool read = std::fscanf(file, "%lu %d", &pid, &inJob) == 2;
            std::fclose(file);
            if (read) {
                leaf = pid;
                return true;
            }
        }
        Sleep(100);
    }
    return false;
}

// A setup started as the installer starts it: suspended, put in its job, then let run; it
// starts a leaf and waits for it.
struct Tree
{
    Child middle;
    HANDLE leaf = nullptr;
    void *job = nullptr;
    std::wstring file;

    explicit Tree(const wchar_t *name)
        : file(tempFile(name))
    {
        DeleteFileW(file.c_str());
    }
    bool start()
    {
        if (!middle.start(L"tree \"" + file + L"\"", CREATE_SUSPENDED, false))
            return false;
        job = runInJob(middle.info.hProcess, middle.info.hThread);
        DWORD leafPid = 0;
        int inJob = 0;
        if (!readTreeFile(file, leafPid, inJob))
            return false;
        leaf = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, leafPid);
        BOOL ownJob = FALSE;
        IsProcessInJob(GetCurrentProcess(), nullptr, &ownJob);
        // In a job from its first instruction on, unless this process's own job explains it.
        check(inJob == 1 || ownJob, "the setup runs in its job from its start");
        return leaf != nullptr;
    }
    ~Tree()
    {
        if (running(leaf))
            TerminateProcess(leaf, 3);
        if (leaf)
            CloseHandle(leaf);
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
}

int runTree(const wchar_t *file)
{
    BOOL inJob = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &inJob);
    Child leaf;
    if (!leaf.start(L"leaf", 0, false))
        return 2;
    if (FILE *out = _wfopen(file, L"w")) {
        std::fprintf(out, "%lu %d\n", leaf.info.dwProcessId, inJob ? 1 : 0);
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
        char c = 0;
        DWORD got = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1) { }
        return 0;
    }
    if (mode == L"probe" && argc > 2)
        return probeExitCode(holdInstanceLock(narrow(argv[2]).c_str(), nullptr));
    if (mode == L"tree" && argc > 2)
        return runTree(argv[2]);
    if (mode == L"leaf") {
        Sleep(120000);
        return 0;
    }

    std::printf("platform_test: started\n");
    std::fflush(stdout);
    checkLock();
    checkJob();
    std::printf("%s\n", failures == 0 ? "all passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
