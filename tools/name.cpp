// quorvel-replay name: the path each replay would be filed under.
#include "filing/uFiling.h"
#include "tools/Tool.h"

namespace {

// The path the save cycle would file the replay under, before it makes the
// name unique: the expanded template below the first replay folder, fitted;
// an empty line when the replay folder alone is too long.
std::string NameLine(const std::string &, const TReplay &, const ReplayArgs &) {
  return FilingTarget(FirstFolder());
}

int RunName(int argc, char **argv) {
  return ForEachReplay("name", argc, argv, {}, NameLine);
}

} // namespace

const Command NameCommand = {
    "name", "FILE...",
    "  Prints, one line per file, the path under which Quorvel would file\n"
    "  the replay: the template NewReplayName expanded for it, below the\n"
    "  first folder of ReplaysPath (a replay found in another served folder\n"
    "  goes below that one), each part shortened where Windows or Linux\n"
    "  would refuse it as too long; an empty line when no name fits. Where a\n"
    "  file of that name exists, Quorvel adds _1, _2 and so on before the\n"
    "  extension; this command does not look.\n",
    RunName};
