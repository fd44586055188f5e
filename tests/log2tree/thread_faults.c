/* thread_faults.c - an LD_PRELOAD shim that makes a thread start or a large allocation fail.
 *
 * LOG2TREE_FAIL_THREAD_START  k: the k-th pthread_create of the process fails with EAGAIN, as under
 *                             a process limit; "k+": the k-th and every one after it
 * LOG2TREE_FAIL_ALLOC         k: the k-th allocation of at least LOG2TREE_FAIL_ALLOC_BYTES bytes
 *                             (default 16384) on a thread other than the main one fails (ENOMEM)
 * LOG2TREE_FAULT_COUNTS       a file: at exit, the counts of thread starts and of such allocations
 *                             are written to it ("starts N\nallocations N\n"), to choose k from */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);
extern void *__libc_memalign(size_t, size_t);

static long start_fail_at = -1; /* 0: not read yet */
static int start_fail_on = 0;   /* every start from start_fail_at on */
static long alloc_fail_at = -1;
static size_t alloc_min = 16384;
static long starts;
static long allocations;
static int configured;
static pid_t main_tid;

static void write_counts(void)
{
   const char *path = getenv("LOG2TREE_FAULT_COUNTS");
   if (!path || !*path)
      return;
   FILE *f = fopen(path, "w");
   if (!f)
      return;
   fprintf(f, "starts %ld\nallocations %ld\n", __atomic_load_n(&starts, __ATOMIC_RELAXED),
           __atomic_load_n(&allocations, __ATOMIC_RELAXED));
   fclose(f);
}

__attribute__((constructor)) static void configure(void)
{
   main_tid = getpid();
   const char *s = getenv("LOG2TREE_FAIL_THREAD_START");
   if (s && *s) {
      start_fail_at = atol(s);
      start_fail_on = strchr(s, '+') != NULL;
   }
   const char *a = getenv("LOG2TREE_FAIL_ALLOC");
   if (a && *a)
      alloc_fail_at = atol(a);
   const char *b = getenv("LOG2TREE_FAIL_ALLOC_BYTES");
   if (b && *b)
      alloc_min = (size_t)atol(b);
   atexit(write_counts);
   __atomic_store_n(&configured, 1, __ATOMIC_RELEASE);
}

/* Whether this large allocation is the one to fail. */
static int fail_allocation(size_t n)
{
   if (n < alloc_min || !__atomic_load_n(&configured, __ATOMIC_ACQUIRE) || (pid_t)syscall(SYS_gettid) == main_tid)
      return 0;
   const long k = __atomic_add_fetch(&allocations, 1, __ATOMIC_RELAXED);
   if (k != alloc_fail_at)
      return 0;
   errno = ENOMEM;
   return 1;
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg)
{
   static int (*real)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
   if (!real)
      real = (int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *))dlsym(RTLD_NEXT, "pthread_create");
   const long k = __atomic_add_fetch(&starts, 1, __ATOMIC_RELAXED);
   if (k == start_fail_at || (start_fail_on && start_fail_at > 0 && k >= start_fail_at))
      return EAGAIN;
   return real(thread, attr, start, arg);
}

void *malloc(size_t n)
{
   return fail_allocation(n) ? NULL : __libc_malloc(n);
}

void *calloc(size_t count, size_t size)
{
   return count && size <= (size_t)-1 / count && fail_allocation(count * size) ? NULL : __libc_calloc(count, size);
}

void *realloc(void *p, size_t n)
{
   return fail_allocation(n) ? NULL : __libc_realloc(p, n);
}

int posix_memalign(void **out, size_t alignment, size_t n)
{
   if (fail_allocation(n))
      return ENOMEM;
   void *p = __libc_memalign(alignment, n);
   if (!p)
      return ENOMEM;
   *out = p;
   return 0;
}

void *aligned_alloc(size_t alignment, size_t n)
{
   return fail_allocation(n) ? NULL : __libc_memalign(alignment, n);
}

void *memalign(size_t alignment, size_t n)
{
   return fail_allocation(n) ? NULL : __libc_memalign(alignment, n);
}
