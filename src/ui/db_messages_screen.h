// The database routines' error lines on the screen: row 24, column 0, colour 12, then a wait for
// any key and the clearing of the message rows. Notices of what opening mended take the same row
// in the messages colour. Lives as long as the screens' context it draws on.
#pragma once

#include "movedb/db_messages.h"
#include "ui/ui_context.h"

namespace kly::ui {

class ScreenDbMessages : public movedb::DbMessages {
 public:
  explicit ScreenDbMessages(UiContext& ctx) : ctx_(ctx) {}
  void show_error(const char* text) override;
  void clear_messages() override;
  void show_notice(const char* text) override;

 private:
  UiContext& ctx_;
};

}  // namespace kly::ui
