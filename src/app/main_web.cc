// kly in a web page: the program on the page's canvas, its current folder the notebooks kept in
// the browser's storage. When the program ends (Esc at the file-name prompt) the page says so and
// offers to start it again.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/kly_main.h"
#include "engine/file_system.h"
#include "platform/front/web_front.h"
#include "platform/front/web_storage.h"
#include "platform/pc/pc.h"

namespace {

// Where the stored notebooks are: the program's current folder.
constexpr char kNotebookFolder[] = "/notebooks";

EM_JS(void, web_page_note_js, (const char* text), {
  const page = Module["klyPage"];
  if (page) page.storageError(UTF8ToString(text));
});

EM_JS(void, web_page_ended_js, (int status), {
  const page = Module["klyPage"];
  if (page) page.ended(status);
});

}  // namespace

int main() {
  // Without storage (a browser that refuses IndexedDB) the program still runs; its notebooks then
  // last as long as the tab, and the page says so.
  const std::string error = kly::platform::web_storage_mount(kNotebookFolder);
  if (!error.empty()) web_page_note_js((error + "; notebooks last only as long as this tab").c_str());
  if (::chdir(kNotebookFolder) != 0) std::perror(kNotebookFolder);

  kly::platform::Pc pc;
  kly::platform::WebFront front(pc);
  pc.keyboard.set_source(&front);
  // The notebooks live in memory between the page's copies to storage: no sync there is durable,
  // so the tables keep no journal.
  const int status = kly::app::kly_main(pc, kly::engine::browser_file_system());
  front.present();
  const std::string flush_error = kly::platform::web_storage_flush_if_changed();
  if (!flush_error.empty()) web_page_note_js(flush_error.c_str());
  web_page_ended_js(status);
  return status;
}
