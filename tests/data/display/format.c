//1 Heading of the file
#include <stdio.h>
/* A block comment
   over two lines. */
static int count = 0x1f;
static const char *name = "a \"quoted\" name";

int twenty(int a, int b)
{
	int n = 0;
	if (a != b)
		n = a / b;
	while (n >= 10 && n <= 99 || n == 7)
		n--;
	n += 3.5e2;
	n = (a - b) * ((a + b) - 1);
	switch (n) {
	case 1:
		break;
	default:
		n = 'x';
	}
	/* one-line comment */
	count++;
	n = count;
	return n;   // right comment
}

int nineteen(void)
{
	int k = 1;
	k = k * 2;
	k = k * 3;
	k = k * 4;
	k = k * 5;
	k = k * 6;
	k = k * 7;
	k = k * 8;
	k = k * 9;
	k = k * 10;
	k = k * 11;
	k = k * 12;
	k = k * 13;
	k = k * 14;
	k = k * 15;
	return k;
}
/* Ã©tÃ© â¬ */ int last = 1 !== 2;
