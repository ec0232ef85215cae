// Layer schema: the schema table and what it describes. master_walk.h reads
// the rows of the schema table (the tree at page 2); sql_lexer.h and
// sql_parser.h read the CREATE statements stored there; schema.h registers
// the tables, views and indices they describe, in the order of hash_order.h,
// which reproduces the reader's hash tables. It may use base, os, pager and
// btree. Included by no one.
#pragma once
