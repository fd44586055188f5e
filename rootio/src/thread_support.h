// thread_support.h - a lock, a condition and a thread for the compressor pool: the standard ones,
// or Windows' own where the C++ library has no threads (mingw's win32 thread model).
#ifndef ROOTIO_THREAD_SUPPORT_H
#define ROOTIO_THREAD_SUPPORT_H

#include <functional>
#include <memory>

#if defined(__MINGW32__) && !defined(_GLIBCXX_HAS_GTHREADS)
// The test above needs a standard header before it: _GLIBCXX_HAS_GTHREADS is set by libstdc++'s
// own configuration, which <functional> and <memory> bring in.
#define ROOTIO_WIN32_THREADS 1
#include <windows.h>
#else
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace rootio {

#if defined(ROOTIO_WIN32_THREADS)
// Not recursive: a thread that locks it twice blocks itself. The thread that locks it must also
// unlock it.
class pool_lock {
public:
   void lock() { AcquireSRWLockExclusive(&fLock); }
   void unlock() { ReleaseSRWLockExclusive(&fLock); }
   SRWLOCK *native() { return &fLock; }

private:
   SRWLOCK fLock = SRWLOCK_INIT;
};

// A wait can end without a notify, so callers test their condition again in a loop.
class pool_condition {
public:
   // Waits with the lock held, as std::condition_variable::wait does.
   void wait(pool_lock &lock) { SleepConditionVariableSRW(&fCond, lock.native(), INFINITE, 0); }
   void notify_one() { WakeConditionVariable(&fCond); }
   void notify_all() { WakeAllConditionVariable(&fCond); }

private:
   CONDITION_VARIABLE fCond = CONDITION_VARIABLE_INIT;
};

class pool_thread {
public:
   // The function lives on the heap so that the address given to the new thread stays the same
   // when the pool_thread is moved.
   explicit pool_thread(std::function<void()> run) : fRun(new std::function<void()>(std::move(run)))
   {
      fHandle = CreateThread(nullptr, 0, &pool_thread::start, fRun.get(), 0, nullptr);
   }
   pool_thread(pool_thread &&) = default;
   void join()
   {
      // Clearing the handle after closing it makes a second join do nothing.
      if (fHandle) {
         WaitForSingleObject(fHandle, INFINITE);
         CloseHandle(fHandle);
         fHandle = nullptr;
      }
   }

private:
   static DWORD WINAPI start(LPVOID run)
   {
      (*static_cast<std::function<void()> *>(run))();
      return 0;
   }
   std::unique_ptr<std::function<void()>> fRun;
   HANDLE fHandle = nullptr;
};

inline unsigned hardware_threads()
{
   SYSTEM_INFO info;
   GetSystemInfo(&info);
   return static_cast<unsigned>(info.dwNumberOfProcessors);
}
#else
class pool_lock {
public:
   void lock() { fMutex.lock(); }
   void unlock() { fMutex.unlock(); }
   std::mutex &native() { return fMutex; }

private:
   std::mutex fMutex;
};

// As with any standard condition variable, waits may end early and belong in a loop.
class pool_condition {
public:
   // Waits with the lock held, as std::condition_variable::wait does.
   void wait(pool_lock &lock)
   {
      // The caller already holds the mutex, so it is adopted, not locked again. The release
      // afterwards keeps held's destructor from unlocking what the caller still expects to own.
      std::unique_lock<std::mutex> held(lock.native(), std::adopt_lock);
      fCond.wait(held);
      held.release();
   }
   void notify_one() { fCond.notify_one(); }
   void notify_all() { fCond.notify_all(); }

private:
   std::condition_variable fCond;
};

class pool_thread {
public:
   explicit pool_thread(std::function<void()> run) : fThread(std::move(run)) {}
   void join() { fThread.join(); }

private:
   std::thread fThread;
};

// May be 0 where the number is unknown, so callers need a fallback.
inline unsigned hardware_threads() { return std::thread::hardware_concurrency(); }
#endif

// Holds the lock for a scope.
class pool_guard {
public:
   // Copying is ruled out because a second guard would unlock the same lock again.
   explicit pool_guard(pool_lock &lock) : fLock(lock) { fLock.lock(); }
   ~pool_guard() { fLock.unlock(); }
   pool_guard(const pool_guard &) = delete;
   pool_guard &operator=(const pool_guard &) = delete;

private:
   pool_lock &fLock;
};

} // namespace rootio

#endif
