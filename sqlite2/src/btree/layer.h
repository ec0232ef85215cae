// Layer btree: what the pages mean as b-trees. btree_page.h decodes a page's
// header, cells and free blocks and holds the parse rule; page_parse.h keeps
// the parse in the page cache's frames; payload.h reads a cell's payload
// through its overflow chain; record.h decodes a row's columns; cursor.h
// walks and searches a tree the way the format's reader does. It may use
// base, os and pager. Included by no one.
#pragma once
