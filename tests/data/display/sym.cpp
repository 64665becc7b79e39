// Symbol styles of a C++ file: declarations by type, locals, labels, calls and members.
#define SQUARE(x) ((x) * (x))
struct Point {
    int x;
    int y;
    int Norm() const;
    void Move(int dx, int dy);
};
typedef struct Point PointT;
enum Color { Red, Green };
static int g_count = 0;
int Add(int a, int b);
template <typename T> T Twice(T v)
{
    return v + v;
}
void Point::Move(int dx, int dy)
{
    x += dx;
    y += dy;
}
int Add(int a, int b)
{
    int sum = a + b;
    Point pt;
    Point* pp = &pt;
    pt.Move(1, 2);
    int n = pp->Norm();
    pt.x = SQUARE(sum);
    g_count = g_count + Red;
    if (sum < 0)
        goto fail;
    return Twice(sum);
fail:
    return -1;
}
