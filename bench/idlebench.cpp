// idlebench: the time from a key posted by another thread to its handling, while the main loop
// runs idle passes whenever the queue is empty, beside the same loop with idle work off. 50
// documents are open and the current window shows one of 1,000,000 lines. Keys come every
// 50 ms (typing: the passes stop after their first steps) and every 300 ms (the timed part
// runs between keys). Median and worst in microseconds. Prints figures; asserts nothing.
#include "benchclock.h"
#include "benchdoc.h"
#include "display/swmdi.h"
#include "shell/idle.h"
#include "shell/main.h"
#include "toolbox/util.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

HWND hwndTarget;
std::atomic<double> tPosted;
std::vector<double> samples;
constexpr UINT msgStop = WM_APP + 1;

LRESULT CALLBACK TargetProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_KEYDOWN) {
        samples.push_back(SecondsNow() - tPosted.load());
        return 0;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

struct Poster {
    int cKeys;
    DWORD msGap;
};

DWORD WINAPI PostKeys(void* pv)
{
    const Poster* pp = static_cast<const Poster*>(pv);
    for (int i = 0; i < pp->cKeys; ++i) {
        ::Sleep(pp->msGap);
        tPosted = SecondsNow();
        ::PostMessageW(hwndTarget, WM_KEYDOWN, 'A', 0x001E0001);
    }
    ::Sleep(pp->msGap);
    ::PostMessageW(hwndTarget, msgStop, 0, 0);
    return 0;
}

// The main loop's shape: a message is taken and dispatched; an empty queue runs a pass.
void RunLoop(bool fIdle, const Poster& poster)
{
    samples.clear();
    HANDLE hthread = ::CreateThread(nullptr, 0, PostKeys, const_cast<Poster*>(&poster), 0, nullptr);
    for (;;) {
        ClearInterrupt();
        MSG msg;
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (fIdle)
                DoIdleTasks();
            else
                ::Sleep(0);
            DeferredMsgQueue::FRepostAll();
            continue;
        }
        if (msg.message == msgStop)
            break;
        if (msg.message == WM_KEYDOWN)
            StampInput();
        ::DispatchMessageW(&msg);
    }
    ::WaitForSingleObject(hthread, INFINITE);
    ::CloseHandle(hthread);
}

void Report(const char* szWhat, bool fIdle)
{
    std::sort(samples.begin(), samples.end());
    double med = samples.empty() ? 0 : samples[samples.size() / 2];
    double worst = samples.empty() ? 0 : samples.back();
    printf("%-24s idle %-3s  median %9.1f us  worst %9.1f us  (%zu)\n", szWhat, fIdle ? "on" : "off", med * 1e6,
           worst * 1e6, samples.size());
}

}  // namespace

int main()
{
    if (!FStartDocBench())
        return 1;
    FInitUtils(nullptr);
    char szDir[256];
    GetTempDir(szDir);
    std::vector<std::string> paths;
    std::vector<Doc*> docs;
    for (int i = 0; i < 50; ++i) {
        char szPath[300];
        snprintf(szPath, sizeof szPath, "%s\\idlebench-%d-%lu.txt", szDir, i, ::GetCurrentProcessId());
        paths.push_back(szPath);
        Doc* pdoc = PdocWriteBenchLines(szPath, i == 0 ? 1000000 : 200);
        if (!pdoc)
            return 1;
        docs.push_back(pdoc);
    }
    Sw sw{};
    sw.pdoc = docs[0];
    sw.sel.doc = docs[0];
    sw.dxChar = 8;
    SwAddWindow(&sw);
    pdocCurrent = docs[0];

    WNDCLASSW wc = {};
    wc.lpfnWndProc = TargetProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.lpszClassName = L"IdleBenchTarget";
    ::RegisterClassW(&wc);
    hwndTarget = ::CreateWindowExW(0, L"IdleBenchTarget", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (!hwndTarget)
        return 1;
    StampInput();
    const struct {
        const char* szName;
        Poster poster;
    } rows[] = {{"key every 50 ms", {100, 50}}, {"key every 300 ms", {30, 300}}};
    for (const auto& row : rows) {
        for (bool fIdle : {true, false}) {
            RunLoop(fIdle, row.poster);
            Report(row.szName, fIdle);
        }
    }
    SwRemoveWindow(&sw);
    pdocCurrent = nullptr;
    for (Doc* pdoc : docs)
        DocFree(pdoc, false);
    for (const std::string& p : paths)
        ::DeleteFileA(p.c_str());
    return 0;
}
