// Layer check: the integrity check in the reader's order and texts.
// btree_check.h checks that every page is reached exactly once and every
// tree page is sound (tree_checker.h walks, page_set.h counts,
// page_coverage.h tests the bytes of a page); index_check.h checks that
// every row is in each of its table's indices, building the keys with
// row_key.h and index_key.h and looking them up in batches
// (lookup_batch.h). It may use base, os, pager, btree and schema; never
// check/fast, which it offers hooks to (a page watcher, a table shortcut).
// Included by no one.
#pragma once
