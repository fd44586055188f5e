/* failing_read.c - an LD_PRELOAD shim that makes reading one file fail with EIO part-way.
 *
 * LOG2TREE_FAIL_READ_PATH   the file, as the end of its path (e.g. "Brenmoor/TE1AES007.txt")
 * LOG2TREE_FAIL_READ_AFTER  how many of its bytes read() delivers; every read after them fails
 *
 * The byte count is over all descriptors of that file in the process. Reads at a place (pread)
 * deliver the bytes before that many of the file, and fail at or after it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static long long delivered;

static int is_failing_file(int fd)
{
   const char *suffix = getenv("LOG2TREE_FAIL_READ_PATH");
   if (!suffix || !*suffix)
      return 0;
   char link[64], target[4096];
   snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
   const ssize_t n = readlink(link, target, sizeof target - 1);
   if (n <= 0)
      return 0;
   target[n] = '\0';
   const size_t len = strlen(suffix);
   return (size_t)n >= len && strcmp(target + n - len, suffix) == 0;
}

static ssize_t shim_read(int fd, void *buf, size_t count)
{
   static ssize_t (*real_read)(int, void *, size_t);
   if (!real_read)
      real_read = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
   if (!is_failing_file(fd))
      return real_read(fd, buf, count);
   const char *after = getenv("LOG2TREE_FAIL_READ_AFTER");
   const long long limit = after ? atoll(after) : 0;
   if (delivered >= limit) {
      errno = EIO;
      return -1;
   }
   if ((long long)count > limit - delivered)
      count = (size_t)(limit - delivered);
   const ssize_t got = real_read(fd, buf, count);
   if (got > 0)
      delivered += got;
   return got;
}

ssize_t read(int fd, void *buf, size_t count)
{
   return shim_read(fd, buf, count);
}

/* The fortified read of _FORTIFY_SOURCE builds. */
ssize_t __read_chk(int fd, void *buf, size_t count, size_t buflen)
{
   (void)buflen;
   return shim_read(fd, buf, count);
}

static ssize_t shim_pread(int fd, void *buf, size_t count, off_t offset)
{
   static ssize_t (*real_pread)(int, void *, size_t, off_t);
   if (!real_pread)
      real_pread = (ssize_t (*)(int, void *, size_t, off_t))dlsym(RTLD_NEXT, "pread");
   if (!is_failing_file(fd))
      return real_pread(fd, buf, count, offset);
   const char *after = getenv("LOG2TREE_FAIL_READ_AFTER");
   const long long limit = after ? atoll(after) : 0;
   if ((long long)offset >= limit) {
      errno = EIO;
      return -1;
   }
   if ((long long)count > limit - (long long)offset)
      count = (size_t)(limit - (long long)offset);
   return real_pread(fd, buf, count, offset);
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
   return shim_pread(fd, buf, count, offset);
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset)
{
   return shim_pread(fd, buf, count, offset);
}

ssize_t __pread_chk(int fd, void *buf, size_t count, off_t offset, size_t buflen)
{
   (void)buflen;
   return shim_pread(fd, buf, count, offset);
}

ssize_t __pread64_chk(int fd, void *buf, size_t count, off_t offset, size_t buflen)
{
   (void)buflen;
   return shim_pread(fd, buf, count, offset);
}
