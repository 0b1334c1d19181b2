// The holder of an area's process record: made before main as a namespace-scope object (at compile
// time when the record allows it) and never destroyed, since threads that outlive main (a
// real-time cycle, a detached worker) may still reach the record while the process exits.
#pragma once

template <typename T>
union odj_never_destroyed {
    constexpr odj_never_destroyed() : value() {}
    ~odj_never_destroyed() {}
    T value;
};
