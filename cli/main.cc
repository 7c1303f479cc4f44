#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/output.h"
#include "cli/shuffle_command.h"

int main(int argc, char** argv) {
  int status = RunShuffleCommand(std::vector<std::string>(argv + 1, argv + argc), 0, 1, 2);
  // As coreutils' close_stdout: a write that the system kept back and then failed is still
  // a failure of the command.
  if (close(1) != 0 && errno != EBADF) {
    ReportError(2, std::string("write error: ") + strerror(errno));
    return status == 0 ? kExitBadInput : status;
  }
  return status;
}
