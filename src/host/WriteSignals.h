// Writes that the host answers with a signal: a pipe or socket whose reader
// has gone (SIGPIPE), a file past the size limit (SIGXFSZ). Both would end
// the process; ignored, the write fails with EPIPE or EFBIG instead, and the
// device treats it as the failed write it is.
#pragma once

namespace hpil {

// Process-wide and idempotent.
void IgnoreWriteSignals();

}  // namespace hpil
