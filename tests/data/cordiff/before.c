/* ring.c: a fixed-size ring buffer of bytes. */
#include <stddef.h>
#include <string.h>

struct Ring {
    unsigned char *data;   /* storage, cap bytes */
    size_t cap;            /* capacity */
    size_t head;           /* next byte to read */
    size_t count;          /* bytes held */
};

void ring_init(struct Ring *r, unsigned char *data, size_t cap)
{
    r->data = data;
    r->cap = cap;
    r->head = 0;
    r->count = 0;
}

size_t ring_free(const struct Ring *r)
{
    return r->cap - r->count;
}

/* Appends up to n bytes; returns how many went in. */
size_t ring_put(struct Ring *r, const unsigned char *p, size_t n)
{
    size_t i;
    if (n > ring_free(r))
        n = ring_free(r);
    for (i = 0; i < n; i++)
        r->data[(r->head + r->count + i) % r->cap] = p[i];
    r->count += n;
    return n;
}

/* Takes up to n bytes; returns how many came out. */
size_t ring_get(struct Ring *r, unsigned char *p, size_t n)
{
    size_t i;
    if (n > r->count)
        n = r->count;
    for (i = 0; i < n; i++)
        p[i] = r->data[(r->head + i) % r->cap];
    r->head = (r->head + n) % r->cap;
    r->count -= n;
    return n;
}

int ring_empty(const struct Ring *r)
{
    return r->count == 0;
}

void ring_clear(struct Ring *r)
{
    r->head = 0;
    r->count = 0;
}
