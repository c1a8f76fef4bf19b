/*
 * Keeps one process-wide copy of the registry file in memory, guarded by a mutex and reread only
 * when the file's stamp changes. ReadStore refreshes the copy and hands it to the caller under the
 * mutex. WriteStore also takes an exclusive flock on a ".lock" file beside the store, refreshes so
 * the change applies to what other processes last wrote, and runs the change. When the change
 * reports one, WriteStore writes the whole tree to a temporary file and renames it over the store.
 * A store that could not be read completely is marked corrupt and refuses every change.
 */
#include "platform/base/registry_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/base/registry.h"

namespace qsbase::reg {
namespace {

// Identifies one version of the file: a rename always brings a new inode.
struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long mtimeSec = 0;
    long mtimeNsec = 0;

    // Every field takes part, so a new file, size or modification time makes Refresh read again.
    bool operator==(const Stamp &) const = default;
};

Stamp StampOf(const struct stat &st)
{
    return Stamp{true, st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

// All fields are used only under lock. loaded false makes the next Refresh rebuild the tree even
// when the stamp matches.
struct Store {
    std::mutex lock;
    std::string path;  // the file the tree was read from
    Stamp stamp;
    Tree tree;
    bool corrupt = false;
    bool loaded = false;
};

Store &TheStore()
{
    // pthread_atfork takes the lock before fork and releases it in both parent and child, so the
    // child never inherits it held by a thread it does not have.
    static Store *store = [] {
        auto *created = new Store;  // never destroyed: keys may be used while the process exits
        pthread_atfork([] { TheStore().lock.lock(); }, [] { TheStore().lock.unlock(); },
                       [] { TheStore().lock.unlock(); });
        return created;
    }();
    return *store;
}

// Computed on each call: QS_REGISTRY when set and non-empty, otherwise a path under $HOME, the
// password entry's directory, or /tmp. Refresh compares the result with store.path, so a changed
// variable switches files.
std::string StorePath()
{
    if (const char *path = std::getenv("QS_REGISTRY"); path != nullptr && path[0] != '\0')
        return path;
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd *user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config/quillstream/registry";
}

void Reset(Store &store, const std::string &path, const Stamp &stamp)
{
    store.path = path;
    store.stamp = stamp;
    store.tree = Tree{};
    store.corrupt = false;
    store.loaded = true;
}

// Reads exactly size bytes, retrying when interrupted. An end of file before that, as when the
// file shrank after fstat, fails.
bool ReadAll(int fd, std::size_t size, std::string *out)
{
    out->resize(size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, out->data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Brings the tree up to date with the file.
void Refresh(Store &store)
{
    std::string path = StorePath();
    struct stat st {};
    // A missing file is an empty store, not a corrupt one; the tree is rebuilt only when it was
    // not already the empty view of this path.
    if (stat(path.c_str(), &st) != 0) {
        if (!store.loaded || store.path != path || store.stamp.exists)
            Reset(store, path, Stamp{});
        return;
    }
    if (store.loaded && store.path == path && store.stamp == StampOf(st))
        return;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The stamp comes from fstat on the opened descriptor, so it matches the content read even if
    // the file was replaced after stat. A file that exists but cannot be opened counts as empty
    // and corrupt, so no write replaces it.
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0)
            close(fd);
        Reset(store, path, Stamp{});
        store.corrupt = true;
        return;
    }
    Reset(store, path, StampOf(st));
    std::string text;
    // A file over kMaxStoreFile is not read. After a partial parse the tree keeps what was read,
    // but corrupt blocks writes.
    if (static_cast<std::size_t>(st.st_size) > kMaxStoreFile ||
        !ReadAll(fd, static_cast<std::size_t>(st.st_size), &text))
        store.corrupt = true;
    else
        store.corrupt = !ParseTree(text, &store.tree);
    close(fd);
}

// Creates each directory above the file with mode 0700; starting at index 1 skips the root's
// slash. For "/h/u/r" it makes "/h" and "/h/u".
bool MakeParents(const std::string &path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool WriteFile(const std::string &path, const std::string &text)
{
    // Data is synced before the rename, and the rename replaces the file whole, so a reader sees
    // either the old text or the new text, never part of one.
    std::string temp = path + ".tmp" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    // close runs even after a failed write, and its result counts.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

}  // namespace

// read runs with the mutex held, so it must not call ReadStore or WriteStore. No flock is taken:
// since writes replace the file by rename, a read sees one whole version.
LONG ReadStore(const std::function<LONG(const Tree &)> &read)
{
    Store &store = TheStore();
    std::lock_guard<std::mutex> hold(store.lock);
    Refresh(store);
    return read(store.tree);
}

LONG WriteStore(const std::function<LONG(Tree &, bool *changed)> &change)
{
    Store &store = TheStore();
    std::lock_guard<std::mutex> hold(store.lock);
    std::string path = StorePath();
    // The lock file lives in the same directory, so that directory must exist first.
    if (!MakeParents(path))
        return ERROR_ACCESS_DENIED;
    int lockFd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return ERROR_ACCESS_DENIED;
    // Retries only while interrupted.
    while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    Refresh(store);
    // A corrupt store returns this without calling change.
    LONG result = ERROR_REGISTRY_CORRUPT;
    if (!store.corrupt) {
        bool changed = false;
        result = change(store.tree, &changed);
        if (result == ERROR_SUCCESS && changed) {
            struct stat st {};
            // Recording the stamp of the file just written spares the next Refresh from rereading
            // what is already in memory.
            if (WriteFile(path, FormatTree(store.tree)) && stat(path.c_str(), &st) == 0) {
                store.stamp = StampOf(st);
            } else {
                store.loaded = false;  // the file still holds the old store: read it again next time
                result = ERROR_REGISTRY_IO_FAILED;
            }
        }
    }
    flock(lockFd, LOCK_UN);
    close(lockFd);
    return result;
}

}  // namespace qsbase::reg
