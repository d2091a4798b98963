// Linked into the browser build: the engine's syncs mark the notebook folder as changed, so the
// front end writes it to IndexedDB before the program waits for its next key.
mergeInto(LibraryManager.library, {
  // Starting a file's write-back early only helps a disk; the folder is flushed as a whole.
  sync_file_range: function(fd, offset_low, offset_high, nbytes_low, nbytes_high, flags) {
    return 0;
  },
  __syscall_fdatasync__deps: ['$FS'],
  __syscall_fdatasync: function(fd) {
    if (!FS.getStream(fd)) return -8;  // EBADF
    if (Module['klyStorage']) Module['klyStorage'].changed = true;
    return 0;
  },
  fd_sync__deps: ['$FS'],
  fd_sync__sig: 'ii',
  fd_sync: function(fd) {
    if (!FS.getStream(fd)) return 8;  // EBADF
    if (Module['klyStorage']) Module['klyStorage'].changed = true;
    return 0;
  },
});
