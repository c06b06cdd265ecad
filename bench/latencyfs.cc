// latencyfs: a read-only mirror of a directory that waits a set time in
// every request it answers, as a file server across a network does, and
// counts the requests by kind.
//
//   latencyfs [--delay-us=N] [--counts=FILE] [--threads=N] [--rule=RULE]...
//             SOURCE MOUNTPOINT [-f] [-o option,...]
//
// Nothing is cached by the kernel: entries and attributes time out at once,
// files are opened for direct I/O and directories without the page cache,
// so every lookup, status query and directory read of a client is one
// request here. Directories are read with plain READDIR (no READDIRPLUS is
// offered): a client that needs an entry's status asks for it, as it asks a
// share.
//
// Requests are served on up to --threads threads at once (default 128), so
// clients that issue requests from many threads see them overlap, as a
// server serves many at once.
//
// On SIGUSR1 the counts since the last SIGUSR1 are written to FILE (first
// to FILE.tmp, then renamed, so a reader never sees half of it) and set to
// zero; its first line is "seq N", N counting the signals. At unmount the
// counts since the last signal are written there once more, with "final",
// and to standard error.
//
// Each --rule makes chosen requests fail with a chosen errno, never be
// answered, or show a directory as a link (fault_rules.h says how a rule
// reads); a request a rule catches is counted and waits as any other.
// Built with: g++ -std=c++17 -O2 latencyfs.cc fault_rules.cc
//             $(pkg-config --cflags --libs fuse3) -pthread

#define FUSE_USE_VERSION 312

#include <fuse_lowlevel.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "fault_rules.h"

namespace {

enum Kind {
  kLookup, kForget, kGetattr, kReadlink, kOpen, kRead, kFlush, kRelease,
  kOpendir, kReaddir, kReleasedir, kStatfs, kGetxattr, kListxattr, kAccess,
  kKinds
};
const char* const kKindNames[kKinds] = {
  "lookup", "forget", "getattr", "readlink", "open", "read", "flush",
  "release", "opendir", "readdir", "releasedir", "statfs", "getxattr",
  "listxattr", "access"};

std::atomic<unsigned long> counts[kKinds];
std::string source_root;
std::string counts_path;
long delay_ns = 0;
std::mutex dump_lock;
unsigned long dump_seq = 0;

// Inode numbers are indices into one table of paths relative to the
// source; an inode is never forgotten (the mirrored trees are small).
std::mutex inode_lock;
std::vector<std::string> inode_paths = {"", ""};  // 0 unused, 1 the root
std::unordered_map<std::string, fuse_ino_t> inode_of = {{"", 1}};

std::string relative_path(fuse_ino_t ino) {
  std::lock_guard<std::mutex> hold(inode_lock);
  return ino < inode_paths.size() ? inode_paths[ino] : std::string();
}

fuse_ino_t inode_for(const std::string& path) {
  std::lock_guard<std::mutex> hold(inode_lock);
  auto found = inode_of.find(path);
  if (found != inode_of.end()) return found->second;
  inode_paths.push_back(path);
  fuse_ino_t ino = inode_paths.size() - 1;
  inode_of.emplace(path, ino);
  return ino;
}

std::string full_path(fuse_ino_t ino) {
  return source_root + relative_path(ino);
}

// Every request that gets an answer is counted and waits first.
void serve(Kind kind) {
  counts[kind].fetch_add(1, std::memory_order_relaxed);
  if (delay_ns > 0) {
    timespec wait = {delay_ns / 1000000000, delay_ns % 1000000000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }
}

// Requests a rule leaves unanswered: kept, never replied to, so that the
// client waits until the mount is aborted or the file system ends.
std::mutex hung_lock;
std::vector<fuse_req_t> hung;

// Serves a request of KIND on PATH (below the source): counts it, waits,
// and applies the first rule that matches it. True when the request is
// answered (failed) or left unanswered here; with a link rule, false and
// the link's target in LINK_TARGET (where the caller passes one).
bool faulted(fuse_req_t req, Kind kind, const std::string& path,
             std::string* link_target = nullptr) {
  serve(kind);
  if (!fault_rules::Any()) return false;
  fault_rules::Decision decision =
      fault_rules::Decide(kKindNames[kind], path);
  switch (decision.action) {
    case fault_rules::Action::kFail:
      fuse_reply_err(req, decision.error);
      return true;
    case fault_rules::Action::kHang: {
      std::lock_guard<std::mutex> hold(hung_lock);
      hung.push_back(req);
      return true;
    }
    case fault_rules::Action::kLink:
      if (link_target) *link_target = decision.link_target;
      return false;
    case fault_rules::Action::kAnswer:
      break;
  }
  return false;
}

// STATUS made that of a symbolic link to TARGET, as a link rule shows it.
void show_as_link(struct stat& status, const std::string& target) {
  status.st_mode = S_IFLNK | 0777;
  status.st_size = static_cast<off_t>(target.size());
  status.st_nlink = 1;
  status.st_blocks = 0;
}

// Writes the counts since the last call to counts_path and sets them to
// zero; with FINAL, also to standard error.
void dump_counts(bool final) {
  std::lock_guard<std::mutex> hold(dump_lock);
  unsigned long taken[kKinds];
  unsigned long total = 0;
  for (int kind = 0; kind < kKinds; ++kind) {
    taken[kind] = counts[kind].exchange(0);
    total += taken[kind];
  }
  if (!final) ++dump_seq;
  std::string text = "seq " + std::to_string(dump_seq) + "\n";
  for (int kind = 0; kind < kKinds; ++kind)
    text += std::string(kKindNames[kind]) + " " + std::to_string(taken[kind]) + "\n";
  text += "total " + std::to_string(total) + "\n";
  if (final) {
    text += "final\n";
    fputs(text.c_str(), stderr);
  }
  if (counts_path.empty()) return;
  std::string temporary = counts_path + ".tmp";
  FILE* out = fopen(temporary.c_str(), "w");
  if (!out) return;
  fputs(text.c_str(), out);
  if (fclose(out) == 0) rename(temporary.c_str(), counts_path.c_str());
}

// SIGUSR1 is blocked in every thread (the mask is set before the session's
// threads start) and taken here, where writing a file is safe.
void signal_thread(sigset_t set) {
  for (;;) {
    int signal_number = 0;
    if (sigwait(&set, &signal_number) == 0) dump_counts(false);
  }
}

void fill_entry(fuse_entry_param* entry, const std::string& path,
                const struct stat& status) {
  memset(entry, 0, sizeof *entry);
  entry->ino = inode_for(path);
  entry->attr = status;
  entry->attr_timeout = 0;
  entry->entry_timeout = 0;
}

void do_lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  std::string path = relative_path(parent) + "/" + name;
  std::string link;
  if (faulted(req, kLookup, path, &link)) return;
  struct stat status;
  if (lstat((source_root + path).c_str(), &status) != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  if (!link.empty()) show_as_link(status, link);
  fuse_entry_param entry;
  fill_entry(&entry, path, status);
  fuse_reply_entry(req, &entry);
}

void do_forget(fuse_req_t req, fuse_ino_t, uint64_t) {
  counts[kForget].fetch_add(1, std::memory_order_relaxed);
  fuse_reply_none(req);
}

void do_forget_multi(fuse_req_t req, size_t, fuse_forget_data*) {
  counts[kForget].fetch_add(1, std::memory_order_relaxed);
  fuse_reply_none(req);
}

void do_getattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info*) {
  std::string link;
  if (faulted(req, kGetattr, relative_path(ino), &link)) return;
  struct stat status;
  if (lstat(full_path(ino).c_str(), &status) != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  if (!link.empty()) show_as_link(status, link);
  fuse_reply_attr(req, &status, 0);
}

void do_readlink(fuse_req_t req, fuse_ino_t ino) {
  std::string link;
  if (faulted(req, kReadlink, relative_path(ino), &link)) return;
  if (!link.empty()) {
    fuse_reply_readlink(req, link.c_str());
    return;
  }
  char target[PATH_MAX + 1];
  ssize_t length = readlink(full_path(ino).c_str(), target, PATH_MAX);
  if (length < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  target[length] = '\0';
  fuse_reply_readlink(req, target);
}

struct Directory {
  struct Entry {
    std::string name;
    ino_t ino;
    unsigned char type;
  };
  std::vector<Entry> entries;
};

void do_opendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* info) {
  if (faulted(req, kOpendir, relative_path(ino))) return;
  DIR* stream = opendir(full_path(ino).c_str());
  if (!stream) {
    fuse_reply_err(req, errno);
    return;
  }
  auto* directory = new Directory;
  while (dirent* entry = readdir(stream))
    directory->entries.push_back({entry->d_name, entry->d_ino, entry->d_type});
  closedir(stream);
  info->fh = reinterpret_cast<uint64_t>(directory);
  info->cache_readdir = 0;
  info->keep_cache = 0;
  fuse_reply_open(req, info);
}

void do_readdir(fuse_req_t req, fuse_ino_t ino, size_t size, off_t offset,
                fuse_file_info* info) {
  if (faulted(req, kReaddir, relative_path(ino))) return;
  auto* directory = reinterpret_cast<Directory*>(info->fh);
  std::vector<char> buffer(size);
  size_t used = 0;
  for (size_t index = offset; index < directory->entries.size(); ++index) {
    const Directory::Entry& entry = directory->entries[index];
    struct stat status;
    memset(&status, 0, sizeof status);
    status.st_ino = entry.ino;
    status.st_mode = DTTOIF(entry.type);
    size_t need = fuse_add_direntry(req, buffer.data() + used, size - used,
                                    entry.name.c_str(), &status, index + 1);
    if (need > size - used) break;
    used += need;
  }
  fuse_reply_buf(req, buffer.data(), used);
}

void do_releasedir(fuse_req_t req, fuse_ino_t, fuse_file_info* info) {
  serve(kReleasedir);
  delete reinterpret_cast<Directory*>(info->fh);
  fuse_reply_err(req, 0);
}

void do_open(fuse_req_t req, fuse_ino_t ino, fuse_file_info* info) {
  if (faulted(req, kOpen, relative_path(ino))) return;
  if ((info->flags & O_ACCMODE) != O_RDONLY) {
    fuse_reply_err(req, EROFS);
    return;
  }
  int fd = open(full_path(ino).c_str(), O_RDONLY);
  if (fd < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  info->fh = fd;
  info->direct_io = 1;
  info->keep_cache = 0;
  fuse_reply_open(req, info);
}

void do_read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset,
             fuse_file_info* info) {
  serve(kRead);
  std::vector<char> buffer(size);
  ssize_t got = pread(static_cast<int>(info->fh), buffer.data(), size, offset);
  if (got < 0) {
    fuse_reply_err(req, errno);
    return;
  }
  fuse_reply_buf(req, buffer.data(), got);
}

void do_flush(fuse_req_t req, fuse_ino_t, fuse_file_info*) {
  serve(kFlush);
  fuse_reply_err(req, 0);
}

void do_release(fuse_req_t req, fuse_ino_t, fuse_file_info* info) {
  serve(kRelease);
  close(static_cast<int>(info->fh));
  fuse_reply_err(req, 0);
}

void do_statfs(fuse_req_t req, fuse_ino_t) {
  serve(kStatfs);
  struct statvfs status;
  if (statvfs(source_root.c_str(), &status) != 0) {
    fuse_reply_err(req, errno);
    return;
  }
  fuse_reply_statfs(req, &status);
}

// The extended attributes are mirrored too: Wine and the native dirsweep
// read user.DOSATTRIB for the hidden flag.
void reply_xattr_result(fuse_req_t req, ssize_t length, size_t size,
                        const std::vector<char>& buffer) {
  if (length < 0)
    fuse_reply_err(req, errno);
  else if (size == 0)
    fuse_reply_xattr(req, length);
  else
    fuse_reply_buf(req, buffer.data(), length);
}

void do_getxattr(fuse_req_t req, fuse_ino_t ino, const char* name,
                 size_t size) {
  if (faulted(req, kGetxattr, relative_path(ino))) return;
  std::vector<char> buffer(size);
  ssize_t length = lgetxattr(full_path(ino).c_str(), name,
                             size ? buffer.data() : nullptr, size);
  reply_xattr_result(req, length, size, buffer);
}

void do_listxattr(fuse_req_t req, fuse_ino_t ino, size_t size) {
  if (faulted(req, kListxattr, relative_path(ino))) return;
  std::vector<char> buffer(size);
  ssize_t length = llistxattr(full_path(ino).c_str(),
                              size ? buffer.data() : nullptr, size);
  reply_xattr_result(req, length, size, buffer);
}

void do_access(fuse_req_t req, fuse_ino_t ino, int mask) {
  if (faulted(req, kAccess, relative_path(ino))) return;
  fuse_reply_err(req, access(full_path(ino).c_str(), mask) == 0 ? 0 : errno);
}

void do_init(void*, fuse_conn_info* connection) {
  // No READDIRPLUS (a lookup for each entry listed), no page cache of
  // directories, and several lookups in one directory at a time.
  connection->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO |
                        FUSE_CAP_CACHE_SYMLINKS);
  if (connection->capable & FUSE_CAP_PARALLEL_DIROPS)
    connection->want |= FUSE_CAP_PARALLEL_DIROPS;
}

int usage(const char* program) {
  fprintf(stderr,
          "usage: %s [--delay-us=N] [--counts=FILE] [--threads=N] "
          "[--rule=KINDS:PATTERN:ACTION]... SOURCE MOUNTPOINT [-f] "
          "[-o option,...]\n",
          program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 128;
  std::vector<char*> passed = {argv[0]};
  for (int index = 1; index < argc; ++index) {
    const char* arg = argv[index];
    if (strncmp(arg, "--delay-us=", 11) == 0) {
      delay_ns = strtol(arg + 11, nullptr, 10) * 1000L;
    } else if (strncmp(arg, "--counts=", 9) == 0) {
      counts_path = arg + 9;
    } else if (strncmp(arg, "--rule=", 7) == 0) {
      std::string problem;
      if (!fault_rules::Add(arg + 7, problem)) {
        fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
        return 2;
      }
    } else if (strncmp(arg, "--threads=", 10) == 0) {
      threads = static_cast<unsigned>(strtoul(arg + 10, nullptr, 10));
    } else if (arg[0] != '-' && source_root.empty() &&
               (index == 1 || strcmp(argv[index - 1], "-o") != 0)) {
      char* resolved = realpath(arg, nullptr);
      if (!resolved) {
        perror(arg);
        return 1;
      }
      source_root = resolved;
      free(resolved);
    } else {
      passed.push_back(argv[index]);
    }
  }
  if (source_root.empty() || threads == 0) return usage(argv[0]);
  if (source_root == "/") source_root.clear();  // paths begin with '/'

  // Read-only, and the kernel neither checks permissions itself nor caches.
  passed.push_back(const_cast<char*>("-o"));
  passed.push_back(const_cast<char*>("ro,fsname=latencyfs"));
  passed.push_back(nullptr);
  fuse_args args = FUSE_ARGS_INIT(static_cast<int>(passed.size() - 1),
                                  passed.data());
  fuse_cmdline_opts options;
  if (fuse_parse_cmdline(&args, &options) != 0) return usage(argv[0]);
  if (!options.mountpoint) return usage(argv[0]);

  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(signal_thread, set).detach();

  fuse_lowlevel_ops operations;
  memset(&operations, 0, sizeof operations);
  operations.init = do_init;
  operations.lookup = do_lookup;
  operations.forget = do_forget;
  operations.forget_multi = do_forget_multi;
  operations.getattr = do_getattr;
  operations.readlink = do_readlink;
  operations.open = do_open;
  operations.read = do_read;
  operations.flush = do_flush;
  operations.release = do_release;
  operations.opendir = do_opendir;
  operations.readdir = do_readdir;
  operations.releasedir = do_releasedir;
  operations.statfs = do_statfs;
  operations.getxattr = do_getxattr;
  operations.listxattr = do_listxattr;
  operations.access = do_access;

  int result = 1;
  fuse_session* session =
      fuse_session_new(&args, &operations, sizeof operations, nullptr);
  if (session && fuse_set_signal_handlers(session) == 0) {
    if (fuse_session_mount(session, options.mountpoint) == 0) {
      if (options.foreground || fuse_daemonize(0) == 0) {
        fuse_loop_config* config = fuse_loop_cfg_create();
        fuse_loop_cfg_set_max_threads(config, threads);
        fuse_loop_cfg_set_idle_threads(config, threads);
        result = fuse_session_loop_mt(session, config);
        fuse_loop_cfg_destroy(config);
      }
      fuse_session_unmount(session);
    }
    fuse_remove_signal_handlers(session);
  }
  if (session) fuse_session_destroy(session);
  dump_counts(true);
  free(options.mountpoint);
  fuse_opt_free_args(&args);
  return result ? 1 : 0;
}
