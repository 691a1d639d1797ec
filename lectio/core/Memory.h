// Heap blocks of the PDF reader, released with memFree.
//
// Sizes are int32. A size that is negative or out of bounds, or that the heap
// refuses, gives null after an "Internal Error" report; callers treat null as a
// failed read. Nothing here ends the process.
#ifndef LECTIO_CORE_MEMORY_H
#define LECTIO_CORE_MEMORY_H

// Null for size 0.
void* memAlloc(int size);
// Null for count 0; count * size must stay below 2^31 - 1.
void* memAllocN(int count, int size);
// Size 0 frees p and gives null; a null p allocates. On failure p stays valid.
void* memRealloc(void* p, int size);
void* memReallocN(void* p, int count, int size);
void memFree(void* p);
// memAlloc copy of a NUL-terminated string; null only when the heap refuses.
char* copyCString(const char* s);

#endif  // LECTIO_CORE_MEMORY_H
