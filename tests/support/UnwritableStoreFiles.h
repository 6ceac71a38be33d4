/*
 * Puts a shim in front of SQLite's default file system that passes calls on to the real one until
 * a living guard object makes it refuse. Each handle SQLite holds is a File with the real handle
 * right behind it. The guard and the file methods share one flag and one list of mapped index
 * regions, and a mutex keeps the two in step. Handles opened before the shim is registered go
 * straight to the real file system and are not affected.
 */
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace mirn::test {

// Every SQLite file of the process turns unwritable under the running program, as files made immutable
// are: while one of these lives, writes, truncations and size hints fail with EPERM (SQLITE_IOERR_WRITE
// and its kin), no new page of a WAL index is mapped (SQLITE_IOERR_SHMSIZE), and the pages already
// mapped turn read-only, so that a write to one ends the process, as the kernel ends it with SIGBUS for
// a mapped immutable file. Files the program writes itself are untouched. SQLite's default file system
// from `install()` on: install it before the stores are opened.
class UnwritableStoreFiles {
public:
    static void install();

    UnwritableStoreFiles()
    {
        install();
        // Held across the flag and the loop, so a mapping made on another thread is either listed
        // in time to be protected here or sees the flag and is refused.
        std::lock_guard lock(mappedMutex());
        refusing().store(true);
        for (const Mapped& region : mapped())
            ::mprotect(region.pages, region.size, PROT_READ);
    }
    ~UnwritableStoreFiles()
    {
        // Pages become writable before the flag clears, so a connection whose writes pass again
        // also finds its index writable. The flag is one bool, not a count: with two guards alive,
        // the first to go ends the refusal for both.
        std::lock_guard lock(mappedMutex());
        for (const Mapped& region : mapped())
            ::mprotect(region.pages, region.size, PROT_READ | PROT_WRITE);
        refusing().store(false);
    }
    UnwritableStoreFiles(const UnwritableStoreFiles&) = delete;
    UnwritableStoreFiles& operator=(const UnwritableStoreFiles&) = delete;

    // How many pages of a WAL index are mapped now.
    static std::size_t mappedIndexRegions()
    {
        std::lock_guard lock(mappedMutex());
        return mapped().size();
    }

private:
    // The base must stay the first member, since SQLite hands back a sqlite3_file pointer that
    // real() casts to this struct.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;  // follows this struct
    };
    // One index region as handed to one connection; the file is the shim's handle, by which
    // shmUnmap finds its entries.
    struct Mapped {
        sqlite3_file* file;
        void* pages;
        size_t size;
    };

    static std::atomic<bool>& refusing()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::mutex& mappedMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Mapped>& mapped()
    {
        static std::vector<Mapped> regions;
        return regions;
    }
    static sqlite3_vfs*& realVfs()
    {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
    // The real file system is not called on a refusal, so errno has to be set here.
    static int refused(int code)
    {
        errno = EPERM;
        return code;
    }

    static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
    {
        return real(f)->pMethods->xRead(real(f), data, amount, offset);
    }
    static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
    {
        return refusing() ? refused(SQLITE_IOERR_WRITE) : real(f)->pMethods->xWrite(real(f), data, amount, offset);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size)
    {
        return refusing() ? refused(SQLITE_IOERR_TRUNCATE) : real(f)->pMethods->xTruncate(real(f), size);
    }
    static int sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
    static int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
    static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int checkReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
    static int fileControl(sqlite3_file* f, int op, void* arg)
    {
        // Other opcodes reach the real file even while refusing.
        if (refusing() && op == SQLITE_FCNTL_SIZE_HINT)
            return refused(SQLITE_IOERR_TRUNCATE);
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    static int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
    {
        // Covers both the check of the flag and the push below, matching the lock in the
        // constructor.
        std::lock_guard lock(mappedMutex());
        if (refusing()) {
            *out = nullptr;
            return refused(SQLITE_IOERR_SHMSIZE);
        }
        const int rc = real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
        // SQLite may ask without extend for a region that does not exist yet; that gives SQLITE_OK
        // with a null pointer, and there is nothing to protect.
        if (rc == SQLITE_OK && *out)
            mapped().push_back({f, const_cast<void*>(*out), static_cast<size_t>(size)});
        return rc;
    }
    static int shmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
    static void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file* f, int remove)
    {
        {
            // Entries go before the real unmap, because a later mprotect on released addresses
            // could hit memory that has since been reused. The inner block frees the mutex before
            // the real call.
            std::lock_guard lock(mappedMutex());
            std::erase_if(mapped(), [f](const Mapped& region) { return region.file == f; });
        }
        return real(f)->pMethods->xShmUnmap(real(f), remove);
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        // Version 2 includes the shared memory methods that WAL needs. The two null entries are
        // version 3's fetch methods; without them SQLite does no memory-mapped reads of the
        // database that would bypass this table.
        static const sqlite3_io_methods methods = {
            2, &close, &read, &write, &truncate, &sync, &fileSize, &lock, &unlock, &checkReservedLock, &fileControl,
            &sectorSize, &deviceCharacteristics, &shmMap, &shmLock, &shmBarrier, &shmUnmap, nullptr, nullptr,
        };
        auto* ours = reinterpret_cast<File*>(file);
        // The real handle starts sizeof(File) bytes in, in the extra room that install() asks for
        // through szOsFile.
        ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
        std::memset(ours->real, 0, static_cast<size_t>(realVfs()->szOsFile));
        const int rc = realVfs()->xOpen(realVfs(), name, ours->real, flags, outFlags);
        // SQLite closes a handle whose pMethods is set, so it stays null when the real open
        // failed.
        ours->base.pMethods = rc == SQLITE_OK && ours->real->pMethods ? &methods : nullptr;
        return rc;
    }
};

inline void UnwritableStoreFiles::install()
{
    static sqlite3_vfs vfs = [] {
        // Must run before the registration below: afterwards the default is this shim, and
        // forwarding to it would call open without end.
        realVfs() = sqlite3_vfs_find(nullptr);
        sqlite3_vfs made = *realVfs();
        made.zName = "mirn-unwritable-files";
        made.szOsFile = static_cast<int>(sizeof(File)) + realVfs()->szOsFile;
        made.pAppData = nullptr;
        // Only opening is replaced. The copied entries, such as deleting a file, remain the real
        // file system's and are not refused.
        made.xOpen = &open;
        return made;
    }();
    static const bool registered = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    (void)registered;
}

}  // namespace mirn::test
