#pragma once
// The client's heap policy: where large blocks come from and how much freed
// heap the process keeps. A process-wide choice of the program, made once at
// start-up before the GL surface opens (run_client does it); benchmarks that
// measure drawing or downloads as the client sees them make it themselves.

// Fixes malloc's thresholds (glibc; nothing elsewhere). Once per process:
// later calls do nothing. Main thread, before other threads allocate.
void apply_heap_policy();
