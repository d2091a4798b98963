// kly-pgn train: per first move of the notebook's repertoire, the cards of one side the training
// table knows, new ones, and those due today and this week (exchange/training_report.h), as text
// or one JSON object. Exit status: 0 done, 1 a notebook problem, 2 bad usage.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace kly::engine {
class Engine;
}

namespace kly::app {

int run_train(engine::Engine& engine, const std::vector<std::string>& operands,
              const std::map<std::string, std::string>& options);

}  // namespace kly::app
