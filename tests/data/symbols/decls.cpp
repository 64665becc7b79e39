// Mostly one-line functions; the macros WIDE, NARROW and __cplusplus decide which of the
// conditional ones are compiled.
int first(void) { return 0; }
#if defined(WIDE)
int pairA(int x) { return x; } int pairB(void) { return 2; }
#elif defined(NARROW)
static int narrow(char *p)
{
    return *p;
}
#else
int proto(void);
#endif
#pragma region helpers
namespace outer {
int inner(long n, const char *s) { return (int)n + (s != 0); }
}
#pragma endregion
#ifdef __cplusplus
int last(double d) { return (int)d; }
#endif // __cplusplus
