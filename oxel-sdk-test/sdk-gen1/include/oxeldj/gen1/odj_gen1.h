// The earliest SDK generation, which oxel-sdk-test runs. Its own parts live in namespace odj_gen1
// (their names may repeat the current SDK's); where the SDK itself builds or runs something that
// differs in this generation, it offers a registration point that the install below fills.
#pragma once

namespace odj_gen1 {

// Sets the process's SDK generation to the earliest one and fills every registration point with
// this generation's parts. Once, at start, before any other SDK call.
void odj_gen1_install();

}  // namespace odj_gen1
