// diffengine.cpp: Myers' shortest edit script, linear-space form.
//
// The recursion trims the common head and tail of a range pair, finds the middle snake (running the
// greedy search forward from the top-left and backward from the bottom-right corner until the two
// fronts meet on a diagonal), and recurses on the parts before and after that snake. Each part has at
// most half the edit distance of the whole, so the depth stays logarithmic in the distance, and only
// two diagonal vectors of length N + M + 3 are ever needed. Splitting around the snake keeps the
// script minimal: the part before it is reached by the forward front with d edits, and the part after
// it costs no more than the backward front's d - 1 (or d) edits, because dropping a common step from
// both sequences never lengthens a shortest edit script.
//
// With a hash callback, equal elements are first numbered as classes, so the inner loop compares
// integers, and elements whose class does not occur in the other array are set aside as changed: no
// common subsequence can use them, so this leaves the shortest script unchanged while the runs of new
// lines that real edits consist of no longer count towards the distance the search has to cover.
//
// Over classes, a long search hands one of its fronts to a second thread, and the two halves of a
// large comparison run side by side on copies of their ranges. The threads only share what the
// one-thread search would read at the same point, so the script is the same for any thread count.
#include "tools/diff/diffengine.h"

#include <windows.h>

#include <emmintrin.h>
#include <xmmintrin.h>
#include <limits.h>
#include <atomic>
#include <stdlib.h>
#include <string.h>

namespace {

constexpr int32_t xFwdNone = INT32_MIN / 2;  // forward vector: diagonal not reached yet
constexpr int32_t xRevNone = INT32_MAX / 2;  // backward vector: diagonal not reached yet
constexpr int64_t dNoLimit = INT64_MAX;

// Frees a malloc'd block when the scope ends.
struct HeapHold {
    void* pv = nullptr;
    HeapHold() = default;
    HeapHold(const HeapHold&) = delete;
    HeapHold& operator=(const HeapHold&) = delete;
    ~HeapHold() { free(pv); }
};

template <class T> T* PAlloc(HeapHold* phold, size_t c) {
    phold->pv = malloc((c ? c : 1) * sizeof(T));
    return static_cast<T*>(phold->pv);
}

struct Snake {
    int32_t x0, y0;  // first matched pair, relative to the range pair
    int32_t x1, y1;  // just past the last one
    int32_t d;       // the step at which the fronts met
};

// Threads a large search may use; 0 until first asked.
std::atomic<int> g_cThreadsMax{0};

int CThreadsMax() {
    int c = g_cThreadsMax.load(std::memory_order_relaxed);
    if (c > 0)
        return c;
    DWORD_PTR grfProcess = 0, grfSystem = 0;
    c = ::GetProcessAffinityMask(::GetCurrentProcess(), &grfProcess, &grfSystem) ? __builtin_popcountll(grfProcess)
                                                                                  : 0;
    if (c < 1) {
        SYSTEM_INFO si;
        ::GetSystemInfo(&si);
        c = (int)si.dwNumberOfProcessors;
    }
    c = c < 1 ? 1 : c > 4 ? 4 : c;
    g_cThreadsMax.store(c, std::memory_order_relaxed);
    return c;
}

// Waits until *pd reaches dNeed; false when fStop is raised first. The other thread's step is short,
// so spin a while before giving the core away.
bool FWaitForStep(const std::atomic<int32_t>* pd, int32_t dNeed, const std::atomic<bool>* pfStop) {
    for (int cSpin = 0; pd->load(std::memory_order_acquire) < dNeed; ++cSpin) {
        if (pfStop && pfStop->load(std::memory_order_relaxed))
            return false;
        if (cSpin < 4000)
            _mm_pause();
        else
            ::SwitchToThread();
    }
    return true;
}

// Threads kept for the life of the process and handed jobs: starting a thread under Wine costs
// milliseconds, more than a middle-sized search gains from it.
class WorkerPool {
public:
    struct Worker {
        HANDLE hWake;              // set when a job is waiting
        HANDLE hDone;              // set when the job has run
        void (*pfn)(void*);        // the job
        void*  pv;                 // its argument
        bool   fClaimed;           // a caller holds this worker
    };

    // A free worker, started if need be; null when none can be had.
    Worker* PworkerClaim() {
        ::AcquireSRWLockExclusive(&lock);
        Worker* pw = nullptr;
        for (int i = 0; i < cWorker && !pw; ++i)
            if (!rgworker[i].fClaimed)
                pw = &rgworker[i];
        if (!pw && cWorker < cWorkerMax) {
            Worker& w = rgworker[cWorker];
            w.hWake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
            w.hDone = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
            HANDLE hThread = w.hWake && w.hDone ? ::CreateThread(nullptr, 0, &WorkerProc, &w, 0, nullptr) : nullptr;
            if (hThread) {
                ::CloseHandle(hThread);
                pw = &w;
                ++cWorker;
            } else {
                if (w.hWake)
                    ::CloseHandle(w.hWake);
                if (w.hDone)
                    ::CloseHandle(w.hDone);
            }
        }
        if (pw)
            pw->fClaimed = true;
        ::ReleaseSRWLockExclusive(&lock);
        return pw;
    }
    void Release(Worker* pw) {
        ::AcquireSRWLockExclusive(&lock);
        pw->fClaimed = false;
        ::ReleaseSRWLockExclusive(&lock);
    }

private:
    static constexpr int cWorkerMax = 3;  // besides the caller's thread
    SRWLOCK lock = SRWLOCK_INIT;
    Worker  rgworker[cWorkerMax] = {};
    int     cWorker = 0;

    static DWORD WINAPI WorkerProc(void* pv) {
        Worker* pw = static_cast<Worker*>(pv);
        for (;;) {
            ::WaitForSingleObject(pw->hWake, INFINITE);
            pw->pfn(pw->pv);
            ::SetEvent(pw->hDone);
        }
    }
};

WorkerPool g_pool;

// Runs a job on a worker of the pool; Join (or the end of the scope) waits for it.
template <class Job> struct JobThread {
    WorkerPool::Worker* pw;

    explicit JobThread(Job* pjob) : pw(g_pool.PworkerClaim()) {
        if (pw) {
            pw->pfn = [](void* pvJob) { static_cast<Job*>(pvJob)->Run(); };
            pw->pv = pjob;
            ::SetEvent(pw->hWake);
        }
    }
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    ~JobThread() { Join(); }
    bool FStarted() const { return pw != nullptr; }
    void Join() {
        if (pw) {
            ::WaitForSingleObject(pw->hDone, INFINITE);
            g_pool.Release(pw);
            pw = nullptr;
        }
    }
};

// How a step treats the overlap test.
enum StepMode {
    stepTest,       // tests each diagonal against the other front as it goes
    stepSummarize,  // no test; records its extreme per block for the other front's tests
    stepTestBlocks, // tests only the blocks whose extremes and the other front's may overlap
};

// The two fronts of a middle-snake search over class numbers, each kept as two arrays by the parity
// of t = k + m + 1 (diagonal k at [t & 1][t >> 1]).
struct Fronts {
    int32_t* rgf[2];  // forward furthest x
    int32_t* rgr[2];  // backward furthest (smallest) x
    // Only while two threads search: per block of 1 << cShiftBlock indices, the largest forward x and
    // the smallest backward x of the front's last step of that parity (or an extreme beyond them).
    // The testing front reads these rather than the other thread's whole vector, which would have to
    // travel between the cores at every step.
    int32_t* rgsumF[2];
    int32_t* rgsumR[2];
    int32_t* rgiblkCand;  // blocks that may overlap, gathered during one step
    static constexpr int cShiftBlock = 6;
    // The vectors are set to "none" only as far as the search reaches, which a search with few
    // differences over long ranges keeps small: [iInitLo, iInitHi) of each of the four arrays.
    int32_t cHalf;
    int32_t iInitLo = 0, iInitHi = 0;

    // Sets to "none" what is new of the indices of diagonals kLo..kHi (both parities, a little wider
    // than any step over them reads).
    void Reach(int32_t m, int32_t kLo, int32_t kHi) {
        int32_t iLo = (kLo + m + 1 - 4) >> 1, iHi = ((kHi + m + 1 + 4) >> 1) + 1;
        iLo = iLo < 0 ? 0 : iLo;
        iHi = iHi > cHalf ? cHalf : iHi;
        if (iInitLo == iInitHi)
            iInitLo = iInitHi = iLo;
        auto Fill = [&](int32_t i0, int32_t i1) {
            for (int par = 0; par < 2; ++par)
                for (int32_t i = i0; i < i1; ++i) {
                    rgf[par][i] = xFwdNone;
                    rgr[par][i] = xRevNone;
                }
        };
        if (iLo < iInitLo) {
            Fill(iLo, iInitLo);
            iInitLo = iLo;
        }
        if (iHi > iInitHi) {
            Fill(iInitHi, iHi);
            iInitHi = iHi;
        }
    }

    // The start of diagonal k at step d > 0 from the step before: x, or the front's "none".
    template <bool fFwd>
    static int32_t XStart(const int32_t* prev, int32_t i, int32_t k, int32_t n, int32_t m) {
        if (fFwd) {
            const int32_t xRight = prev[i] < n ? prev[i] + 1 : xFwdNone;
            const int32_t xDown = prev[i + 1] - k <= m ? prev[i + 1] : xFwdNone;
            const int32_t x = xRight > xDown ? xRight : xDown;
            return x < 0 ? xFwdNone : x;
        }
        const int32_t xLeft = prev[i + 1] > 0 ? prev[i + 1] - 1 : xRevNone;
        const int32_t xUp = prev[i] - k >= 0 ? prev[i] : xRevNone;
        const int32_t x = xLeft < xUp ? xLeft : xUp;
        return x > n ? xRevNone : x;
    }

    static __m128i Blend(__m128i f, __m128i vTrue, __m128i vFalse) {
        return _mm_or_si128(_mm_and_si128(f, vTrue), _mm_andnot_si128(f, vFalse));
    }
    // The larger (forward) or smaller (backward) of each lane.
    template <bool fFwd> static __m128i VExtreme(__m128i v1, __m128i v2) {
        const __m128i f = _mm_cmpgt_epi32(v1, v2);
        return fFwd ? Blend(f, v1, v2) : Blend(f, v2, v1);
    }
    template <bool fFwd> static int32_t HExtreme(__m128i v) {
        v = VExtreme<fFwd>(v, _mm_shuffle_epi32(v, 0x4E));
        v = VExtreme<fFwd>(v, _mm_shuffle_epi32(v, 0xB1));
        return _mm_cvtsi128_si32(v);
    }

    // One step of one front over diagonals klo..khi (of one parity): a start from each neighbouring
    // diagonal of the step before, the snake from there, and the test against the other front.
    // Returns the index of the first diagonal where the fronts overlap, or INT32_MAX.
    template <bool fFwd, StepMode mode>
    int32_t KStep(const int32_t* a, const int32_t* b, int32_t n, int32_t m, int32_t d, int32_t klo, int32_t khi,
                  bool fTest, int32_t* pxStart) {
        const int32_t t0 = klo + m + 1, par = t0 & 1;
        int32_t* const* const rgSelf = fFwd ? rgf : rgr;
        int32_t* const self = rgSelf[par];
        const int32_t* const prev = rgSelf[par ^ 1] + par - 1;  // prev[i]: diagonal k - 1, prev[i + 1]: k + 1
        const int32_t* const other = (fFwd ? rgr : rgf)[par];
        const int32_t i0 = t0 >> 1, iLim = i0 + (khi - klo) / 2 + 1;
        const int32_t xNone = fFwd ? xFwdNone : xRevNone;
        const __m128i vNone = _mm_set1_epi32(xNone);
        // Blocks: the extreme so far of the current one; a group of four that reaches into the next
        // block counts in both, which only makes the blocks' extremes wider.
        int32_t iblkCur = i0 >> cShiftBlock, cCand = 0;
        __m128i vAcc = vNone;
        auto EndBlock = [&]() {
            const int32_t xExt = HExtreme<fFwd>(vAcc);
            if constexpr (mode == stepSummarize) {
                (fFwd ? rgsumF : rgsumR)[par][iblkCur] = xExt;
            } else if constexpr (mode == stepTestBlocks) {
                const int32_t xOther = (fFwd ? rgsumR : rgsumF)[par][iblkCur];
                if (fFwd ? xExt >= xOther : xOther >= xExt)
                    rgiblkCand[cCand++] = iblkCur;
            }
        };
        // Diagonals i..iLast went to vx. The block of iLast is entered here, not by the next call:
        // a step's last group may be the only one that reaches into it.
        auto AddToBlock = [&](int32_t i, int32_t iLast, __m128i vx) {
            if (mode != stepTest) {
                if ((i >> cShiftBlock) != iblkCur) {
                    EndBlock();
                    iblkCur = i >> cShiftBlock;
                    vAcc = vNone;
                }
                vAcc = VExtreme<fFwd>(vAcc, vx);
                if ((iLast >> cShiftBlock) != iblkCur) {
                    EndBlock();
                    iblkCur = iLast >> cShiftBlock;
                    vAcc = vx;
                }
            }
        };
        int32_t i = i0;
        if (d > 0) {
            const __m128i vn = _mm_set1_epi32(n), vm1 = _mm_set1_epi32(m + 1);
            const __m128i vOne = _mm_set1_epi32(1), vZero = _mm_setzero_si128(), vMinus1 = _mm_set1_epi32(-1);
            const __m128i vStep = _mm_set1_epi32(8);
            __m128i vk = _mm_add_epi32(_mm_set1_epi32(klo), _mm_set_epi32(6, 4, 2, 0));
            alignas(16) int32_t rgx[4], rgy[4];
            for (; i + 4 <= iLim; i += 4, vk = _mm_add_epi32(vk, vStep)) {
                const __m128i xPrev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
                const __m128i xNext = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i + 1));
                __m128i x, fValid;
                if constexpr (fFwd) {
                    // Right from k - 1 unless it is at x = n; down from k + 1 unless it is at y = m.
                    const __m128i fRight = _mm_cmpgt_epi32(vn, xPrev);
                    const __m128i xRight = Blend(fRight, _mm_add_epi32(xPrev, vOne), vNone);
                    const __m128i fDown = _mm_cmpgt_epi32(vm1, _mm_sub_epi32(xNext, vk));
                    const __m128i xDown = Blend(fDown, xNext, vNone);
                    x = Blend(_mm_cmpgt_epi32(xRight, xDown), xRight, xDown);
                    fValid = _mm_cmpgt_epi32(x, vMinus1);
                } else {
                    // Left from k + 1 unless it is at x = 0; up from k - 1 unless it is at y = 0.
                    const __m128i fLeft = _mm_cmpgt_epi32(xNext, vZero);
                    const __m128i xLeft = Blend(fLeft, _mm_sub_epi32(xNext, vOne), vNone);
                    const __m128i fUp = _mm_cmpgt_epi32(_mm_sub_epi32(xPrev, vk), vMinus1);
                    const __m128i xUp = Blend(fUp, xPrev, vNone);
                    x = Blend(_mm_cmpgt_epi32(xUp, xLeft), xLeft, xUp);
                    fValid = _mm_cmpgt_epi32(_mm_add_epi32(vn, vOne), x);
                }
                // Invalid diagonals look at a sentinel pair, which never matches.
                const __m128i xAt = Blend(fValid, x, fFwd ? vn : vZero);
                const __m128i yAt = Blend(fValid, _mm_sub_epi32(x, vk), fFwd ? _mm_sub_epi32(vm1, vOne) : vZero);
                _mm_store_si128(reinterpret_cast<__m128i*>(rgx), xAt);
                _mm_store_si128(reinterpret_cast<__m128i*>(rgy), yAt);
                const int off = fFwd ? 0 : -1;
                int fAny = (a[rgx[0] + off] == b[rgy[0] + off]) | (a[rgx[1] + off] == b[rgy[1] + off]) |
                           (a[rgx[2] + off] == b[rgy[2] + off]) | (a[rgx[3] + off] == b[rgy[3] + off]);
                __m128i xEnd = Blend(fValid, x, vNone);
                alignas(16) int32_t rgxEnd[4];
                if (fAny) {
                    _mm_store_si128(reinterpret_cast<__m128i*>(rgxEnd), xEnd);
                    for (int j = 0; j < 4; ++j) {
                        int32_t xj = rgx[j], yj = rgy[j];
                        if (fFwd) {
                            while (a[xj] == b[yj])
                                ++xj, ++yj;
                        } else {
                            while (a[xj - 1] == b[yj - 1])
                                --xj, --yj;
                        }
                        if (xj != rgx[j])
                            rgxEnd[j] = xj;
                    }
                    xEnd = _mm_load_si128(reinterpret_cast<const __m128i*>(rgxEnd));
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(self + i), xEnd);
                AddToBlock(i, i + 3, xEnd);
                if (mode == stepTest && fTest) {
                    // Forward: overlap where x >= the backward x; backward: where the forward x >= x.
                    // A "none" on either side never overlaps.
                    const __m128i xOther = _mm_loadu_si128(reinterpret_cast<const __m128i*>(other + i));
                    const __m128i fApart =
                        fFwd ? _mm_cmpgt_epi32(xOther, xEnd) : _mm_cmpgt_epi32(xEnd, xOther);
                    const int grf = ~_mm_movemask_ps(_mm_castsi128_ps(fApart)) & 0xF;
                    if (grf) {
                        const int j = __builtin_ctz(grf);
                        *pxStart = rgx[j];
                        return i + j;
                    }
                }
            }
        }
        for (; i < iLim; ++i) {
            const int32_t k = klo + 2 * (i - i0);
            int32_t x = d == 0 ? (fFwd ? 0 : n) : XStart<fFwd>(prev, i, k, n, m);
            if (x == xNone) {
                self[i] = xNone;
                continue;
            }
            int32_t y = x - k;
            const int32_t xs = x;
            if (fFwd) {
                while (a[x] == b[y])
                    ++x, ++y;
            } else {
                while (a[x - 1] == b[y - 1])
                    --x, --y;
            }
            self[i] = x;
            AddToBlock(i, i, _mm_set1_epi32(x));
            if (mode == stepTest && fTest && (fFwd ? x >= other[i] : other[i] >= x)) {
                *pxStart = xs;
                return i;
            }
        }
        if constexpr (mode != stepTest) {
            EndBlock();
            // Within the blocks that may overlap, the first diagonal that does, as the plain test finds it.
            for (int32_t iCand = 0; iCand < cCand; ++iCand) {
                const int32_t iblk = rgiblkCand[iCand];
                const int32_t iFirst = i0 > (iblk << cShiftBlock) ? i0 : iblk << cShiftBlock;
                const int32_t iEnd = iLim < ((iblk + 1) << cShiftBlock) ? iLim : (iblk + 1) << cShiftBlock;
                for (int32_t ic = iFirst; ic < iEnd; ++ic) {
                    if (fFwd ? self[ic] >= other[ic] : other[ic] >= self[ic]) {
                        const int32_t k = klo + 2 * (ic - i0);
                        *pxStart = d == 0 ? (fFwd ? 0 : n) : XStart<fFwd>(prev, ic, k, n, m);
                        return ic;
                    }
                }
            }
        }
        return INT32_MAX;
    }

    // One step of the forward (fFwd) or backward front; klo receives the step's first diagonal.
    template <bool fFwd, StepMode mode = stepTest>
    int32_t IStep(const int32_t* a, const int32_t* b, int32_t n, int32_t m, int32_t d, bool fTest, int32_t* pklo,
                  int32_t* pxStart) {
        int32_t klo = fFwd ? -d : n - m - d, khi = fFwd ? d : n - m + d;
        if (klo < -m)
            klo += (-m - klo + 1) & ~1;
        if (khi > n)
            khi -= (khi - n + 1) & ~1;
        *pklo = klo;
        return KStep<fFwd, mode>(a, b, n, m, d, klo, khi, fTest, pxStart);
    }

    // The snake of a step that found the overlap at index i.
    template <bool fFwd> Snake SnakeAt(int32_t m, int32_t d, int32_t klo, int32_t i, int32_t xStart) const {
        const int32_t par = (klo + m + 1) & 1;
        const int32_t k = 2 * i + par - m - 1;
        if (fFwd) {
            const int32_t x = rgf[par][i];
            return {xStart, xStart - k, x, x - k, d};
        }
        const int32_t x = rgr[par][i];
        return {x, x - k, xStart, xStart - k, d};
    }

    // Past this step a search may hand one front to a second thread: below it the steps are too short
    // for the hand-over between the threads to pay.
    static constexpr int32_t dParallel = 2048;

    bool FSearch(const int32_t* a, const int32_t* b, int32_t n, int32_t m, int64_t limit, int cThreads,
                 Snake* psn) {
        const bool fOdd = ((n - m) & 1) != 0;
        const int32_t dLast = (int32_t)(((int64_t)n + m + 1) / 2);
        const int32_t delta = n - m;
        for (int32_t d = 0; d <= dLast; ++d) {
            Reach(m, (delta < 0 ? delta : 0) - d - 1, (delta > 0 ? delta : 0) + d + 1);
            if (d == dParallel && cThreads >= 2) {
                const int res = FSearchParallel(a, b, n, m, limit, d, dLast, psn);
                if (res >= 0)
                    return res != 0;
            }
            if (2 * (int64_t)d - 1 > limit)
                return false;
            int32_t klo, xStart;
            int32_t i = IStep<true>(a, b, n, m, d, fOdd, &klo, &xStart);
            if (i != INT32_MAX) {
                *psn = SnakeAt<true>(m, d, klo, i, xStart);
                return true;
            }
            i = IStep<false>(a, b, n, m, d, !fOdd, &klo, &xStart);
            if (i != INT32_MAX) {
                if (2 * (int64_t)d > limit)
                    return false;
                *psn = SnakeAt<false>(m, d, klo, i, xStart);
                return true;
            }
        }
        return false;  // the fronts always meet by dLast
    }

    // The front that does not test for the overlap, stepped on a second thread. Only one front tests
    // (which one depends on the parity of n - m), and each step reads just the other front's previous
    // step of one parity and writes the other parity, so the two fronts can run side by side as long
    // as neither overwrites what the other is still reading: the untested front may run one step
    // ahead (forward) or stay level (backward). The tests then see exactly what the one-thread search
    // sees, and find the same snake.
    struct OtherFront {
        Fronts*              pfr;
        const int32_t *      a, *b;
        int32_t              n, m, d0, dLast;
        bool                 fOdd;         // the forward front tests; else the backward one
        std::atomic<int32_t> dTesterDone;  // last step the testing front has finished
        std::atomic<int32_t> dOtherDone;   // last step this front has finished
        std::atomic<bool>    fStop{false};

        void Run() {
            for (int32_t d = d0; d <= dLast; ++d) {
                if (!FWaitForStep(&dTesterDone, d - (fOdd ? 1 : 2), &fStop))
                    return;
                int32_t klo, xStart;
                if (fOdd)
                    pfr->IStep<false, stepSummarize>(a, b, n, m, d, false, &klo, &xStart);
                else
                    pfr->IStep<true, stepSummarize>(a, b, n, m, d, false, &klo, &xStart);
                dOtherDone.store(d, std::memory_order_release);
            }
        }
    };

    // The block extremes of a whole vector.
    template <bool fFwd> static void SummarizeAll(const int32_t* rgx, int32_t cx, int32_t* rgsum) {
        for (int32_t i = 0; i < cx; ++i) {
            int32_t& xSum = rgsum[i >> cShiftBlock];
            if (i % (1 << cShiftBlock) == 0)
                xSum = rgx[i];
            else if (fFwd ? rgx[i] > xSum : rgx[i] < xSum)
                xSum = rgx[i];
        }
    }

    // Steps d0 on with the untested front on a second thread. 1 found, 0 over the limit, -1 when no
    // thread or memory could be had (nothing has changed then).
    int FSearchParallel(const int32_t* a, const int32_t* b, int32_t n, int32_t m, int64_t limit, int32_t d0,
                        int32_t dLast, Snake* psn) {
        const int32_t cBlock = (cHalf >> cShiftBlock) + 2;
        HeapHold holdSum, holdCand;
        int32_t* rgsum = PAlloc<int32_t>(&holdSum, 4 * (size_t)cBlock);
        rgiblkCand = PAlloc<int32_t>(&holdCand, cBlock);
        if (!rgsum || !rgiblkCand)
            return -1;
        Reach(m, -m - 1, n + 1);
        for (int par = 0; par < 2; ++par) {
            rgsumF[par] = rgsum + par * cBlock;
            rgsumR[par] = rgsum + (2 + par) * cBlock;
            SummarizeAll<true>(rgf[par], cHalf, rgsumF[par]);
            SummarizeAll<false>(rgr[par], cHalf, rgsumR[par]);
        }
        OtherFront of{this, a, b, n, m, d0, dLast, ((n - m) & 1) != 0, {d0 - 1}, {d0 - 1}};
        JobThread<OtherFront> thread(&of);
        if (!thread.FStarted())
            return -1;
        int res = 0;
        for (int32_t d = d0; d <= dLast; ++d) {
            FWaitForStep(&of.dOtherDone, of.fOdd ? d - 1 : d, nullptr);
            if (2 * (int64_t)d - 1 > limit)
                break;
            int32_t klo, xStart, i;
            if (of.fOdd) {
                i = IStep<true, stepTestBlocks>(a, b, n, m, d, true, &klo, &xStart);
                if (i != INT32_MAX) {
                    *psn = SnakeAt<true>(m, d, klo, i, xStart);
                    res = 1;
                    break;
                }
            } else {
                i = IStep<false, stepTestBlocks>(a, b, n, m, d, true, &klo, &xStart);
                if (i != INT32_MAX) {
                    if (2 * (int64_t)d <= limit) {
                        *psn = SnakeAt<false>(m, d, klo, i, xStart);
                        res = 1;
                    }
                    break;
                }
            }
            of.dTesterDone.store(d, std::memory_order_release);
        }
        of.fStop.store(true, std::memory_order_relaxed);
        thread.Join();
        return res;
    }
};

template <class Eq> struct HalfJob;

// The divide and conquer over index ranges of two sequences; eq(i, j) says whether A[i] equals B[j].
template <class Eq> struct Bisector {
    Eq       eq;
    int32_t* vfBase;  // forward furthest x by diagonal, room for N + M + 5
    int32_t* vrBase;  // backward furthest (smallest) x by diagonal, same room
    uint8_t* chgA;    // 1 for each element of A that the script deletes
    uint8_t* chgB;    // 1 for each element of B that the script inserts
    int      cThreads;  // threads this comparison may keep busy, itself included

    // Marks the changes of A[xlo, xhi) against B[ylo, yhi). False when the distance exceeds limit.
    bool FCompare(int32_t xlo, int32_t xhi, int32_t ylo, int32_t yhi, int64_t limit) {
        while (xlo < xhi && ylo < yhi && eq(xlo, ylo)) {
            ++xlo;
            ++ylo;
        }
        while (xlo < xhi && ylo < yhi && eq(xhi - 1, yhi - 1)) {
            --xhi;
            --yhi;
        }
        if (xlo == xhi || ylo == yhi) {
            if ((int64_t)(xhi - xlo) + (yhi - ylo) > limit)
                return false;
            memset(chgA + xlo, 1, xhi - xlo);
            memset(chgB + ylo, 1, yhi - ylo);
            return true;
        }
        Snake sn;
        if (!FMiddleSnake(xlo, xhi, ylo, yhi, limit, &sn))
            return false;
        // Only the whole comparison has a limit: the halves are known to fit.
        if constexpr (Eq::fClasses) {
            if (cThreads >= 2 && sn.d >= dSplit && FCompareHalvesSideBySide(xlo, xhi, ylo, yhi, sn))
                return true;
        }
        return FCompare(xlo, xlo + sn.x0, ylo, ylo + sn.y0, dNoLimit) &&
               FCompare(xlo + sn.x1, xhi, ylo + sn.y1, yhi, dNoLimit);
    }

    // Halves of at least this distance are compared on two threads; smaller ones do not pay for one.
    static constexpr int32_t dSplit = 4096;

    // The first half on its own thread, with its own copies of its classes (the searches put their
    // sentinels just outside their ranges, where the halves touch) and its own vectors. The halves
    // mark disjoint ranges of the change flags. False when the thread or its memory could not be had;
    // nothing is marked then.
    bool FCompareHalvesSideBySide(int32_t xlo, int32_t xhi, int32_t ylo, int32_t yhi, const Snake& sn) {
        const int32_t n = sn.x0, m = sn.y0;
        HeapHold holdA, holdB, holdF, holdR;
        int32_t* rgclsA = PAlloc<int32_t>(&holdA, (size_t)n + 2);
        int32_t* rgclsB = PAlloc<int32_t>(&holdB, (size_t)m + 2);
        int32_t* vf = PAlloc<int32_t>(&holdF, (size_t)n + m + 5);
        int32_t* vr = PAlloc<int32_t>(&holdR, (size_t)n + m + 5);
        if (!rgclsA || !rgclsB || !vf || !vr)
            return false;
        memcpy(rgclsA + 1, eq.rgclsA + xlo, (size_t)n * sizeof(int32_t));
        memcpy(rgclsB + 1, eq.rgclsB + ylo, (size_t)m * sizeof(int32_t));
        const int cThreadsFirst = cThreads / 2;
        HalfJob<Eq> job{{{rgclsA + 1, rgclsB + 1}, vf, vr, chgA + xlo, chgB + ylo, cThreadsFirst}, n, m};
        JobThread<HalfJob<Eq>> thread(&job);
        if (!thread.FStarted())
            return false;
        Bisector second = *this;
        second.cThreads = cThreads - cThreadsFirst;
        second.FCompare(xlo + sn.x1, xhi, ylo + sn.y1, yhi, dNoLimit);
        thread.Join();
        return true;
    }

    // Finds the middle snake of a range pair whose first and last elements differ.
    bool FMiddleSnake(int32_t xlo, int32_t xhi, int32_t ylo, int32_t yhi, int64_t limit, Snake* psn) {
        if constexpr (Eq::fClasses)
            return FMiddleSnakeClasses(xlo, xhi, ylo, yhi, limit, psn);
        else
            return FMiddleSnakeAny(xlo, xhi, ylo, yhi, limit, psn);
    }

    // The same search over class numbers, finding the same snake. Sentinels that match nothing sit
    // on both sides of the ranges, so a snake stops at the grid's edge without a bounds test. A
    // diagonal outside the other front's reach holds that front's "none", which never overlaps, so
    // the overlap tests need no window either. A step reads only diagonals of the other parity, so
    // the vectors are kept by parity and four diagonals are stepped at a time.
    bool FMiddleSnakeClasses(int32_t xlo, int32_t xhi, int32_t ylo, int32_t yhi, int64_t limit, Snake* psn) {
        const int32_t n = xhi - xlo, m = yhi - ylo;
        const int32_t cHalf = (n + m + 4) / 2;  // diagonals -m - 1 .. n + 1 of each parity, and one spare
        Fronts fr;
        fr.rgf[0] = vfBase;
        fr.rgf[1] = vfBase + cHalf;
        fr.rgr[0] = vrBase;
        fr.rgr[1] = vrBase + cHalf;
        fr.cHalf = cHalf;
        int32_t* const a = eq.rgclsA + xlo;  // a[-1] and a[n] lie in the array or its spare ends
        int32_t* const b = eq.rgclsB + ylo;
        const int32_t rgSaved[4] = {a[-1], a[n], b[-1], b[m]};
        a[-1] = a[n] = -1;
        b[-1] = b[m] = -2;
        const bool fFound = fr.FSearch(a, b, n, m, limit, cThreads, psn);
        a[-1] = rgSaved[0];
        a[n] = rgSaved[1];
        b[-1] = rgSaved[2];
        b[m] = rgSaved[3];
        return fFound;
    }

    bool FMiddleSnakeAny(int32_t xlo, int32_t xhi, int32_t ylo, int32_t yhi, int64_t limit, Snake* psn) {
        const int32_t n = xhi - xlo, m = yhi - ylo, delta = n - m;
        const bool fOdd = (delta & 1) != 0;
        int32_t* vf = vfBase + m + 1;  // vf[k], k = x - y in [-m - 1, n + 1]
        int32_t* vr = vrBase + m + 1;
        for (int32_t k = -m - 1; k <= n + 1; ++k) {
            vf[k] = xFwdNone;
            vr[k] = xRevNone;
        }
        const int32_t dLast = (int32_t)(((int64_t)n + m + 1) / 2);
        for (int32_t d = 0; d <= dLast; ++d) {
            if (2 * (int64_t)d - 1 > limit)
                return false;
            // Forward: diagonals -d..d of d's parity, clipped to the grid.
            int32_t klo = -d, khi = d;
            if (klo < -m)
                klo += (-m - klo + 1) & ~1;
            if (khi > n)
                khi -= (khi - n + 1) & ~1;
            for (int32_t k = klo; k <= khi; k += 2) {
                int32_t x = 0;
                if (d > 0) {
                    x = xFwdNone;
                    const int32_t xRight = vf[k - 1];  // a delete from diagonal k - 1
                    if (xRight != xFwdNone && xRight + 1 <= n)
                        x = xRight + 1;
                    const int32_t xDown = vf[k + 1];  // an insert from diagonal k + 1
                    if (xDown != xFwdNone && xDown - k <= m && xDown > x)
                        x = xDown;
                    if (x == xFwdNone) {
                        vf[k] = xFwdNone;
                        continue;
                    }
                }
                int32_t y = x - k;
                const int32_t xs = x, ys = y;
                while (x < n && y < m && eq(xlo + x, ylo + y)) {
                    ++x;
                    ++y;
                }
                vf[k] = x;
                if (fOdd && k >= delta - (d - 1) && k <= delta + (d - 1) && vr[k] != xRevNone && x >= vr[k]) {
                    *psn = {xs, ys, x, y, d};
                    return true;
                }
            }
            // Backward: diagonals delta - d..delta + d, clipped the same way.
            klo = delta - d;
            khi = delta + d;
            if (klo < -m)
                klo += (-m - klo + 1) & ~1;
            if (khi > n)
                khi -= (khi - n + 1) & ~1;
            for (int32_t k = klo; k <= khi; k += 2) {
                int32_t x = n;
                if (d > 0) {
                    x = xRevNone;
                    const int32_t xLeft = vr[k + 1];  // a delete, walked back, from diagonal k + 1
                    if (xLeft != xRevNone && xLeft - 1 >= 0)
                        x = xLeft - 1;
                    const int32_t xUp = vr[k - 1];  // an insert, walked back, from diagonal k - 1
                    if (xUp != xRevNone && xUp - k >= 0 && xUp < x)
                        x = xUp;
                    if (x == xRevNone) {
                        vr[k] = xRevNone;
                        continue;
                    }
                }
                int32_t y = x - k;
                const int32_t xe = x, ye = y;
                while (x > 0 && y > 0 && eq(xlo + x - 1, ylo + y - 1)) {
                    --x;
                    --y;
                }
                vr[k] = x;
                if (!fOdd && k >= -d && k <= d && vf[k] != xFwdNone && vf[k] >= x) {
                    if (2 * (int64_t)d > limit)
                        return false;
                    *psn = {x, y, xe, ye, d};
                    return true;
                }
            }
        }
        return false;  // the fronts always meet by dLast
    }
};

// A half compared on a thread of its own, over copies of its ranges.
template <class Eq> struct HalfJob {
    Bisector<Eq> bis;
    int32_t      n, m;
    void         Run() { bis.FCompare(0, n, 0, m, dNoLimit); }
};

struct EqCallback {
    const void* const* rgpelA;
    const void* const* rgpelB;
    PfnDiffCompare     pfnCmp;
    void*              pvContext;
    static constexpr bool fClasses = false;
    bool operator()(int32_t i, int32_t j) const { return pfnCmp(rgpelA[i], rgpelB[j], pvContext) == 0; }
};

// The class arrays have a spare element before and after, where the search puts its sentinels.
struct EqClass {
    int32_t* rgclsA;
    int32_t* rgclsB;
    static constexpr bool fClasses = true;
    bool operator()(int32_t i, int32_t j) const { return rgclsA[i] == rgclsB[j]; }
};

struct EqClassEntry {
    const void* pel;  // its first element, compared against newcomers
    int32_t     cA;   // elements of A in the class
    int32_t     cB;   // elements of B in the class
};

// A slot of the open-addressed table that numbers the classes.
struct ClassSlot {
    uint32_t hash;  // the hash of the class's elements
    int32_t  icls;  // the class, or -1 while the slot is free
};

template <class Eq>
bool FRunBisector(Eq eq, int32_t cA, int32_t cB, int64_t limit, uint8_t* chgA, uint8_t* chgB) {
    HeapHold holdF, holdR;
    const size_t cv = (size_t)cA + cB + 5;  // N + M + 3 diagonals, or two halves of (N + M + 4) / 2
    int32_t* vf = PAlloc<int32_t>(&holdF, cv);
    int32_t* vr = PAlloc<int32_t>(&holdR, cv);
    if (!vf || !vr)
        return false;
    Bisector<Eq> bis{eq, vf, vr, chgA, chgB, Eq::fClasses ? CThreadsMax() : 1};
    return bis.FCompare(0, cA, 0, cB, limit);
}

// How the engine reaches the caller's elements.
struct ElemAccess {
    const void*    pvA;
    int32_t        offA;
    const void*    pvB;
    int32_t        offB;
    PfnDiffElement pfnElem;
    PfnDiffCompare pfnCmp;
    PfnDiffHash    pfnHash;
    void*          pvContext;
    const void*    PelA(int32_t i) const { return pfnElem(pvA, offA + i, pvContext); }
    const void*    PelB(int32_t j) const { return pfnElem(pvB, offB + j, pvContext); }
};

// Distinct values among the hashes, estimated by counting the bits left clear in a bitmap they are
// spread over; used only to size the class table, which grows if the estimate was low.
size_t CDistinctHashes(const int32_t* rgA, int32_t cA, const int32_t* rgB, int32_t cB) {
    constexpr int cShiftBits = 32 - 18;
    constexpr size_t cBits = (size_t)1 << (32 - cShiftBits);
    HeapHold hold;
    uint64_t* rgbit = PAlloc<uint64_t>(&hold, cBits / 64);
    if (!rgbit)
        return (size_t)cA + cB;
    memset(rgbit, 0, cBits / 8);
    auto Mark = [&](const int32_t* rg, int32_t c) {
        for (int32_t i = 0; i < c; ++i) {
            const uint32_t ibit = ((uint32_t)rg[i] * 0x85ebca6bu) >> cShiftBits;
            rgbit[ibit / 64] |= (uint64_t)1 << (ibit % 64);
        }
    };
    Mark(rgA, cA);
    Mark(rgB, cB);
    size_t cSet = 0;
    for (size_t i = 0; i < cBits / 64; ++i)
        cSet += __builtin_popcountll(rgbit[i]);
    if (cSet == cBits)
        return (size_t)cA + cB;
    return (size_t)(-(double)cBits * __builtin_log((double)(cBits - cSet) / cBits)) + 1;
}

// The open-addressed table that numbers the classes; slots are found by Fibonacci hashing, which
// spreads even a poor hash over the table.
struct ClassTable {
    HeapHold   hold;
    ClassSlot* rgslot = nullptr;
    size_t     cSlot = 0;
    int        cShift = 32;

    size_t IslotOf(uint32_t hash) const { return (size_t)((hash * 2654435769u) >> cShift); }

    // Empty, with room for about cClasses classes; false when out of memory (the table is unchanged).
    bool FReset(size_t cClasses) {
        int cShiftNew = 32 - 4;
        while (cShiftNew > 1 && ((size_t)1 << (32 - cShiftNew)) < 2 * cClasses)
            --cShiftNew;
        HeapHold holdNew;
        ClassSlot* rgslotNew = PAlloc<ClassSlot>(&holdNew, (size_t)1 << (32 - cShiftNew));
        if (!rgslotNew)
            return false;
        free(hold.pv);
        hold.pv = holdNew.pv;
        holdNew.pv = nullptr;
        rgslot = rgslotNew;
        cShift = cShiftNew;
        cSlot = (size_t)1 << (32 - cShift);
        memset(rgslot, 0xff, cSlot * sizeof(ClassSlot));
        return true;
    }

    // Doubles the table, keeping its classes; false when out of memory (the table is unchanged).
    bool FGrow() {
        HeapHold holdOld;
        holdOld.pv = hold.pv;
        hold.pv = nullptr;
        const ClassSlot* rgslotOld = rgslot;
        const size_t cSlotOld = cSlot;
        if (!FReset(cSlotOld)) {
            hold.pv = holdOld.pv;
            holdOld.pv = nullptr;
            rgslot = const_cast<ClassSlot*>(rgslotOld);
            return false;
        }
        for (size_t i = 0; i < cSlotOld; ++i) {
            if (rgslotOld[i].icls < 0)
                continue;
            size_t islot = IslotOf(rgslotOld[i].hash);
            while (rgslot[islot].icls >= 0)
                islot = (islot + 1) & (cSlot - 1);
            rgslot[islot] = rgslotOld[i];
        }
        return true;
    }
};

// Sets aside the elements without a partner on the other side and compares the rest by class
// numbers. False when memory ran out or the distance exceeds limit.
bool FCompareByClasses(const ElemAccess& acc, int32_t cA, int32_t cB, int64_t limit, uint8_t* chgA,
                       uint8_t* chgB) {
    // Number the classes of equal elements, in the order they first occur. The hashes are taken
    // first, so that the slot of an element a little ahead can be fetched while this one is looked up.
    const int64_t cel = (int64_t)cA + cB;
    HeapHold holdClasses, holdClsA, holdClsB;
    int32_t* rgclsA = PAlloc<int32_t>(&holdClsA, (size_t)cA + 2);  // a spare element at each end
    int32_t* rgclsB = PAlloc<int32_t>(&holdClsB, (size_t)cB + 2);
    EqClassEntry* rgcls = PAlloc<EqClassEntry>(&holdClasses, (size_t)cel);
    if (!rgcls || !rgclsA || !rgclsB)
        return false;
    ++rgclsA;
    ++rgclsB;
    for (int32_t i = 0; i < cA; ++i)
        rgclsA[i] = (int32_t)acc.pfnHash(acc.PelA(i), acc.pvContext);
    for (int32_t j = 0; j < cB; ++j)
        rgclsB[j] = (int32_t)acc.pfnHash(acc.PelB(j), acc.pvContext);
    ClassTable table;
    if (!table.FReset(CDistinctHashes(rgclsA, cA, rgclsB, cB)))
        return false;
    int32_t ccls = 0;
    auto FNumber = [&](int32_t* rgclsOut, int32_t c, bool fInA) {
        constexpr int32_t cAhead = 16;
        for (int32_t i = 0; i < c; ++i) {
            if (i + cAhead < c)
                _mm_prefetch(reinterpret_cast<const char*>(&table.rgslot[table.IslotOf((uint32_t)rgclsOut[i + cAhead])]),
                             _MM_HINT_T0);
            const uint32_t hash = (uint32_t)rgclsOut[i];
            const void* pel = fInA ? acc.PelA(i) : acc.PelB(i);
            size_t islot = table.IslotOf(hash);
            int32_t icls;
            while ((icls = table.rgslot[islot].icls) >= 0 &&
                   (table.rgslot[islot].hash != hash || acc.pfnCmp(rgcls[icls].pel, pel, acc.pvContext) != 0))
                islot = (islot + 1) & (table.cSlot - 1);
            if (icls < 0) {
                // A new class; the table stays at most three quarters full.
                if ((size_t)ccls + 1 > table.cSlot / 4 * 3) {
                    if (!table.FGrow())
                        return false;
                    islot = table.IslotOf(hash);
                    while (table.rgslot[islot].icls >= 0)
                        islot = (islot + 1) & (table.cSlot - 1);
                }
                icls = ccls++;
                rgcls[icls] = {pel, 0, 0};
                table.rgslot[islot] = {hash, icls};
            }
            ++(fInA ? rgcls[icls].cA : rgcls[icls].cB);
            rgclsOut[i] = icls;
        }
        return true;
    };
    if (!FNumber(rgclsA, cA, true) || !FNumber(rgclsB, cB, false))
        return false;

    // Keep only the elements that have a partner class on the other side, in place; the others are
    // marked changed, so the kept ones are those still unmarked.
    int64_t cAside = 0;
    auto CKeep = [&](int32_t* rgclsSide, int32_t c, uint8_t* chg, bool fInA) {
        int32_t cKept = 0;
        for (int32_t i = 0; i < c; ++i) {
            const EqClassEntry& cls = rgcls[rgclsSide[i]];
            if ((fInA ? cls.cB : cls.cA) > 0) {
                rgclsSide[cKept++] = rgclsSide[i];
            } else {
                chg[i] = 1;
                ++cAside;
            }
        }
        return cKept;
    };
    const int32_t cKeptA = CKeep(rgclsA, cA, chgA, true);
    const int32_t cKeptB = CKeep(rgclsB, cB, chgB, false);
    if (cAside > limit)
        return false;
    HeapHold holdRchgA, holdRchgB;
    uint8_t* rchgA = PAlloc<uint8_t>(&holdRchgA, cKeptA);
    uint8_t* rchgB = PAlloc<uint8_t>(&holdRchgB, cKeptB);
    if (!rchgA || !rchgB)
        return false;
    memset(rchgA, 0, cKeptA);
    memset(rchgB, 0, cKeptB);
    const int64_t limitKept = limit == dNoLimit ? dNoLimit : limit - cAside;
    if (!FRunBisector(EqClass{rgclsA, rgclsB}, cKeptA, cKeptB, limitKept, rchgA, rchgB))
        return false;
    for (int32_t i = 0, iKept = 0; i < cA; ++i)
        if (!chgA[i])
            chgA[i] = rchgA[iKept++];
    for (int32_t j = 0, jKept = 0; j < cB; ++j)
        if (!chgB[j])
            chgB[j] = rchgB[jKept++];
    return true;
}

bool FAppendEdit(DiffScript* pscript, uint16_t op, int32_t offset, int32_t length) {
    if (pscript->count == pscript->capacity) {
        if (pscript->capacity > INT32_MAX / 2)
            return false;
        const int32_t cNew = pscript->capacity ? pscript->capacity * 2 : 64;
        void* pv = realloc(pscript->rgedit, (size_t)cNew * sizeof(DiffEdit));
        if (!pv)
            return false;
        pscript->rgedit = static_cast<DiffEdit*>(pv);
        pscript->capacity = cNew;
    }
    pscript->rgedit[pscript->count++] = {op, offset, length};
    return true;
}

}  // namespace

int DiffShortestEdit(const void* pvA, int32_t offA, int32_t cA, const void* pvB, int32_t offB, int32_t cB,
                     PfnDiffElement pfnElem, PfnDiffCompare pfnCmp, PfnDiffHash pfnHash, void* pvContext,
                     int32_t dmax, DiffScript* pscript) {
    if (!pscript || !pfnElem || !pfnCmp || cA < 0 || cB < 0 || offA < 0 || offB < 0 || offA > INT32_MAX - cA ||
        offB > INT32_MAX - cB)
        return -1;
    const int64_t limit = dmax > 0 ? dmax : dNoLimit;

    HeapHold holdChgA, holdChgB;
    uint8_t* chgA = PAlloc<uint8_t>(&holdChgA, cA);
    uint8_t* chgB = PAlloc<uint8_t>(&holdChgB, cB);
    if (!chgA || !chgB)
        return -1;
    memset(chgA, 0, cA);
    memset(chgB, 0, cB);

    if (!pfnHash) {
        HeapHold holdPelA, holdPelB;
        const void** rgpelA = PAlloc<const void*>(&holdPelA, cA);
        const void** rgpelB = PAlloc<const void*>(&holdPelB, cB);
        if (!rgpelA || !rgpelB)
            return -1;
        for (int32_t i = 0; i < cA; ++i)
            rgpelA[i] = pfnElem(pvA, offA + i, pvContext);
        for (int32_t j = 0; j < cB; ++j)
            rgpelB[j] = pfnElem(pvB, offB + j, pvContext);
        if (!FRunBisector(EqCallback{rgpelA, rgpelB, pfnCmp, pvContext}, cA, cB, limit, chgA, chgB))
            return -1;
    } else {
        const ElemAccess acc{pvA, offA, pvB, offB, pfnElem, pfnCmp, pfnHash, pvContext};
        if (!FCompareByClasses(acc, cA, cB, limit, chgA, chgB))
            return -1;
    }

    // Unchanged elements pair up in order; between two such runs the deletes come before the inserts.
    const int32_t countOld = pscript->count;
    int64_t dist = 0;
    int32_t i = 0, j = 0;
    bool fOk = true;
    while (fOk && (i < cA || j < cB)) {
        const int32_t iStart = i, jStart = j;
        int32_t i0 = i, j0 = j;
        while (i < cA && j < cB && !chgA[i] && !chgB[j]) {
            ++i;
            ++j;
        }
        if (i > i0)
            fOk = FAppendEdit(pscript, diffeMatch, offA + i0, i - i0);
        i0 = i;
        while (fOk && i < cA && chgA[i])
            ++i;
        if (fOk && i > i0)
            fOk = FAppendEdit(pscript, diffeDelete, offA + i0, i - i0);
        j0 = j;
        while (fOk && j < cB && chgB[j])
            ++j;
        if (fOk && j > j0)
            fOk = FAppendEdit(pscript, diffeInsert, offB + j0, j - j0);
        dist += (i - i0) + (j - j0);
        if (i == iStart && j == jStart)
            fOk = false;  // unchanged elements that do not pair up: never happens
    }
    if (!fOk || dist > INT32_MAX) {
        pscript->count = countOld;
        return -1;
    }
    return (int)dist;
}

void DiffSetThreadLimit(int cThreads) {
    g_cThreadsMax.store(cThreads > 0 ? (cThreads > 4 ? 4 : cThreads) : 0, std::memory_order_relaxed);
}

void FreeDiffScript(DiffScript* pscript) {
    if (!pscript)
        return;
    free(pscript->rgedit);
    *pscript = {};
}
