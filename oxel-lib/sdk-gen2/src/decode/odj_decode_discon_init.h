// The earlier decode node's discontinuity operations, installed when a node is dressed.
#pragma once

#include "oxeldj/gen2/decode/odj_decode_discon.h"

namespace odj_gen2 {

void odj_decode_discon_init_ops(odj_decode_discon_ops_t *ops);

}  // namespace odj_gen2
