// Layer pager: the bytes of the pages during one lock session. page_source.h
// answers every page number (from the file, with read-ahead, or from a hot
// journal's virtual playback, journal.h); page_cache.h keeps frames of pages
// with hold counts and parent links, as the format's reader does, and room
// in each frame for the notes of the layer above; frame_index.h finds a
// page's frame. The pager never interprets a page. It may use base and os.
// Included by no one.
#pragma once
