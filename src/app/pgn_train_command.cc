/*
 * Runs kly-pgn train. It checks for one notebook name and a --side of exactly "white" or "black",
 * opens the notebook, and builds the report for that side inside movedb::guarded so a read fault
 * becomes one message. It then closes the session and only after that prints the report as text or
 * JSON.
 */
#include "app/pgn_train_command.h"

#include <cstdio>

#include "app/pgn_command_lines.h"
#include "exchange/db_session.h"
#include "exchange/training_report.h"
#include "movedb/error_boundary.h"

namespace kly::app {

int run_train(engine::Engine& engine, const std::vector<std::string>& operands,
              const std::map<std::string, std::string>& options) {
  if (operands.size() != 1) return usage_error("train: give one notebook NAME");
  const auto side = options.find("--side");
  if (side == options.end()) return usage_error("train: --side white or --side black is missing");
  // Any other spelling, such as "White", is bad usage.
  if (side->second != "white" && side->second != "black")
    return usage_error("train: --side takes white or black, not \"" + side->second + "\"");
  const bool json = options.count("--json") != 0;
  const std::string& name = operands[0];
  std::string error;
  exchange::DbSession session(engine);
  if (!session.open(name, false, error)) return failure(error);
  exchange::TrainingReport report;
  movedb::DbError read_error;
  if (!movedb::guarded(
          session.db(),
          [&] { report = exchange::training_report(session.db(), side->second == "white"); },
          &read_error))
    return failure("cannot read notebook " + name + ": " + movedb::describe(read_error));
  // A failing close counts as a failure even though the report was built, and nothing is printed.
  if (!session.close(error)) return failure(error);
  const std::string text =
      json ? exchange::training_json(report, name) : exchange::training_text(report, name);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

}  // namespace kly::app
