/* A reference walker: the least a walk of the native program's plain
 * listing must do, so that the benchmark shows the serial walk's distance
 * to that floor. It writes the same bytes as
 *
 *   dirsweep SHOWN          (the native build, no options)
 *
 * on the benchmark's trees (ASCII names, no links, no directory hidden
 * by its stored attributes):
 *
 *   walker DIR SHOWN        DIR the tree's Unix path, SHOWN its Windows
 *                           spelling as the lines begin with it
 *
 * Each directory is opened from its parent's descriptor (openat), read
 * with getdents64 into 32 KiB, and its names sorted as the program sorts
 * them (by their upper-cased bytes, names equal so by their bytes); its
 * subdirectories are walked in that order, then its files written, one
 * line each ("SHOWN\sub\name", CR LF), in 64 KiB pieces. Names that begin
 * with a dot are passed over, as the program passes over hidden names.
 *
 * Built by the benchmark: cc -O2 -o walker walker.c
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#define READ_BYTES 32768
#define OUT_BYTES 65536

static char out[OUT_BYTES];
static size_t pending;

static void flush_out(void) {
  size_t at = 0;
  while (at < pending) {
    ssize_t written = write(STDOUT_FILENO, out + at, pending - at);
    if (written <= 0) exit(1);
    at += (size_t)written;
  }
  pending = 0;
}

static void put(const char *bytes, size_t size) {
  while (size > 0) {
    size_t room = OUT_BYTES - pending;
    size_t part = size < room ? size : room;
    memcpy(out + pending, bytes, part);
    pending += part;
    bytes += part;
    size -= part;
    if (pending == OUT_BYTES) flush_out();
  }
}

/* One directory's names: their bytes one after another, each with a NUL. */
struct names {
  char *pool;
  size_t pool_size, pool_room;
  struct name { size_t offset, size; unsigned char is_dir; } *list;
  size_t count, room;
};

static const char *pool_of_sort; /* the pool qsort's comparison reads */

static int upper(int byte) {
  return byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte;
}

static int compare(const void *left, const void *right) {
  const struct name *a = left, *b = right;
  const unsigned char *x = (const unsigned char *)pool_of_sort + a->offset;
  const unsigned char *y = (const unsigned char *)pool_of_sort + b->offset;
  size_t common = a->size < b->size ? a->size : b->size;
  for (size_t i = 0; i < common; ++i)
    if (upper(x[i]) != upper(y[i])) return upper(x[i]) - upper(y[i]);
  if (a->size != b->size) return a->size < b->size ? -1 : 1;
  return memcmp(x, y, common);
}

static void add(struct names *names, const char *name, int is_dir) {
  size_t size = strlen(name);
  if (names->pool_size + size + 1 > names->pool_room) {
    names->pool_room = (names->pool_size + size + 1) * 2;
    names->pool = realloc(names->pool, names->pool_room);
  }
  if (names->count == names->room) {
    names->room = names->room ? names->room * 2 : 64;
    names->list = realloc(names->list, names->room * sizeof *names->list);
  }
  if (!names->pool || !names->list) exit(1);
  memcpy(names->pool + names->pool_size, name, size + 1);
  names->list[names->count].offset = names->pool_size;
  names->list[names->count].size = size;
  names->list[names->count].is_dir = (unsigned char)is_dir;
  names->count++;
  names->pool_size += size + 1;
}

/* |path| holds the shown path of the directory open as |fd|, |length|
 * bytes, with room to grow. */
static void walk(int fd, char **path, size_t *path_room, size_t length) {
  struct names names = {0};
  static char buffer[READ_BYTES] __attribute__((aligned(8)));
  for (;;) {
    long size = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (size <= 0) break;
    for (long at = 0; at < size;) {
      struct dirent64 *entry = (struct dirent64 *)(buffer + at);
      at += entry->d_reclen;
      if (entry->d_name[0] == '.') continue;
      int is_dir = entry->d_type == DT_DIR;
      if (entry->d_type == DT_UNKNOWN) {
        struct stat status;
        is_dir = fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) ==
                     0 && S_ISDIR(status.st_mode);
      }
      add(&names, entry->d_name, is_dir);
    }
  }
  pool_of_sort = names.pool;
  qsort(names.list, names.count, sizeof *names.list, compare);
  for (int files = 0; files <= 1; ++files) {
    for (size_t i = 0; i < names.count; ++i) {
      const struct name *name = &names.list[i];
      if (name->is_dir == files) continue;
      size_t grown = length + 1 + name->size + 2;
      if (grown > *path_room) {
        *path_room = grown * 2;
        *path = realloc(*path, *path_room);
        if (!*path) exit(1);
      }
      (*path)[length] = '\\';
      memcpy(*path + length + 1, names.pool + name->offset, name->size);
      if (files) {
        memcpy(*path + length + 1 + name->size, "\r\n", 2);
        put(*path, grown);
        continue;
      }
      int below = openat(fd, names.pool + name->offset,
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (below < 0) continue;
      walk(below, path, path_room, length + 1 + name->size);
      close(below);
    }
  }
  free(names.pool);
  free(names.list);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s DIR SHOWN\n", argv[0]);
    return 2;
  }
  int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    perror(argv[1]);
    return 1;
  }
  size_t length = strlen(argv[2]);
  while (length > 0 && argv[2][length - 1] == '\\') --length;
  size_t room = length + 4096;
  char *path = malloc(room);
  if (!path) return 1;
  memcpy(path, argv[2], length);
  walk(fd, &path, &room, length);
  flush_out();
  return 0;
}
