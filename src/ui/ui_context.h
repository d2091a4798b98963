// What every screen works on: the emulated PC it draws on and reads keys from, the display
// settings, the shared game state (board, side flag, current move index, move list, alternates) and
// the board orientation (0 White at the bottom, 1 Black), the analysis program with the launcher
// that starts it, the clock the screens wait by (the host's unless a test puts in its own), and
// the changes made in the notebook's session, to undo and redo.
// One object, owned by main, passed by reference to every screen routine.
#pragma once

#include "chess/game_state.h"
#include "movedb/change_log.h"
#include "platform/host/child_process.h"
#include "platform/pc/pc.h"
#include "ui/analysis_settings.h"
#include "ui/display_settings.h"
#include "ui/clock.h"

namespace kly::ui {

struct UiContext {
  explicit UiContext(platform::Pc& p) : pc(p) {}
  platform::Pc& pc;
  DisplaySettings settings;
  chess::GameState game;
  int orientation = 0;
  AnalysisSettings analysis;                      // from KLY.CFG
  bool open_on_main_line = false;                 // MAINLINE = FIRST in KLY.CFG: the alternates
                                                  // screen opens on the main line
  platform::ProcessLauncher* launcher = nullptr;  // starts it; none: it cannot be started
  Clock* clock = &host_clock();
  movedb::ChangeLog changes;  // what the user changed in the open notebook, for undo (Alt-U)
};

}  // namespace kly::ui
