// The JavaScript half lives on Module.klyStorage, so the page's own operations (upload, import)
// flush through the same queue: one IndexedDB synchronisation runs at a time.
#include "platform/front/web_storage.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

namespace kly::platform {
namespace {

EM_ASYNC_JS(char*, web_storage_mount_js, (const char* folder), {
  const path = UTF8ToString(folder);
  const result = (text) => {
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
  };
  try {
    FS.mkdir(path);
  } catch (e) {
    // already there
  }
  try {
    FS.mount(IDBFS, {}, path);
  } catch (e) {
    return result("cannot mount the notebook folder " + path + ": " + e);
  }
  const sync = (populate) => new Promise((resolve) => {
    FS.syncfs(populate, (err) => resolve(err ? String(err.message || err) : ""));
  });
  let queue = Promise.resolve("");
  const storage = {
    folder: path,
    changed: false,
    lastError: "",
    // Every change of the folder written to IndexedDB; "" or the error. Queued: one at a time.
    flush() {
      const run = queue.then(async () => {
        storage.changed = false;
        const err = await sync(false);
        if (err) storage.changed = true;
        storage.lastError = err;
        if (Module["klyOnStorage"]) Module["klyOnStorage"](err);
        return err;
      });
      queue = run;
      return run;
    },
  };
  Module["klyStorage"] = storage;
  const err = await sync(true);
  if (err) return result("cannot read the stored notebooks: " + err);
  return 0;
});

EM_ASYNC_JS(char*, web_storage_flush_js, (), {
  const storage = Module["klyStorage"];
  if (!storage || !storage.changed) return 0;
  const err = await storage.flush();
  if (!err) return 0;
  const text = "cannot store the notebook in the browser: " + err;
  const size = lengthBytesUTF8(text) + 1;
  const out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});

std::string take_text(char* text) {
  if (text == nullptr) return std::string();
  std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
  return std::string(text);
}

}  // namespace

std::string web_storage_mount(const std::string& path) {
  return take_text(web_storage_mount_js(path.c_str()));
}

std::string web_storage_flush_if_changed() { return take_text(web_storage_flush_js()); }

}  // namespace kly::platform
