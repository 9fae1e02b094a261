// The calling thread's last status and the catalogue's messages, for callers
// of the C interface.
#include <cstdint>

#include "belvane/belvane.h"
#include "status/status.h"

int32_t BELVANE_CALL KVB_LAST_STATUS(void) { return LastStatus(); }

const char *BELVANE_CALL KVB_STATUS_MESSAGE(int32_t CODE) { return StatusMessage(CODE); }
