// The C library's own allocator, for a program that replaces malloc and its family to count or
// fail calls and then passes them on.
#pragma once

#include <cstddef>

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void *__libc_memalign(size_t, size_t);
void __libc_free(void *);
}
