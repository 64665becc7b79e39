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
#include "tools/diff/diffengine.h"

#include <emmintrin.h>
#include <limits.h>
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
};

// The two fronts of a middle-snake search over class numbers, each kept as two arrays by the parity
// of t = k + m + 1 (diagonal k at [t & 1][t >> 1]).
struct Fronts {
    int32_t* rgf[2];  // forward furthest x
    int32_t* rgr[2];  // backward furthest (smallest) x

    // One step of one front over diagonals klo..khi (of one parity): a start from each neighbouring
    // diagonal of the step before, the snake from there, and the test against the other front.
    // Returns the index of the diagonal where the fronts overlap, or INT32_MAX.
    template <bool fFwd>
    static int32_t KStep(const int32_t* a, const int32_t* b, int32_t n, int32_t m, int32_t d, int32_t klo,
                         int32_t khi, int32_t* const* rgSelf, int32_t* const* rgOther, bool fTest,
                         int32_t* pxStart) {
        const int32_t t0 = klo + m + 1, par = t0 & 1;
        int32_t* const self = rgSelf[par];
        const int32_t* const prev = rgSelf[par ^ 1] + par - 1;  // prev[i]: diagonal k - 1, prev[i + 1]: k + 1
        const int32_t* const other = rgOther[par];
        const int32_t i0 = t0 >> 1, iLim = i0 + (khi - klo) / 2 + 1;
        const int32_t xNone = fFwd ? xFwdNone : xRevNone;
        int32_t i = i0;
        if (d > 0) {
            const __m128i vn = _mm_set1_epi32(n), vm1 = _mm_set1_epi32(m + 1), vNone = _mm_set1_epi32(xNone);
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
                if (fTest) {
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
            int32_t x;
            if (d == 0) {
                x = fFwd ? 0 : n;
            } else if (fFwd) {
                const int32_t xRight = prev[i] < n ? prev[i] + 1 : xFwdNone;
                const int32_t xDown = prev[i + 1] - k <= m ? prev[i + 1] : xFwdNone;
                x = xRight > xDown ? xRight : xDown;
                if (x < 0) {
                    self[i] = xFwdNone;
                    continue;
                }
            } else {
                const int32_t xLeft = prev[i + 1] > 0 ? prev[i + 1] - 1 : xRevNone;
                const int32_t xUp = prev[i] - k >= 0 ? prev[i] : xRevNone;
                x = xLeft < xUp ? xLeft : xUp;
                if (x > n) {
                    self[i] = xRevNone;
                    continue;
                }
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
            if (fTest && (fFwd ? x >= other[i] : other[i] >= x)) {
                *pxStart = xs;
                return i;
            }
        }
        return INT32_MAX;
    }

    static __m128i Blend(__m128i f, __m128i vTrue, __m128i vFalse) {
        return _mm_or_si128(_mm_and_si128(f, vTrue), _mm_andnot_si128(f, vFalse));
    }

    bool FSearch(const int32_t* a, const int32_t* b, int32_t n, int32_t m, int64_t limit, Snake* psn) {
        const int32_t delta = n - m;
        const bool fOdd = (delta & 1) != 0;
        const int32_t dLast = (int32_t)(((int64_t)n + m + 1) / 2);
        for (int32_t d = 0; d <= dLast; ++d) {
            if (2 * (int64_t)d - 1 > limit)
                return false;
            int32_t klo = -d, khi = d;
            if (klo < -m)
                klo += (-m - klo + 1) & ~1;
            if (khi > n)
                khi -= (khi - n + 1) & ~1;
            int32_t xStart;
            int32_t i = KStep<true>(a, b, n, m, d, klo, khi, rgf, rgr, fOdd, &xStart);
            if (i != INT32_MAX) {
                const int32_t k = 2 * i + ((klo + m + 1) & 1) - m - 1;
                const int32_t x = rgf[(klo + m + 1) & 1][i];
                *psn = {xStart, xStart - k, x, x - k};
                return true;
            }
            klo = delta - d;
            khi = delta + d;
            if (klo < -m)
                klo += (-m - klo + 1) & ~1;
            if (khi > n)
                khi -= (khi - n + 1) & ~1;
            i = KStep<false>(a, b, n, m, d, klo, khi, rgr, rgf, !fOdd, &xStart);
            if (i != INT32_MAX) {
                if (2 * (int64_t)d > limit)
                    return false;
                const int32_t k = 2 * i + ((klo + m + 1) & 1) - m - 1;
                const int32_t x = rgr[(klo + m + 1) & 1][i];
                *psn = {x, x - k, xStart, xStart - k};
                return true;
            }
        }
        return false;  // the fronts always meet by dLast
    }
};

// The divide and conquer over index ranges of two sequences; eq(i, j) says whether A[i] equals B[j].
template <class Eq> struct Bisector {
    Eq       eq;
    int32_t* vfBase;  // forward furthest x by diagonal, room for N + M + 5
    int32_t* vrBase;  // backward furthest (smallest) x by diagonal, same room
    uint8_t* chgA;    // 1 for each element of A that the script deletes
    uint8_t* chgB;    // 1 for each element of B that the script inserts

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
        return FCompare(xlo, xlo + sn.x0, ylo, ylo + sn.y0, dNoLimit) &&
               FCompare(xlo + sn.x1, xhi, ylo + sn.y1, yhi, dNoLimit);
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
        for (int32_t i = 0; i < 2 * cHalf; ++i) {
            vfBase[i] = xFwdNone;
            vrBase[i] = xRevNone;
        }
        int32_t* const a = eq.rgclsA + xlo;  // a[-1] and a[n] lie in the array or its spare ends
        int32_t* const b = eq.rgclsB + ylo;
        const int32_t rgSaved[4] = {a[-1], a[n], b[-1], b[m]};
        a[-1] = a[n] = -1;
        b[-1] = b[m] = -2;
        const bool fFound = fr.FSearch(a, b, n, m, limit, psn);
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
                    *psn = {xs, ys, x, y};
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
                    *psn = {x, y, xe, ye};
                    return true;
                }
            }
        }
        return false;  // the fronts always meet by dLast
    }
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
    uint32_t    hash;  // the hash of its elements
    int32_t     next;  // next class in the same bucket, -1 at the end
    const void* pel;   // its first element, compared against newcomers
    int32_t     cA;    // elements of A in the class
    int32_t     cB;    // elements of B in the class
};

template <class Eq>
bool FRunBisector(Eq eq, int32_t cA, int32_t cB, int64_t limit, uint8_t* chgA, uint8_t* chgB) {
    HeapHold holdF, holdR;
    const size_t cv = (size_t)cA + cB + 5;  // N + M + 3 diagonals, or two halves of (N + M + 4) / 2
    int32_t* vf = PAlloc<int32_t>(&holdF, cv);
    int32_t* vr = PAlloc<int32_t>(&holdR, cv);
    if (!vf || !vr)
        return false;
    Bisector<Eq> bis{eq, vf, vr, chgA, chgB};
    return bis.FCompare(0, cA, 0, cB, limit);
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

    HeapHold holdPelA, holdPelB, holdChgA, holdChgB;
    const void** rgpelA = PAlloc<const void*>(&holdPelA, cA);
    const void** rgpelB = PAlloc<const void*>(&holdPelB, cB);
    uint8_t* chgA = PAlloc<uint8_t>(&holdChgA, cA);
    uint8_t* chgB = PAlloc<uint8_t>(&holdChgB, cB);
    if (!rgpelA || !rgpelB || !chgA || !chgB)
        return -1;
    for (int32_t i = 0; i < cA; ++i)
        rgpelA[i] = pfnElem(pvA, offA + i, pvContext);
    for (int32_t j = 0; j < cB; ++j)
        rgpelB[j] = pfnElem(pvB, offB + j, pvContext);
    memset(chgA, 0, cA);
    memset(chgB, 0, cB);

    if (!pfnHash) {
        if (!FRunBisector(EqCallback{rgpelA, rgpelB, pfnCmp, pvContext}, cA, cB, limit, chgA, chgB))
            return -1;
    } else {
        // Number the classes of equal elements through a chained hash table.
        const int64_t cel = (int64_t)cA + cB;
        size_t cBucket = 16;
        while ((int64_t)cBucket < 2 * cel)
            cBucket *= 2;
        HeapHold holdHeads, holdClasses, holdClsA, holdClsB;
        int32_t* rgHead = PAlloc<int32_t>(&holdHeads, cBucket);
        EqClassEntry* rgcls = PAlloc<EqClassEntry>(&holdClasses, (size_t)cel);
        int32_t* rgclsA = PAlloc<int32_t>(&holdClsA, (size_t)cA + 2);
        int32_t* rgclsB = PAlloc<int32_t>(&holdClsB, (size_t)cB + 2);
        if (!rgHead || !rgcls || !rgclsA || !rgclsB)
            return -1;
        ++rgclsA;
        ++rgclsB;
        memset(rgHead, 0xff, cBucket * sizeof(int32_t));
        int32_t ccls = 0;
        auto IclsOf = [&](const void* pel, bool fInA) {
            const uint32_t hash = pfnHash(pel, pvContext);
            int32_t* piHead = &rgHead[hash & (cBucket - 1)];
            int32_t icls = *piHead;
            while (icls >= 0 && (rgcls[icls].hash != hash || pfnCmp(rgcls[icls].pel, pel, pvContext) != 0))
                icls = rgcls[icls].next;
            if (icls < 0) {
                icls = ccls++;
                rgcls[icls] = {hash, *piHead, pel, 0, 0};
                *piHead = icls;
            }
            ++(fInA ? rgcls[icls].cA : rgcls[icls].cB);
            return icls;
        };
        for (int32_t i = 0; i < cA; ++i)
            rgclsA[i] = IclsOf(rgpelA[i], true);
        for (int32_t j = 0; j < cB; ++j)
            rgclsB[j] = IclsOf(rgpelB[j], false);

        // Keep only the elements that have a partner class on the other side, in place.
        int64_t cAside = 0;
        int32_t cKeptA = 0, cKeptB = 0;
        HeapHold holdMapA, holdMapB;
        int32_t* mapA = PAlloc<int32_t>(&holdMapA, cA);
        int32_t* mapB = PAlloc<int32_t>(&holdMapB, cB);
        if (!mapA || !mapB)
            return -1;
        for (int32_t i = 0; i < cA; ++i) {
            if (rgcls[rgclsA[i]].cB > 0) {
                mapA[cKeptA] = i;
                rgclsA[cKeptA++] = rgclsA[i];
            } else {
                chgA[i] = 1;
                ++cAside;
            }
        }
        for (int32_t j = 0; j < cB; ++j) {
            if (rgcls[rgclsB[j]].cA > 0) {
                mapB[cKeptB] = j;
                rgclsB[cKeptB++] = rgclsB[j];
            } else {
                chgB[j] = 1;
                ++cAside;
            }
        }
        if (cAside > limit)
            return -1;
        HeapHold holdRchgA, holdRchgB;
        uint8_t* rchgA = PAlloc<uint8_t>(&holdRchgA, cKeptA);
        uint8_t* rchgB = PAlloc<uint8_t>(&holdRchgB, cKeptB);
        if (!rchgA || !rchgB)
            return -1;
        memset(rchgA, 0, cKeptA);
        memset(rchgB, 0, cKeptB);
        const int64_t limitKept = limit == dNoLimit ? dNoLimit : limit - cAside;
        if (!FRunBisector(EqClass{rgclsA, rgclsB}, cKeptA, cKeptB, limitKept, rchgA, rchgB))
            return -1;
        for (int32_t i = 0; i < cKeptA; ++i)
            chgA[mapA[i]] = rchgA[i];
        for (int32_t j = 0; j < cKeptB; ++j)
            chgB[mapB[j]] = rchgB[j];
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

void FreeDiffScript(DiffScript* pscript) {
    if (!pscript)
        return;
    free(pscript->rgedit);
    *pscript = {};
}
