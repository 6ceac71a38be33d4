#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace mirn::test {

// A disk that refuses to sync, as a failing one or a file system that cannot keep what it is given does:
// while one of these lives, every fsync of a SQLite file fails with EIO (SQLITE_IOERR_FSYNC), and the
// shared memory of a WAL index maps pages nobody backs, so that the first touch ends the process with
// SIGBUS, as it does on such a disk. SQLite's default file system from `install()` on, in front of the
// one that was the default: install it before the stores on that disk are opened.
class UnsyncedDisk {
public:
    static void install();

    UnsyncedDisk()
    {
        install();
        refusing().store(true);
    }
    ~UnsyncedDisk() { refusing().store(false); }
    UnsyncedDisk(const UnsyncedDisk&) = delete;
    UnsyncedDisk& operator=(const UnsyncedDisk&) = delete;

    // How often a connection asked for the mapped index while the disk refused.
    static int indexMappings() { return mappings().load(); }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;  // follows this struct
    };

    static std::atomic<bool>& refusing()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::atomic<int>& mappings()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static sqlite3_vfs*& realVfs()
    {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
    // Pages of an empty file: mapped, never backed.
    static void* unbackedPages(int size)
    {
        const int fd = ::memfd_create("unsynced-disk-shm", MFD_CLOEXEC);
        void* pages = fd >= 0 ? ::mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (fd >= 0)
            ::close(fd);
        return pages == MAP_FAILED ? nullptr : pages;
    }

    static int close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
    static int read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset)
    {
        return real(f)->pMethods->xRead(real(f), data, amount, offset);
    }
    static int write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
    {
        return real(f)->pMethods->xWrite(real(f), data, amount, offset);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
    static int sync(sqlite3_file* f, int flags)
    {
        if (refusing()) {
            errno = EIO;
            return SQLITE_IOERR_FSYNC;
        }
        return real(f)->pMethods->xSync(real(f), flags);
    }
    static int fileSize(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
    static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int checkReservedLock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
    static int fileControl(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
    static int sectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
    static int shmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
    {
        if (refusing()) {
            ++mappings();
            *out = unbackedPages(size);
            return *out ? SQLITE_OK : SQLITE_IOERR_SHMMAP;
        }
        return real(f)->pMethods->xShmMap(real(f), region, size, extend, out);
    }
    static int shmLock(sqlite3_file* f, int offset, int n, int flags)
    {
        return refusing() ? SQLITE_OK : real(f)->pMethods->xShmLock(real(f), offset, n, flags);
    }
    static void shmBarrier(sqlite3_file* f)
    {
        if (!refusing())
            real(f)->pMethods->xShmBarrier(real(f));
    }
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

inline void UnsyncedDisk::install()
{
    static sqlite3_vfs vfs = [] {
        realVfs() = sqlite3_vfs_find(nullptr);
        sqlite3_vfs made = *realVfs();
        made.zName = "mirn-unsynced-disk";
        made.szOsFile = static_cast<int>(sizeof(File)) + realVfs()->szOsFile;
        made.pAppData = nullptr;
        made.xOpen = &open;
        return made;
    }();
    static const bool registered = sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
    (void)registered;
}

}  // namespace mirn::test
