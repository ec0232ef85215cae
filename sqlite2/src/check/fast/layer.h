// Layer check/fast: faster ways to the check's answers for the usual case of
// a sound file, chosen by check_paths.h. Their results can only say "nothing
// found" or hand the work back to the check in order (check/): the b-tree
// walk on two threads (two_thread_walk.h, with the helper thread of
// helper_thread.h), the sums of key fingerprints taken beside it
// (fingerprint.h, entry_sums.h, row_sums.h with page_handover.h) and the
// fingerprint pass over the indices (fingerprint_pass.h with
// fingerprint_set.h), which names the missing rows for the index check to
// report. It may use every layer below, check included. Included by no one.
#pragma once
