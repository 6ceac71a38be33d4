#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace mirn::test {

// The disk under every SQLite file of the process fills up: while one of these lives, a write that would
// make a database file or its log longer fails as a full disk fails it (SQLITE_FULL, "database or disk
// is full"); writes inside a file's present length still go through, as they do on a full disk. Files
// the program writes itself are untouched. SQLite's default file system from `install()` on, in front of
// the real one: install it before the stores whose disk fills up are opened.
class FullStoreDisk {
public:
    static void install();

    FullStoreDisk()
    {
        install();
        full().store(true);
    }
    ~FullStoreDisk() { full().store(false); }
    FullStoreDisk(const FullStoreDisk&) = delete;
    FullStoreDisk& operator=(const FullStoreDisk&) = delete;

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;  // follows this struct
    };

    static std::atomic<bool>& full()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static sqlite3_vfs*& realVfs()
    {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
    {
        return real(f)->pMethods->xRead(real(f), data, amount, offset);
    }
    static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
    {
        sqlite3_int64 size = 0;
        if (full() && real(f)->pMethods->xFileSize(real(f), &size) == SQLITE_OK && offset + amount > size)
            return SQLITE_FULL;
        return real(f)->pMethods->xWrite(real(f), data, amount, offset);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size)
    {
        sqlite3_int64 now = 0;
        if (full() && real(f)->pMethods->xFileSize(real(f), &now) == SQLITE_OK && size > now)
            return SQLITE_FULL;
        return real(f)->pMethods->xTruncate(real(f), size);
    }
    static int sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
    static int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
    static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int checkReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
    static int fileControl(sqlite3_file* f, int op, void* arg)
    {
        // A size hint would grow the file ahead of the write.
        if (full() && op == SQLITE_FCNTL_SIZE_HINT)
            return SQLITE_FULL;
        return real(f)->pMethods->xFileControl(real(f), op, arg);
    }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    static int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
    {
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    }
    static int shmLock(sqlite3_file* f, int offset, int n, int flags) { return real(f)->pMethods->xShmLock(real(f), offset, n, flags); }
    static void shmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file* f, int remove) { return real(f)->pMethods->xShmUnmap(real(f), remove); }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
    {
        static const sqlite3_io_methods methods = {
            2, &close, &read, &write, &truncate, &sync, &fileSize, &lock, &unlock, &checkReservedLock, &fileControl,
            &sectorSize, &deviceCharacteristics, &shmMap, &shmLock, &shmBarrier, &shmUnmap, nullptr, nullptr,
        };
        auto* ours = reinterpret_cast<File*>(file);
        ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
        std::memset(ours->real, 0, static_cast<size_t>(realVfs()->szOsFile));
        const int rc = realVfs()->xOpen(realVfs(), name, ours->real, flags, outFlags);
        ours->base.pMethods = rc == SQLITE_OK && ours->real->pMethods ? &methods : nullptr;
        return rc;
    }

};

inline void FullStoreDisk::install()
{
    {
        static sqlite3_vfs vfs = [] {
            realVfs() = sqlite3_vfs_find(nullptr);
            sqlite3_vfs made = *realVfs();
            made.zName = "mirn-full-disk";
            made.szOsFile = static_cast<int>(sizeof(File)) + realVfs()->szOsFile;
            made.pAppData = nullptr;
            made.xOpen = &open;
            // The rest (delete, access, full pathname, randomness, time) are the real ones, which ignore
            // the vfs they are handed.
            return made;
        }();
        static const bool registered = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
        (void)registered;
    }
}

}  // namespace mirn::test
