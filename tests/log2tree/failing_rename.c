/* failing_rename.c - an LD_PRELOAD shim under which renaming a file fails with EBUSY, as it does
 * over a file that is a mount point (a container's bind mount of a single file): rename, renameat
 * and renameat2 fail for every path. */
#include <errno.h>

int rename(const char *from, const char *to)
{
   (void)from;
   (void)to;
   errno = EBUSY;
   return -1;
}

int renameat(int from_dir, const char *from, int to_dir, const char *to)
{
   (void)from_dir;
   (void)from;
   (void)to_dir;
   (void)to;
   errno = EBUSY;
   return -1;
}

int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned int flags)
{
   (void)flags;
   return renameat(from_dir, from, to_dir, to);
}
