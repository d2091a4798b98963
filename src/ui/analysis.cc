/*
 * Asks a UCI analysis program, run as a child process, about the board's position and writes its
 * verdict on rows 23 and 24. show_analysis first answers ended games itself, then refuses a
 * missing ENGINE path or a non-standard board, starts the child and drives UciClient in the order
 * it needs: greeting, start_search, then poll until the best move arrives. Every wait is measured
 * by the context's clock, and the keyboard is polled between looks so a key can stop the search.
 * line_text turns the program's coordinate moves into the notation shown by replaying them on a
 * scratch game through record_of and the notation writers.
 */
#include "ui/analysis.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "chess/fen.h"
#include "chess/full_rules.h"
#include "chess/make_move.h"
#include "notation/workspace.h"
#include "notation/write_alg.h"
#include "notation/write_desc.h"
#include "platform/pc/bios_keyboard.h"
#include "ui/clock.h"
#include "ui/screen.h"

namespace kly::ui {

namespace {

constexpr int kPollMs = 30;  // between two looks at the program and the keyboard
// kRowWidth is the widest row text: error_line and show cut their text to it, and line_text stops
// adding moves before passing it.
constexpr int kEvalRow = 23, kLineRow = 24, kRowWidth = 79;

// Lets MAKEMOVE advance line_text's scratch game without drawing anything on the screen's board.
class NoPainter : public chess::SquarePainter {
 public:
  void draw_square(int, uint8_t) override {}
};

// Fixed-width text fields carry trailing blanks: "Nf3   " gives "Nf3"; an all-blank field gives
// "".
std::string trimmed(const char* field) {
  std::string s(field);
  const size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? "" : s.substr(0, end + 1);
}

// Reads a square from two characters at `at`, file a-h then rank 1-8; 0 for text that is too short
// or out of range, which record_of takes as no move.
int square_of_name(const std::string& text, size_t at) {
  if (text.size() < at + 2) return 0;
  const char f = text[at], r = text[at + 1];
  if (f < 'a' || f > 'h' || r < '1' || r > '8') return 0;
  return chess::square_of(f - 'a' + 1, r - '0');
}

// The move record of the analysis program's move on the board; false when the text is no move there.
bool record_of(const chess::GameState& g, const std::string& text, chess::MoveRecord& rec) {
  const int from = square_of_name(text, 0), to = square_of_name(text, 2);
  if (!from || !to || from == to) return false;
  const uint8_t piece = g.board[from];
  // The piece's colour bit 0x80 must equal the side to move, so empty squares and the opponent's
  // pieces are refused.
  if (piece == chess::kEmpty || (piece & 0x80) != g.side) return false;
  chess::clear_record(rec);
  // FRS keeps the board string from before the move.
  chess::BOARDSTR(g.board, rec.FRS);
  rec.TURN[0] = g.side == chess::kWhite ? 'W' : 'B';
  rec.src = static_cast<uint8_t>(from);
  rec.dst = static_cast<uint8_t>(to);
  const uint8_t type = piece & 0x0F;
  // Castling is read from both forms a program may send: the king moving two files, or the king
  // moving onto its own rook. dst then holds the rook's square, three files right of the king or
  // four left, e.g. e1 gives h1 or a1.
  if (type == chess::kKing && (to - from == 2 || from - to == 2 || g.board[to] == (chess::kRook | g.side))) {
    const bool king_side = to > from;
    rec.flags = king_side ? chess::kCastleKingSide : chess::kCastleQueenSide;
    rec.dst = static_cast<uint8_t>(king_side ? from + 3 : from - 4);
  } else if (type == chess::kPawn && chess::file_of(from) != chess::file_of(to) &&
             g.board[to] == chess::kEmpty) {
    rec.flags = chess::kEnPassant | (to % 10 < from % 10 ? chess::kEnPassantLeft : 0);
  } else if (text.size() == 5) {
    switch (text[4]) {
      case 'q': rec.flags = chess::kPromoQueen; break;
      case 'r': rec.flags = chess::kPromoRook; break;
      case 'b': rec.flags = chess::kPromoBishop; break;
      case 'n': rec.flags = chess::kPromoKnight; break;
      default: return false;
    }
  }
  // Read after dst is final, so for castling PC comes from the rook's square.
  rec.PM[0] = chess::PIECECHR(g.board[rec.src]);
  rec.PC[0] = chess::PIECECHR(g.board[rec.dst]);
  chess::encode_record(rec);
  rec.stored = 1;
  return true;
}

void error_line(UiContext& ctx, const std::string& text) {
  CLRMSGS(ctx);
  SETCURSOR(ctx, kEvalRow, 0);
  PRINTCLR(ctx, kColourError, "%.79s", text.c_str());
}

// Row 23 holds the score and depth, or "thinking" before any score; row 24 holds the line only
// when there is one, kept within the row by line_text.
void show(UiContext& ctx, const AnalysisReport& r, uint8_t to_move, const std::string& line, bool running) {
  CLRMSGS(ctx);
  SETCURSOR(ctx, kEvalRow, 0);
  std::string head = "Engine (White's view): ";
  if (r.scored) head += evaluation_text(r, to_move) + "  depth " + std::to_string(shown_depth(r));
  else head += running ? "thinking" : "stopped before an evaluation";
  if (running) head += "   any key stops";
  PRINTCLR(ctx, ctx.settings.messages, "%.79s", head.c_str());
  if (!line.empty()) {
    SETCURSOR(ctx, kLineRow, 0);
    PRINTCLR(ctx, ctx.settings.messages, "%s", line.c_str());
  }
}

}  // namespace

std::string evaluation_text(const AnalysisReport& r, uint8_t to_move) {
  // The report scores from the side to move's view; negating it for Black gives White's view. E.g.
  // Black to move with 35 shows "-0.35".
  const int score = to_move == chess::kWhite ? r.score : -r.score;
  char text[32];
  if (r.mate) {
    // A mate score of 0 means the side to move is already mated, so the sign is against it.
    if (r.score == 0) return to_move == chess::kWhite ? "-M0" : "+M0";
    std::snprintf(text, sizeof text, "%sM%d", score > 0 ? "+" : "-", score > 0 ? score : -score);
  } else {
    std::snprintf(text, sizeof text, "%+.2f", score / 100.0);
  }
  return text;
}

std::string line_text(const chess::Board& board, uint8_t to_move, const chess::MoveRecord* last,
                      const std::vector<std::string>& moves, bool descriptive, int next_entry) {
  // list[1] holds the move before the position (needed for en passant), list[2] is the scratch
  // record each move is read into, and g.current points at it.
  chess::MoveRecord list[3];
  chess::clear_record(list[0]);
  if (last) list[1] = *last;
  else chess::clear_record(list[1]);
  chess::GameState g;
  g.board = board;
  g.side = to_move;
  g.moves = list;
  g.current = 2;
  notation::Workspace ws;
  NoPainter painter;
  std::string out;
  int entry = next_entry;
  for (size_t i = 0; i < moves.size(); ++i, ++entry) {
    chess::MoveRecord& rec = list[2];
    if (!record_of(g, moves[i], rec)) break;
    if (descriptive) notation::WRITEDESC(g, ws, rec);
    else notation::WRITEALG(g, ws, rec);
    std::string text = trimmed(descriptive ? rec.DN : rec.AN);
    // When a writer leaves its field blank the program's own text stands.
    if (text.empty()) text = moves[i];
    // The writers leave the promotion piece to the promotion question; the line names it.
    if (rec.flags & chess::kPromoMask) text += std::string("=") + static_cast<char>(std::toupper(moves[i][4]));
    std::string piece;
    // Even entries open a move number; an odd first entry takes "N...". E.g. next_entry 25 gives
    // "12... N-KB3 13. P-K4".
    if (entry % 2 == 0) piece = std::to_string(entry / 2) + ". ";
    else if (i == 0) piece = std::to_string(entry / 2) + "... ";
    piece += text;
    // The length check counts the joining space, so a move that would overflow the row ends the
    // line there.
    if (out.size() + 1 + piece.size() > static_cast<size_t>(kRowWidth)) break;
    if (!out.empty()) out += ' ';
    out += piece;
    chess::MAKEMOVE(g, painter, rec);
    // The move just made becomes the previous move for the next one; the loop flips the side
    // itself.
    list[1] = rec;
    g.side = g.side == chess::kWhite ? chess::kBlack : chess::kWhite;
  }
  return out;
}

std::string game_end_text(const chess::Board& board, uint8_t to_move,
                          const chess::MoveRecord* last) {
  // Non-standard boards return "" before has_legal_move is asked about them.
  if (!chess::standard_position_problem(board).empty()) return "";
  if (chess::has_legal_move(chess::position_of_board(board, to_move, last))) return "";
  const char* side = to_move == chess::kWhite ? "White" : "Black";
  const char* other = to_move == chess::kWhite ? "Black" : "White";
  if (chess::in_check(board, to_move))
    return std::string("Checkmate: ") + side + " is mated, " + other + " wins";
  return std::string("Stalemate: ") + side + " has no legal move, a draw";
}

void show_analysis(UiContext& ctx, const std::vector<const chess::MoveRecord*>& made, uint8_t to_move) {
  // A game that has ended needs no engine: the position's own moves tell.
  const chess::MoveRecord* before = made.empty() ? nullptr : made.back();
  // Placed before the path check, so mate and stalemate are shown even with no ENGINE line.
  if (const std::string end = game_end_text(ctx.game.board, to_move, before); !end.empty()) {
    CLRMSGS(ctx);
    SETCURSOR(ctx, kEvalRow, 0);
    PRINTCLR(ctx, ctx.settings.messages, "%.79s", end.c_str());
    return;
  }
  if (ctx.analysis.path.empty()) {
    error_line(ctx, kNoAnalysisProgramText);
    return;
  }
  if (const std::string why_not = chess::standard_position_problem(ctx.game.board); !why_not.empty()) {
    error_line(ctx, "The engine cannot take this position: " + why_not);
    return;
  }
  // This reason stands when the context has no launcher.
  std::string why = "no way to start programs";
  std::unique_ptr<platform::ChildProcess> child =
      ctx.launcher ? ctx.launcher->start(ctx.analysis.path, why) : nullptr;
  if (!child) {
    error_line(ctx, "The engine cannot be started: " + why);
    return;
  }
  UciClient uci(*child);
  const AnalysisSettings& a = ctx.analysis;
  Clock& clock = *ctx.clock;
  // Analysis programs load their tables before they answer. A key while they do asks for the
  // search to stop at once; a program that has not answered within a moment of it is given up.
  int64_t greeting_end = clock.now_ms() + a.greeting_ms;
  UciClient::Greeting greeting = uci.send_greeting() ? UciClient::Greeting::kWaiting
                                                     : UciClient::Greeting::kFailed;
  bool stop_asked = false;
  for (;;) {
    if (greeting == UciClient::Greeting::kWaiting) greeting = uci.greeted();
    if (greeting != UciClient::Greeting::kWaiting) break;
    if (clock.now_ms() >= greeting_end) {
      if (stop_asked) {
        error_line(ctx, "The engine was given up before it answered: " + a.path);
        return;
      }
      break;
    }
    // The key is read so it is used up; the deadline may only move earlier, to key_grace_ms from
    // now.
    if (!stop_asked && ctx.pc.keyboard.key_ready_while_busy()) {
      ctx.pc.keyboard.wait_key();
      stop_asked = true;
      greeting_end = std::min(greeting_end, clock.now_ms() + a.key_grace_ms);
    }
    clock.pause_ms(kPollMs);
  }
  if (greeting != UciClient::Greeting::kReady) {
    error_line(ctx, "The engine does not answer as a UCI engine: " + a.path);
    return;
  }
  const chess::MoveRecord* last = made.empty() ? nullptr : made.back();
  // Castling rights come from the board (king and rook at home), as for every stored position.
  const std::string fen =
      chess::fen_text(chess::position_of_board(ctx.game.board, to_move, last), 1);
  if (!uci.start_search(fen, a.time_ms)) {
    error_line(ctx, "The engine ended before its search: " + a.path);
    return;
  }
  const bool descriptive = ctx.settings.display_notation == kNotationDescriptive;
  // `made` are entries 2 and on, so the next move is entry 2 + made.size(): 23 made moves give
  // entry 25, "12...".
  const int next_entry = 2 + static_cast<int>(made.size());
  const auto line_of = [&](const AnalysisReport& r) {
    std::vector<std::string> moves = r.line;
    // Before any principal line arrives, the best move alone is shown.
    if (moves.empty() && !r.best.empty()) moves.push_back(r.best);
    return line_text(ctx.game.board, to_move, last, moves, descriptive, next_entry);
  };
  AnalysisReport report;
  show(ctx, report, to_move, "", true);
  // Past the search time (and a grace) the program is told to stop; a grace after stop it is
  // given up.
  int64_t give_up = clock.now_ms() + a.time_ms + a.stop_grace_ms;
  bool stopped = false;
  const auto stop = [&] {
    uci.stop();
    stopped = true;
    give_up = clock.now_ms() + a.stop_grace_ms;
  };
  // A key pressed during the greeting stops the search as soon as it begins.
  if (stop_asked) stop();
  for (;;) {
    // Keys are looked at only until stop is sent; later keys stay unread.
    if (!stopped && ctx.pc.keyboard.key_ready_while_busy()) {
      ctx.pc.keyboard.wait_key();
      stop();
    }
    bool changed = false;
    const UciClient::Progress p = uci.poll(report, changed);
    if (p == UciClient::Progress::kDone) break;
    if (p == UciClient::Progress::kGone) {
      error_line(ctx, "The engine ended during its search: " + a.path);
      return;
    }
    // The rows are redrawn only when poll reports a change.
    if (changed) show(ctx, report, to_move, line_of(report), true);
    if (clock.now_ms() > give_up) {
      if (stopped) {
        error_line(ctx, "The engine does not end its search: " + a.path);
        return;
      }
      stop();
    }
    clock.pause_ms(kPollMs);
  }
  // The final report is shown without "any key stops"; with no score it says the search stopped
  // before an evaluation.
  show(ctx, report, to_move, line_of(report), false);
}

}  // namespace kly::ui
