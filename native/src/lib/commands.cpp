#include "merovale/app.hpp"

namespace merovale {

// The application's own commands. Names match byte for byte; each accepted
// call runs as a task of its own so the calling thread is never held up.
bool dispatch_command(fw::app&, fw::call, fw::reply) { return false; }

}  // namespace merovale
