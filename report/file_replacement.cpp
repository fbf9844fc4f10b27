// Files that replace an older one only when complete: written under a temporary name beside it.
#include "report/file_replacement.h"

#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/windows_api.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

unsigned long ProcessId() {
#if defined(_WIN32)
  return static_cast<unsigned long>(_getpid());
#else
  return static_cast<unsigned long>(getpid());
#endif
}

bool Writable(const std::string& path) {
#if defined(_WIN32)
  return _access(path.c_str(), 2) == 0;
#else
  return access(path.c_str(), W_OK) == 0;
#endif
}

// Data still in the system's buffers would be lost by a crash after the rename; some file systems
// also report a full disk or quota only here.
int FlushToDisk(FILE* stream) {
#if defined(_WIN32)
  return _commit(_fileno(stream)) == 0 ? 0 : errno;
#else
  if (fsync(fileno(stream)) == 0) return 0;
  // Nothing to flush to on these; the data is written.
  return errno == EINVAL || errno == EROFS || errno == ENOTSUP ? 0 : errno;
#endif
}

// Six letters that differ between processes and between calls; the exclusive open below settles
// any collision, so no random draw (which would disturb the run's own sequence) is needed.
std::string Suffix(unsigned attempt) {
  // Shared by the engines of the process, which may open files on several threads at once.
  static std::atomic<unsigned> counter{0};
  unsigned long long mix = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  mix ^= static_cast<unsigned long long>(ProcessId()) << 32;
  mix += 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1 + attempt);
  mix ^= mix >> 29;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (int i = 0; i < 6; ++i) {
    s += letters[mix % 36];
    mix /= 36;
  }
  return s;
}

// A new file, opened as fopen's "w+" would, failing with EEXIST when the name is taken.
FILE* CreateExclusive(const std::string& path) {
#if defined(_WIN32)
  // msvcrt.dll, the C runtime of MinGW programs, ignores an "x" in the mode: the open would not be exclusive.
  const int fd = _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_TRUNC, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  FILE* stream = _fdopen(fd, "w+");
  if (stream == nullptr) {
    const int error = errno;
    _close(fd);
    _unlink(path.c_str());
    errno = error;
  }
  return stream;
#else
  return std::fopen(path.c_str(), "w+x");
#endif
}

// Moves from over to, replacing a file already there in one step; an empty code on success.
std::error_code MoveOver(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  // The C library's rename does not replace an existing file here, and std::filesystem's depends on
  // the library; MoveFileEx does, in one step, and with write-through returns once the move is on disk.
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
  std::error_code ec;
  fs::rename(from, to, ec);
  return ec;
#endif
}

// A new file beside target, opened "w+" and exclusively, so fopen gives it its usual permissions.
FILE* CreateBeside(const std::string& target, std::string* temporary) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    *temporary = target + ".tmp-" + Suffix(attempt);
    FILE* stream = CreateExclusive(*temporary);
    if (stream == nullptr && errno == ENAMETOOLONG) {
      // The target's own name leaves no room for a suffix.
      *temporary = (fs::path(target).parent_path() / (".ovelo.tmp-" + Suffix(attempt))).string();
      stream = CreateExclusive(*temporary);
    }
    if (stream != nullptr) {
#if !defined(_WIN32)
      // Held while the file is open, so that another run can tell a live writer from a killed one.
      if (flock(fileno(stream), LOCK_EX | LOCK_NB) != 0) {
        // A file system without locks: the age rule alone then keeps the file from others.
      }
#endif
      return stream;
    }
    if (errno != EEXIST) break;
  }
  temporary->clear();
  return nullptr;
}

// Temporary files and commit backups are named target + one of these + six letters or digits.
const char* const kLeftoverMarks[] = {".tmp-", ".old-"};

bool IsLeftoverOf(const std::string& file_name, const std::string& target_name) {
  for (const char* mark : kLeftoverMarks) {
    const std::string prefix = target_name + mark;
    if (file_name.size() != prefix.size() + 6 || file_name.compare(0, prefix.size(), prefix) != 0) continue;
    bool letters = true;
    for (size_t i = prefix.size(); i < file_name.size(); ++i) {
      const char c = file_name[i];
      letters = letters && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    }
    if (letters) return true;
  }
  return false;
}

// Removes the file when no process holds it open for writing.
void RemoveWhenAbandoned(const fs::path& path) {
#if defined(_WIN32)
  // A file another process has open cannot be removed here.
  _unlink(path.string().c_str());
#else
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  // The writer's lock is released when it ends, however it ends.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(path.c_str());
  close(fd);
#endif
}

// What a killed run left beside target: files older than a minute (a live writer's new file may not
// be locked yet) that nobody holds.
void RemoveLeftovers(const std::string& target) {
  const fs::path target_path(target);
  const std::string target_name = target_path.filename().string();
  if (target_name.empty()) return;
  fs::path folder = target_path.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (!IsLeftoverOf(path.filename().string(), target_name)) continue;
    std::error_code status_error;
    if (!fs::is_regular_file(fs::symlink_status(path, status_error))) continue;
    const auto written = fs::last_write_time(path, status_error);
    if (status_error || now - written < std::chrono::minutes(1)) continue;
    RemoveWhenAbandoned(path);
  }
}

void RemoveQuietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

bool OvReplacementOpen(const char* name, OvReplacement* file) {
  *file = OvReplacement();
  file->name = name;
  file->target = name;
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(file->target, ec))) {
    // The link stays; the file it points to is the one replaced.
    fs::path resolved = fs::canonical(file->target, ec);
    if (!ec) file->target = resolved.string();
  }
  const fs::file_status status = fs::status(file->target, ec);
  const bool exists = fs::exists(status);
  if ((exists && !fs::is_regular_file(status)) || fs::is_symlink(fs::symlink_status(file->target, ec))) {
    // A device such as /dev/null, a pipe, a dangling link: nothing there to keep, and a rename
    // would put a plain file in its place.
    file->target.clear();
    file->stream = std::fopen(name, "w+");
    return file->stream != nullptr;
  }
  if (exists && !Writable(file->target)) {
    errno = EACCES;
    return false;
  }
  RemoveLeftovers(file->target);
  file->stream = CreateBeside(file->target, &file->temporary);
  if (file->stream == nullptr) return false;
  if (exists) {
    // As fopen on the existing file would have left it.
    fs::permissions(file->temporary, status.permissions(), ec);
  }
  return true;
}

bool OvReplacementFinish(OvReplacement* file, std::string* why) {
  if (file->stream == nullptr) return true;
  int error = file->write_error;
  if (std::fflush(file->stream) != 0 && error == 0) error = errno;
  if (std::ferror(file->stream) && error == 0) error = EIO;
  if (error == 0 && !file->temporary.empty()) error = FlushToDisk(file->stream);
  if (std::fclose(file->stream) != 0 && error == 0) error = errno;
  file->stream = nullptr;
  if (error == 0) return true;
  *why = std::strerror(error);
  if (!file->temporary.empty()) RemoveQuietly(file->temporary);
  file->temporary.clear();
  return false;
}

bool OvReplacementCommit(OvReplacement* file, std::string* why) {
  OvReplacement* files[] = {file};
  return OvReplacementFinish(file, why) && OvReplacementCommitAll(files, 1, why);
}

bool OvReplacementCommitAll(OvReplacement* const* files, size_t count, std::string* why) {
  struct Moved {
    OvReplacement* file;
    bool had_older;
    std::string backup;  // a copy of the older file while later moves may still fail
  };
  std::vector<Moved> moved;
  std::string failure;
  for (size_t i = 0; i < count && failure.empty(); ++i) {
    OvReplacement* file = files[i];
    if (file->temporary.empty()) continue;
    std::error_code ec;
    Moved m{file, fs::exists(file->target, ec), std::string()};
    bool later = false;
    for (size_t j = i + 1; j < count; ++j) later = later || !files[j]->temporary.empty();
    if (m.had_older && later) {
      for (unsigned attempt = 0; attempt < 100 && m.backup.empty(); ++attempt) {
        std::string backup = file->target + ".old-" + Suffix(attempt);
        if (fs::exists(backup, ec)) continue;
        fs::create_hard_link(file->target, backup, ec);
        if (ec) fs::copy_file(file->target, backup, ec);
        if (!ec) m.backup = backup;
        else break;
      }
    }
    ec = MoveOver(file->temporary, file->target);
    if (ec) {
      failure = file->name + ": " + ec.message();
      break;
    }
    file->temporary.clear();
    moved.push_back(m);
  }
  std::vector<std::string> kept;  // replaced files whose older file could not be brought back
  if (!failure.empty()) {
    for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
      std::error_code ec;
      if (!m->backup.empty()) ec = MoveOver(m->backup, m->file->target);
      else if (!m->had_older) fs::remove(m->file->target, ec);
      else ec = std::make_error_code(std::errc::operation_not_supported);
      if (ec) kept.push_back(m->file->name);
      else m->backup.clear();
    }
  }
  for (const Moved& m : moved) {
    if (!m.backup.empty()) RemoveQuietly(m.backup);
  }
  for (size_t i = 0; i < count; ++i) {
    if (!files[i]->temporary.empty()) RemoveQuietly(files[i]->temporary);
    files[i]->temporary.clear();
  }
  if (failure.empty()) return true;
  *why = failure;
  for (const std::string& name : kept) *why += "; " + name + " was replaced all the same";
  return false;
}

bool OvSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (fs::equivalent(a, b, ec) && !ec) return true;
  const bool both_exist = fs::exists(a, ec) && fs::exists(b, ec);
  if (both_exist) return false;
  fs::path pa = fs::weakly_canonical(fs::absolute(a, ec), ec);
  if (ec) return false;
  fs::path pb = fs::weakly_canonical(fs::absolute(b, ec), ec);
  if (ec) return false;
  return pa.lexically_normal() == pb.lexically_normal();
}

void OvReplacementAbandon(OvReplacement* file, bool keep_partial) {
  if (file->stream != nullptr) std::fclose(file->stream);
  file->stream = nullptr;
  if (file->temporary.empty()) return;
  std::error_code ec;
  if (keep_partial) ec = MoveOver(file->temporary, file->name + ".partial");
  if (!keep_partial || ec) RemoveQuietly(file->temporary);
  file->temporary.clear();
}
