/* html export */
int f(int a, int b, int c)
{
    if (a<b && c)
        return 1; // "&lt;"
    return 0;
}
