/* failing_fsync.c - an LD_PRELOAD shim under which flushing a file to disk fails with EIO, as on a
 * disk that reports a write error only when its cache is flushed: fsync and fdatasync fail for
 * every descriptor. */
#include <errno.h>

int fsync(int fd)
{
   (void)fd;
   errno = EIO;
   return -1;
}

int fdatasync(int fd)
{
   (void)fd;
   errno = EIO;
   return -1;
}
